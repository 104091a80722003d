import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { performance } from 'node:perf_hooks';
import { assertAnswers, scenario } from '../e2e/harness.js';
import { report, within } from './harness.js';

/**
 * An HTTP proxy whose answer to CONNECT is chosen by `answer`: 'tunnel' makes the tunnel, or a function writes what it
 * likes to the client for as long as the client reads. Gives the proxy and its port.
 */
async function proxy(target, site) {
  const server = net.createServer((client) => {
    client.on('error', () => {});
    let head = '';
    client.on('data', function request(bytes) {
      head += bytes;
      if (!head.includes('\r\n\r\n')) return;
      client.off('data', request);
      server.connects.push(head.split('\r\n')[0]);
      if (server.answer !== 'tunnel') return server.answer(client);
      const backend = net.connect(target(), '127.0.0.1', () => {
        client.write('HTTP/1.1 200 Connection established\r\n\r\n');
        client.pipe(backend).pipe(client);
      }).on('error', () => {});
    });
  });
  server.connects = [];
  server.answer = 'tunnel';
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  site.atEnd(() => new Promise((resolve) => server.close(resolve)));
  return server;
}

/** Writes `line` again and again, as fast as the client reads, until it goes. */
function endless(client, first, line) {
  client.write(first);
  const push = () => {
    while (!client.destroyed && client.write(line));
    if (!client.destroyed) client.once('drain', push);
  };
  push();
}

scenario('a proxy whose answer to CONNECT never ends costs a bounded head, and the next attempt comes as usual', async (site) => {
  const { backend } = site;
  const server = await proxy(() => backend.port, site);
  const agent = site.start({ 'http.proxyHost': '127.0.0.1', 'http.proxyPort': server.address().port });
  await assertAnswers(await backend.sessions.take());
  const idleKiB = agent.residentKiB;
  const established = 'HTTP/1.1 200 Connection established\r\n';
  const cases = [
    ['header lines without end', (client) => endless(client, established, `X-Filler: ${'a'.repeat(100)}\r\n`)],
    ['one header line without end', (client) => endless(client, `${established}X-Filler: `, 'a'.repeat(4096))],
    ['a status line without end', (client) => endless(client, 'HTTP/1.1 200 ', 'a'.repeat(4096))],
  ];
  for (const [name, answer] of cases) {
    server.answer = answer;
    const attempts = agent.output.match(/connect to ws:/g).length;
    const lines = agent.output.length;
    // The session's own end, from the backend's side, starts the next attempt.
    await backend.stop();
    await backend.start();
    agent.resetPeak();
    const started = performance.now();
    await agent.printed(new RegExp(`(connect to ws:.*?){${attempts + 2}}`, 's'));
    const took = Math.round(performance.now() - started);
    const peak = agent.peakKiB;
    report(`peak VmRSS for a proxy's ${name} (two attempts, ${took} ms)`, `${Math.round(peak / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
    const added = agent.output.slice(lines);
    assert.match(added, /transport Error :The proxy's answer to CONNECT has a head longer than 64 KiB\n.*Tentative de reconnexion dans 1 secondes/, name);
    assert.ok(peak - idleKiB < 16 * 1024, `${name} took the agent from ${idleKiB} to ${peak} KiB`);

    server.answer = 'tunnel';
    await assertAnswers(await within(backend.sessions.take(), 10_000, 'no tunnel after the faulty proxy'));
  }
  assert.ok(server.connects.every((line) => line === `CONNECT localhost:${backend.port} HTTP/1.1`), server.connects.join('\n'));
});
