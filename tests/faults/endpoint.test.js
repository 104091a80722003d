import assert from 'node:assert/strict';
import net from 'node:net';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { faultScenario, PIN, report, within } from './harness.js';

/** A GET of the session id with these header lines; gives the status and the body. */
function get(port, headerLines) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`GET /orx-agent/sessionId HTTP/1.1\r\n${headerLines.map((line) => `${line}\r\n`).join('')}\r\n`));
    let bytes = Buffer.alloc(0);
    socket.on('error', reject).on('data', (data) => {
      bytes = Buffer.concat([bytes, data]);
      const text = bytes.toString();
      const headEnd = text.indexOf('\r\n\r\n');
      const length = Number(text.match(/\r\ncontent-length: *(\d+)/i)?.[1] ?? 0);
      if (headEnd >= 0 && bytes.length >= headEnd + 4 + length) {
        socket.destroy();
        resolve({ status: Number(text.split(' ')[1]), body: text.slice(headEnd + 4) });
      }
    });
  });
}

faultScenario('the local endpoint answers only requests for a loopback host', 'info', async ({ agent, session }) => {
  const port = await agent.localPort();
  const cases = [
    [['Host: 127.0.0.1'], 200],
    [[`Host: 127.0.0.1:${port}`], 200],
    [['Host: localhost'], 200],
    [[`Host: LocalHost:${port}`], 200],
    [[`Host: [::1]:${port}`], 200],
    [['Host: [::1]'], 200],
    [['Host: rebound.example'], 421],
    [[`Host: rebound.example:${port}`], 421],
    [[`Host: localhost.rebound.example:${port}`], 421],
    [[`Host: localhost:${port + 1}`], 421],
    [['Host: 127.0.0.1:'], 421],
    [[], 421],
    [['Host: localhost', 'Host: rebound.example'], 421],
  ];
  for (const [headers, status] of cases) {
    assert.deepEqual(await get(port, headers), { status, body: status === 200 ? session.id : '' }, headers.join());
  }
});

faultScenario('a thousand slow connections shut neither the endpoint nor the link, nor use up the files', 'info', async ({ agent, session }) => {
  const port = await agent.localPort();
  const openFiles = agent.openFiles;
  // Waits for the PIN at the console for as long as the test likes.
  session.write(session.frame({ command: 'VITALE_READ' }));

  const slow = Array.from({ length: 1000 }, () => net.connect(port, '127.0.0.1').on('error', () => {}));
  let dropped = 0;
  // Not once(), which fails on the reset that ends most of them.
  const event = (socket, ...names) => new Promise((resolve) => names.forEach((name) => socket.on(name, resolve)));
  const closed = Promise.all(slow.map((socket) => event(socket, 'close').then(() => ++dropped)));
  await Promise.all(slow.map((socket) => event(socket, 'connect', 'close')));
  for (const socket of slow) socket.write('GET /orx-agent/sessionId HTTP/1.1\r\n');
  // Once the agent has taken them all in, it holds only the newest.
  await within((async () => { while (dropped < 1000 - 32) await sleep(10); })(), 20_000, 'every connection was kept');
  assert.ok(agent.openFiles <= openFiles + 32, `${agent.openFiles} files open, ${openFiles} before`);

  const asked = performance.now();
  assert.deepEqual(await get(port, ['Host: localhost']), { status: 200, body: session.id });
  report('a GET answered beside 1,000 slow connections', `${Math.round(performance.now() - asked)} ms`);

  agent.child.stdin.write(`${PIN}\n`);
  assert.equal((await session.nextReply()).vitaleInfo.status, 'OK');
  // The last ones to come, closed once they have been idle long enough.
  await within(closed, 20_000, 'slow connections were kept');
  assert.ok(agent.openFiles <= openFiles + 1, `${agent.openFiles} files open, ${openFiles} before`);
}, { 'orvala-zuzer.vitale.dialogProvider': 'text' });
