import assert from 'node:assert/strict';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { assertAnswers } from '../e2e/harness.js';
import { faultScenario, report, within } from './harness.js';

const MiB = 1 << 20;
const MESSAGE = 32_768;

/** A MESSAGE frame of the CPS topic without content-length, so that only its NUL ends it. */
function unmeasured(session, body) {
  const head = session.frame('').toString().replace('content-length:0\n', '').slice(0, -1);
  return Buffer.concat([Buffer.from(head), body, Buffer.of(0)]);
}

/** In messages as large as the agent takes. */
function writeSpread(session, bytes) {
  for (let at = 0; at < bytes.length; at += MESSAGE) session.write(bytes.subarray(at, at + MESSAGE), { binary: true });
}



faultScenario('a frame past the bound costs no more than the bound, with one line, and the link goes on', 'debug', async ({ agent, session }) => {
  const cases = [
    { name: 'one 64 MB frame', frame: unmeasured(session, Buffer.alloc(64 * MiB, 'x')), refusal: 'frame too large' },
    { name: '20 MB of nesting', frame: unmeasured(session, Buffer.alloc(20 * MiB, '[')), refusal: 'frame too large' },
    {
      name: '15 MB of nesting in a frame within the bound',
      frame: session.frame(Buffer.alloc(15 * MiB, '[')),
      error: 'Could not read JSON: nested deeper than 64',
    },
  ];
  await assertAnswers(session);
  const idleKiB = agent.residentKiB;
  for (const { name, frame, refusal, error } of cases) {
    const lines = agent.output.split('\n').length;
    agent.resetPeak();
    writeSpread(session, frame);
    if (error) assert.equal(JSON.parse((await session.replies.take()).body).error.message, error);
    await assertAnswers(session);

    const peak = agent.peakKiB;
    report(`peak VmRSS for ${name}`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
    assert.ok(peak - idleKiB < 32 * 1024, `${name} took the agent from ${idleKiB} to ${peak} KiB`);
    // What the frame took goes back to the system within moments, not necessarily before the next reply.
    for (const deadline = performance.now() + 3000; agent.residentKiB - idleKiB >= 16 * 1024 && performance.now() < deadline;)
      await sleep(50);
    assert.ok(agent.residentKiB - idleKiB < 16 * 1024, `${name} left the agent at ${agent.residentKiB} KiB`);
    const added = agent.output.split('\n').slice(lines - 1);
    if (refusal) assert.equal(added.filter((line) => line.includes(refusal)).length, 1, added.join('\n'));
  }
  report('VmRSS after them', `${Math.round(agent.residentKiB / 1024)} MB`);
});

faultScenario('a content-length past the bound drops the link, and a new one answers', 'debug', async ({ backend, agent, session }) => {
  session.write(Buffer.from(`${session.frame({ command: 'CPS_IS_AVAILABLE' }).toString().replace(/content-length:\d+/, 'content-length:2147483647')}`));
  const lied = performance.now();
  await within(session.closed, 30_000, 'the link was kept');
  const again = await backend.sessions.take();
  await assertAnswers(again);
  report('time to a working link after a content-length lie (reconnect delay 1 s)', `${Math.round(performance.now() - lied)} ms`);
  assert.match(agent.output, /content-length beyond the largest frame/);
}, { 'orvala-zuzer.agent.backend.pingInterval': 2 });

faultScenario('a backend that stops reading is dropped once the unread replies pass the bound', 'info', async ({ backend, agent, session }) => {
  const idleKiB = agent.residentKiB;
  const packed = Buffer.concat(Array.from({ length: 100 }, () => session.frame({ command: 'CPS_IS_AVAILABLE' })));
  session.socket.pause();
  let ended = false;
  session.closed.then(() => { ended = true; });
  let commands = 0;
  const deadline = performance.now() + 60_000;
  while (!ended && performance.now() < deadline) {
    if (session.socket.bufferedAmount < MiB) {
      session.write(packed);
      commands += 100;
    } else {
      await sleep(5);
    }
  }
  assert.ok(ended, 'the link was kept');
  report('commands sent before the agent dropped a backend that stopped reading (1 MiB bound)', commands);
  report('VmRSS then', `${Math.round(agent.residentKiB / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
  await assertAnswers(await backend.sessions.take());
  assert.match(agent.output, /leaves more than 1048576 bytes unread/);
}, { 'orvala-zuzer.agent.backend.maxFrameSize': MiB });
