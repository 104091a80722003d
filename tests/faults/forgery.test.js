import assert from 'node:assert/strict';
import { assertAnswers } from '../e2e/harness.js';
import { encodeFrame } from '../../simulators/backend/stomp.js';
import { faultScenario, within } from './harness.js';

const FORGED = '2026-12-30 00:00:00 - FORGED';

faultScenario('texts of the backend and of a launch link write no line of their own in the log or on the console', 'debug', async ({ backend, workstation, agent, session }) => {
  const sources = ['destination', 'ERROR frame', 'close reason', 'launch link'];
  // The codec escapes the line end of a header; the agent reads it back as a line end.
  session.write(session.frame({ command: 'CPS_IS_AVAILABLE' }, { destination: `/topic/cps/${session.id}\n${FORGED} by the destination` }));
  await session.replies.take();
  session.write(encodeFrame('ERROR', { message: `refused\r\n${FORGED} by the ERROR frame` }));
  await assertAnswers(session);
  session.socket.close(4000, `bye\n${FORGED} by the close reason`);
  const again = await within(backend.sessions.take(), 30_000, 'no new session');
  await assertAnswers(again);

  const log = workstation.read('dizirizadev.log');
  for (const [name, text] of [['console', agent.output], ['log file', log]]) {
    assert.doesNotMatch(text, new RegExp(`^${FORGED}`, 'm'), `${name}: a line was forged`);
    assert.doesNotMatch(text, /\r/, `${name}: a carriage return`);
    for (const source of sources.slice(0, 3)) assert.ok(text.includes(`\\n${FORGED} by the ${source}`) || text.includes(`\\r\\n${FORGED} by the ${source}`), `${name}: the ${source} was not logged`);
  }
  assert.ok(agent.output.includes(`\\n${FORGED} by the launch link`), 'the launch link was not shown');
}, {}, { args: [`orx://open?orvala-zuzer.forged=1\n${FORGED} by the launch link`] });

faultScenario('a frame is answered only on the agent\'s own destinations, whatever its destination names', 'info', async ({ agent, session }) => {
  const other = '00000000-0000-4000-8000-000000000000';
  const available = JSON.stringify({ command: 'CPS_IS_AVAILABLE' });
  // Each comes on the agent's own subscription: its destination, its body, and where it is answered.
  const cases = [
    [`/topic/cps/${other}`, 'no JSON', null],
    [`/topic/vitale/${other}`, '{', null],
    [`/topic/cps/${other}`, available, `/messages/cps/${session.id}`],
    ['/app/admin/broadcast', available, null],
    ['/app/admin/broadcast', 'no JSON', null],
    ['/messages/openSession', '{', null],
    [`/topic/cps/${session.id}/x`, 'no JSON', null],
    [`/topic/vitale/${session.id}`, 'no JSON', `/topic/vitale/${session.id}`],
  ];
  for (const [destination, body, answeredOn] of cases) {
    session.write(session.frame(body, { destination }));
    // Behind it, so that a reply of its own would come first.
    session.write(session.frame(available));
    const what = `${destination} ${body}`;
    if (answeredOn) assert.equal((await session.replies.take()).headers.destination, answeredOn, what);
    const { headers, body: reply } = await session.replies.take();
    assert.equal(headers.destination, `/messages/cps/${session.id}`, what);
    assert.equal(JSON.parse(reply).booleanValue, true, what);
  }
  assert.match(agent.output, /A reply is not sent: its destination is not one of this agent's/);
});
