import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { assertAnswers, scenario } from '../e2e/harness.js';
import { faultScenario, PIN, report, within } from './harness.js';

/**
 * Sends `text` on a new connection; gives the reply's status and body, and whether the agent closed the connection
 * within `closeWithin` ms of its reply.
 */
function exchange(port, text, { address = '127.0.0.1', closeWithin = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, address, () => socket.write(text));
    let bytes = Buffer.alloc(0);
    let reply;
    socket.on('error', reject).on('close', () => resolve({ ...reply, closed: true }));
    socket.on('data', (data) => {
      bytes = Buffer.concat([bytes, data]);
      const text = bytes.toString();
      const headEnd = text.indexOf('\r\n\r\n');
      const length = Number(text.match(/\r\ncontent-length: *(\d+)/i)?.[1] ?? 0);
      if (reply || headEnd < 0 || bytes.length < headEnd + 4 + length) return;
      reply = { status: Number(text.split(' ')[1]), body: text.slice(headEnd + 4) };
      setTimeout(() => {
        socket.destroy();
        resolve({ ...reply, closed: false });
      }, closeWithin);
    });
  });
}

/** A GET of the session id with these header lines; gives the status and the body. */
async function get(port, headerLines, address = '127.0.0.1') {
  const { status, body } = await exchange(port, `GET /orx-agent/sessionId HTTP/1.1\r\n${headerLines.map((line) => `${line}\r\n`).join('')}\r\n`, { address });
  return { status, body };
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
  // Many clients try ::1 first for "localhost": no other program may answer there.
  for (const address of ['127.0.0.1', '::1']) {
    for (const [headers, status] of cases) {
      assert.deepEqual(await get(port, headers, address), { status, body: status === 200 ? session.id : '' }, `${address} ${headers.join()}`);
    }
  }
  // A target in absolute form names the host in place of the Host header.
  for (const [target, host, status] of [
    [`http://localhost:${port}/orx-agent/sessionId`, 'rebound.example', 200],
    ['http://127.0.0.1/orx-agent/sessionId', 'localhost', 200],
    [`HTTP://[::1]:${port}/orx-agent/sessionId?x`, 'localhost', 200],
    ['http://rebound.example/orx-agent/sessionId', `localhost:${port}`, 421],
    [`http://rebound.example:${port}/orx-agent/sessionId`, '127.0.0.1', 421],
    [`http://localhost:${port + 1}/orx-agent/sessionId`, 'localhost', 421],
    ['http://localhost@rebound.example/orx-agent/sessionId', 'localhost', 421],
    ['http:///orx-agent/sessionId', 'localhost', 421],
  ]) {
    const { status: got, body } = await exchange(port, `GET ${target} HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
    assert.deepEqual({ got, body }, { got: status, body: status === 200 ? session.id : '' }, `${target} ${host}`);
  }
  // The request line is read once, and served as it was read: whatever host its target names counts, however it is
  // spaced or written.
  for (const [line, host, status] of [
    ['GET  http://evil.example/orx-agent/sessionId HTTP/1.1', `localhost:${port}`, 421],
    ['GET //evil.example/orx-agent/sessionId HTTP/1.1', 'localhost', 421],
    ['GET //evil.example:80/orx-agent/sessionId HTTP/1.1', 'localhost', 421],
    ['GET   //evil.example/orx-agent/sessionId   HTTP/1.1', 'localhost', 421],
    ['GET evil.example:80/orx-agent/sessionId HTTP/1.1', 'localhost', 421],
    [`GET //localhost:${port}/orx-agent/sessionId HTTP/1.1`, 'evil.example', 200],
    ['GET  /orx-agent/sessionId  HTTP/1.1', 'localhost', 200],
    ['GET ///orx-agent/sessionId HTTP/1.1', 'localhost', 200],
    ['GET /orx-agent/session%49d HTTP/1.1', 'localhost', 200],
    ['GET /orx-agent/session%zz HTTP/1.1', 'localhost', 400],
    ['GET /orx-agent/sessionId', 'localhost', 400],
    ['GET /orx-agent/sessionId HTTP/1.1 x', 'localhost', 400],
    ['HEAD /orx-agent/sessionId HTTP/1.1', 'localhost', 404],
    ['GET //evil.example/orx-agent/sessionId HTTP/1.1', 'evil.example', 421],
  ]) {
    const { status: got, body } = await exchange(port, `${line}\r\nHost: ${host}\r\n\r\n`);
    assert.deepEqual({ got, body }, { got: status, body: status === 200 ? session.id : '' }, `${line} ${host}`);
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

faultScenario('a request is judged by its head alone, its host first, and its connection closes after the reply when asked', 'info', async ({ agent, session }) => {
  const port = await agent.localPort();
  const GET = 'GET /orx-agent/sessionId';
  const cases = [
    // Neither ends: the agent answers at 8 KiB rather than wait for the end.
    [`${GET} HTTP/1.1\r\nHost: localhost\r\nX-Long: ${'a'.repeat(9000)}`, 431, true],
    [`GET /${'a'.repeat(9000)}`, 431, true],
    [`POST /orx-agent/sessionId HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2000000000\r\n\r\n`, 413, true],
    [`${GET} HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n`, 413, true],
    [`POST /orx-agent/sessionId HTTP/1.1\r\nHost: rebound.example\r\nContent-Length: 2000000000\r\n\r\n`, 421, true],
    [`${GET} HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n`, 200, false],
    [`${GET} HTTP/1.1\r\nHost: localhost\r\n\r\n`, 200, false],
    [`${GET} HTTP/1.1\r\nHost: localhost\r\nConnection: Close\r\n\r\n`, 200, true],
    [`${GET} HTTP/1.1\r\nHost: localhost\r\nConnection: te, close\r\n\r\n`, 200, true],
    [`${GET} HTTP/1.0\r\nHost: localhost\r\n\r\n`, 200, true],
    [`${GET} HTTP/1.0\r\nHost: localhost\r\nConnection: keep-alive\r\n\r\n`, 200, true],
  ];
  for (const [text, status, closed] of cases) {
    // Well within the 5 s after which an idle connection is closed anyway.
    const reply = await exchange(port, text, { closeWithin: 1000 });
    assert.deepEqual(reply, { status, body: status === 200 ? session.id : '', closed }, text.slice(0, 120));
  }

  // Pipelined requests are answered in order, each once the one before has been; the last one asks for the close.
  const pipelined = `${GET} HTTP/1.1\r\nHost: localhost\r\n\r\nGET /other HTTP/1.1\r\nHost: localhost\r\n\r\n${GET} HTTP/1.0\r\nHost: localhost\r\n\r\n`;
  const answers = await new Promise((resolve, reject) => {
    let text = '';
    net.connect(port, '127.0.0.1').on('connect', function () { this.write(pipelined); })
      .on('data', (data) => { text += data; }).on('error', reject).on('close', () => resolve(text));
  });
  assert.deepEqual([...answers.matchAll(/HTTP\/1\.1 (\d+)/g)].map((match) => Number(match[1])), [200, 404, 200]);
});

faultScenario('32 connections that send without end or never read keep the agent under 60 MB', 'info', async ({ agent, session }) => {
  const port = await agent.localPort();
  const MiB = 1 << 20;
  const shapes = {
    'a header that never ends': () => `GET /orx-agent/sessionId HTTP/1.1\r\nHost: localhost\r\nX-Long: ${'a'.repeat(MiB)}`,
    'a body of 2 GB': (first) => (first ? 'POST /orx-agent/sessionId HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2000000000\r\n\r\n' : 'x'.repeat(MiB)),
    'GETs pipelined and never read': () => 'GET /orx-agent/sessionId HTTP/1.1\r\nHost: localhost\r\n\r\n'.repeat(20_000),
  };
  await assertAnswers(session);
  const idleKiB = agent.residentKiB;
  for (const [name, chunk] of Object.entries(shapes)) {
    agent.resetPeak();
    let sent = 0;
    const until = performance.now() + 3000;
    // Never reads: paused, its receive buffer fills and the agent's replies wait.
    const connection = () => new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1').on('error', () => resolve());
      socket.pause();
      let first = true;
      const push = () => {
        while (performance.now() < until && !socket.destroyed) {
          const bytes = chunk(first);
          first = false;
          sent += bytes.length;
          if (!socket.write(bytes)) return socket.once('drain', push);
        }
        socket.destroy();
        resolve();
      };
      socket.on('connect', push).on('close', resolve);
    });
    // Each refused connection is followed by another.
    const clients = Array.from({ length: 32 }, async () => {
      while (performance.now() < until) await connection();
    });
    await Promise.all(clients);
    const peak = agent.peakKiB;
    report(`peak VmRSS with 32 connections of ${name}`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB, ${Math.round(sent / MiB)} MiB sent)`);
    assert.ok(peak < 60 * 1024, `${name} took the agent to ${peak} KiB`);
    assert.deepEqual(await get(port, ['Host: localhost']), { status: 200, body: session.id });
  }
  await assertAnswers(session);
});

scenario('a port held on ::1 by another program ends the start with the reason', async ({ start, endOf, atEnd }) => {
  const squatter = net.createServer().listen(0, '::1');
  await once(squatter, 'listening');
  atEnd(() => squatter.close());
  const port = squatter.address().port;
  // Without the guard, whose own check of the port would refuse the start before the endpoint tries to listen.
  const agent = start({ 'server.port': port, 'orvala-zuzer.agent.singleInstance': 'false' });
  assert.equal(await endOf(agent), 1);
  assert.match(agent.output, new RegExp(`Cannot listen on port ${port} \\(server\\.port\\): \\[::1\\]: `));
});
