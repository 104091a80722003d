import assert from 'node:assert/strict';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { assertAnswers } from '../e2e/harness.js';
import { faultScenario, PIN, report, within } from './harness.js';

const MiB = 1 << 20;
const MESSAGE = 32_768;

/** A MESSAGE frame of the CPS topic without content-length, so that only its NUL ends it. */
function unmeasured(session, body) {
  const head = session.frame('').toString().replace('content-length:0\n', '').slice(0, -1);
  return Buffer.concat([Buffer.from(head), body, Buffer.of(0)]);
}

/** A MESSAGE frame of the CPS topic with these header lines and a body, without content-length. */
function withHeaderLines(session, lines, body) {
  const head = unmeasured(session, Buffer.alloc(0)).subarray(0, -2);
  return Buffer.concat([head, Buffer.from(lines), Buffer.from('\n'), Buffer.from(body), Buffer.of(0)]);
}

/** The error of the next reply, which must come on the frame's own topic. */
async function refusalOf(session) {
  const { headers, body } = await session.replies.take();
  assert.equal(headers.destination, `/topic/cps/${session.id}`);
  return JSON.parse(body).error.message;
}

/** In messages as large as the agent takes. */
function writeSpread(session, bytes) {
  for (let at = 0; at < bytes.length; at += MESSAGE) session.write(bytes.subarray(at, at + MESSAGE), { binary: true });
}



faultScenario('a frame past the bound costs no more than the bound, with one line, and the link goes on', 'debug', async ({ agent, session }) => {
  const tooLarge = 'frame too large: more than 16777216 bytes';
  const sign = (size) => JSON.stringify({ command: 'CPS_SIGN', alias: 'SIGNATURE', algorithm: 'SHA256WithRSA', content: 'A'.repeat(size) });
  const cases = [
    { name: 'one 64 MB frame', frame: unmeasured(session, Buffer.alloc(64 * MiB, 'x')), refusal: tooLarge },
    { name: '20 MB of nesting', frame: unmeasured(session, Buffer.alloc(20 * MiB, '[')), refusal: tooLarge },
    { name: 'a CPS_SIGN of 17 MiB', frame: unmeasured(session, Buffer.from(sign(17 * MiB))), refusal: tooLarge },
    {
      name: '8 million headers',
      frame: withHeaderLines(session, 'a:\n'.repeat(8_000_000), '{"command":"CPS_IS_AVAILABLE"}'),
      refusal: 'frame refused: more than 64 headers',
    },
    {
      name: '15 MB of nesting in a frame within the bound',
      frame: session.frame(Buffer.alloc(15 * MiB, '[')),
      error: 'Could not read JSON: nested deeper than 64',
    },
    {
      name: '15 MB of {}, in one member of a frame within the bound',
      frame: session.frame(`{"command":"CPS_IS_AVAILABLE","extra":[${'{},'.repeat(5 * MiB)}{}]}`),
      error: 'Could not read JSON: more than 100000 elements',
    },
  ];
  await assertAnswers(session);
  const idleKiB = agent.residentKiB;
  for (const { name, frame, refusal, error } of cases) {
    const lines = agent.output.split('\n').length;
    agent.resetPeak();
    writeSpread(session, frame);
    assert.equal(await refusalOf(session), error ?? `Frame refused: ${refusal}`);
    await assertAnswers(session);

    const peak = agent.peakKiB;
    report(`peak VmRSS for ${name}`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
    assert.ok(peak - idleKiB < 32 * 1024, `${name} took the agent from ${idleKiB} to ${peak} KiB`);
    // What the frame took goes back to the system within moments, not necessarily before the next reply.
    for (const deadline = performance.now() + 3000; agent.residentKiB - idleKiB >= 16 * 1024 && performance.now() < deadline;)
      await sleep(50);
    assert.ok(agent.residentKiB - idleKiB < 16 * 1024, `${name} left the agent at ${agent.residentKiB} KiB`);
    const added = agent.output.split('\n').slice(lines - 1);
    if (refusal) assert.ok(added.filter((line) => line.includes(`Not a STOMP frame: ${refusal}`)).length <= 1, added.join('\n'));
  }
  report('VmRSS after them', `${Math.round(agent.residentKiB / 1024)} MB`);
  // One line each, or a count for those that came within a second of the same refusal.
  const told = () => agent.output.split('\n').reduce((sum, line) => sum + (line.includes('transport Error :Not a STOMP frame: ') ? 1
    : Number(line.match(/ - … (\d+) more frames that the link refused$/)?.[1] ?? 0)), 0);
  const refusals = cases.filter(({ refusal }) => refusal).length;
  await within((async () => { while (told() < refusals) await sleep(100); })(), 5000, `${told()} of ${refusals} refusals told`);
  assert.equal(told(), refusals);
});

faultScenario('a content-length past the bound is answered, then closes the link, and a new one answers', 'debug', async ({ backend, agent, session }) => {
  const lie = (length) => session.frame({ command: 'CPS_IS_AVAILABLE' }).toString().replace(/content-length:\d+/, `content-length:${length}`);
  const whole = (length) => {
    const head = lie(length);
    return Buffer.concat([Buffer.from(head.slice(0, head.indexOf('\n\n') + 2)), Buffer.alloc(length, 'x'), Buffer.of(0)]);
  };
  for (const [name, bytes] of [
    ['the head alone', Buffer.from(lie(2147483647))],
    // Unread when the agent ends the link, they would reset it, and the refusal with it.
    ['the whole frame', whole(17 * MiB)],
  ]) {
    writeSpread(session, bytes);
    const lied = performance.now();
    assert.equal(await refusalOf(session), 'Frame refused: content-length beyond the largest frame, of 16777216 bytes', name);
    assert.equal(await within(session.closed, 30_000, 'the link was kept'), 1008, name);
    session = await backend.sessions.take();
    await assertAnswers(session);
    report(`time to a working link after a content-length lie, ${name} (reconnect delay 1 s)`, `${Math.round(performance.now() - lied)} ms`);
  }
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

/** As much as a ping may carry, which its pong carries back. */
const PING_PAYLOAD = Buffer.alloc(125, 'p');

faultScenario('a backend that pings without end and reads nothing is dropped once the pongs pass the bound', 'info', async ({ backend, agent, session }) => {
  await assertAnswers(session);
  const idleKiB = agent.residentKiB;
  agent.resetPeak();
  session.socket.pause();
  let ended = false;
  session.closed.then(() => { ended = true; });
  let pings = 0;
  const started = performance.now();
  for (const deadline = started + 60_000; !ended && performance.now() < deadline;) {
    if (session.socket.bufferedAmount < MiB) {
      for (let i = 0; i < 1000; ++i) session.socket.ping(PING_PAYLOAD);
      pings += 1000;
    }
    await new Promise(setImmediate);
  }
  const peak = agent.peakKiB;
  report(`peak VmRSS for ${pings} pings never read (${Math.round(performance.now() - started)} ms)`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
  assert.ok(ended, 'the link was kept');
  assert.ok(peak - idleKiB < 48 * 1024, `the pongs took the agent from ${idleKiB} to ${peak} KiB`);
  await assertAnswers(await backend.sessions.take());
  assert.match(agent.output, /leaves more than 16777216 bytes unread/);
});

faultScenario('a frame whose bytes stop coming is a broken link, told in one line', 'debug', async ({ backend, agent, session }) => {
  const frame = session.frame({ command: 'CPS_IS_AVAILABLE' });
  // Within the bound, but more than comes.
  session.write(Buffer.from(frame.toString().replace(/content-length:\d+/, 'content-length:1000')));
  const stopped = performance.now();
  await within(session.closed, 10_000, 'the link was kept');
  report('time to drop a link whose frame stopped coming (ping interval 2 s)', `${Math.round(performance.now() - stopped)} ms`);
  await assertAnswers(await backend.sessions.take());
  assert.equal(agent.output.match(/A frame stopped coming.*/g)?.length, 1, agent.output.slice(-2000));
}, { 'orvala-zuzer.agent.backend.pingInterval': 2 });

faultScenario('an unknown member holding any number is ignored', 'debug', async ({ session }) => {
  for (const number of ['1e400', '-1E+99999', `1${'0'.repeat(400)}`]) {
    session.write(session.frame(`{"extra":${number},"command":"CPS_IS_AVAILABLE","more":[${number}]}`));
    assert.equal((await session.nextReply()).booleanValue, true, number);
  }
  session.write(session.frame('{"command":"CPS_LOGIN","readerId":1e400}'));
  assert.equal((await session.nextReply()).error.message, 'Could not read JSON: "readerId" must be a 64-bit integer');
});

faultScenario('no frame within the bound takes the agent past 150 MB', 'info', async ({ agent, session }) => {
  const bound = 16 * MiB;
  const sign = { command: 'CPS_SIGN', alias: 'SIGNATURE', algorithm: 'SHA256WithRSA' };
  const fill = (request, member, budget) => {
    const frame = (size) => session.frame(JSON.stringify({ ...request, [member]: 'A'.repeat(size) }));
    // Room for the digits that content-length gains.
    return frame(Math.floor((budget - frame(0).length - 8) / 4) * 4);
  };
  const cases = [
    { name: 'a CPS_SIGN of 16 MiB', frame: fill(sign, 'content', bound) },
    // One runs, one waits for its turn and one is being read.
    { name: 'three CPS_SIGN of 16 MiB in a row', frame: Buffer.concat(Array(3).fill(fill(sign, 'content', bound))), frames: 3 },
    { name: 'a request with a 16 MiB text', frame: fill({ command: 'CPS_IS_AVAILABLE' }, 'reason', bound) },
    { name: '100,000 elements of 160 bytes', frame: session.frame(`{"command":"CPS_IS_AVAILABLE","x":[${Array(99_990).fill(`"${'a'.repeat(158)}"`).join()}]}`) },
    { name: '64 headers of 256 KiB', frame: withHeaderLines(session, Array.from({ length: 60 }, (_, i) => `h${i}:${'v'.repeat(256 * 1024)}\n`).join(''), '{"command":"CPS_IS_AVAILABLE"}') },
  ];
  await assertAnswers(session);
  for (const { name, frame, frames = 1 } of cases) {
    assert.ok(frame.length <= frames * bound, `${name}: ${frame.length} bytes`);
    agent.resetPeak();
    writeSpread(session, frame);
    for (let reply = 0; reply < frames; ++reply) await session.replies.take();
    await assertAnswers(session);
    const peak = agent.peakKiB;
    report(`peak VmRSS for ${name}`, `${Math.round(peak / 1024)} MB`);
    assert.ok(peak < 150 * 1024, `${name} took the agent to ${peak} KiB`);
  }
});

/** Sends frames as fast as the agent reads them, for `duration` ms or until the link ends; gives how many went. */
async function flood(session, makeFrame, duration) {
  let ended = false;
  session.closed.then(() => { ended = true; });
  let sent = 0;
  for (const deadline = performance.now() + duration; !ended && performance.now() < deadline;) {
    if (session.socket.bufferedAmount < MiB) {
      const frames = Array.from({ length: 64 }, () => makeFrame(sent++));
      session.write(Buffer.concat(frames), { binary: true });
    }
    // Else the close would wait for the end of the loop.
    await new Promise(setImmediate);
  }
  return sent;
}

for (const maxFrameSize of [16 * MiB, 64 * MiB]) {
  faultScenario(`frames that pile up behind a command waiting for the user cost at most the bound, of ${maxFrameSize / MiB} MiB`, 'info', async ({ backend, agent, session }) => {
    const id = session.id;
    // More than 64 headers: refused, on the topic they name.
    const refused = (side) => session.frame({ command: `${side}_READERS` }, Object.fromEntries(Array.from({ length: 64 }, (_, i) => [`h${i}`, ''])));
    const cases = [
      // Answered once, with their count, and the link goes on.
      { name: 'refused frames of one topic', frame: () => refused('CPS') },
      { name: 'refused frames of both topics in turn', frame: (i) => refused(i % 2 ? 'CPS' : 'VITALE'), dropped: true },
      { name: 'commands with 58 empty headers', frame: () => withHeaderLines(session, 'a:\n'.repeat(58), '{"command":"CPS_IS_AVAILABLE"}'), dropped: true },
    ];
    for (const { name, frame, dropped } of cases) {
      await assertAnswers(session);
      const idleKiB = agent.residentKiB;
      // It waits for the PIN at the console, which the card asks for again once its session is closed.
      await session.ask('VITALE_CLOSE');
      session.write(session.frame({ command: 'VITALE_READ' }));
      agent.resetPeak();
      const started = performance.now();
      const sent = await flood(session, frame, 10_000);
      const took = Math.round(performance.now() - started);
      const peak = agent.peakKiB;
      report(`peak VmRSS for ${name} (${sent} frames in ${took} ms${dropped ? ', to the end of the link' : ''})`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
      if (dropped) {
        await within(session.closed, 30_000, 'the link was kept');
        agent.child.stdin.write(`${PIN}\n`);
        session = await backend.sessions.take();
      } else {
        agent.child.stdin.write(`${PIN}\n`);
        assert.equal((await session.nextReply()).vitaleInfo.status, 'OK', name);
        // Those the agent had not read yet when the command ended are answered apart.
        for (let counted = 0; counted < sent;) {
          const { headers, body } = await session.replies.take();
          assert.equal(headers.destination, `/topic/cps/${id}`);
          const [, count = '1'] = JSON.parse(body).error.message.match(/^Frame refused: frame refused: more than 64 headers(?: \((\d+) frames\))?$/);
          counted += Number(count);
        }
      }
      assert.ok(peak < 150 * 1024, `${name} took the agent to ${peak} KiB`);
    }
    assert.equal(agent.output.match(/The backend sends commands faster than they run/g)?.length, 2, agent.output.slice(-3000));
    await assertAnswers(session);
    // The time the link's thread waits for room before it gives the link up.
  }, { 'orvala-zuzer.vitale.dialogProvider': 'text', 'orvala-zuzer.agent.backend.maxFrameSize': maxFrameSize, 'orvala-zuzer.agent.backend.pingInterval': 2 });
}
