import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { Backend } from '../../simulators/backend/Backend.js';
import { PIN } from '../../simulators/backend/commands.js';
import { encodeFrame } from '../../simulators/backend/stomp.js';
import { assertAnswers, scenario } from './harness.js';

const CREDENTIALS = { 'orvala-zuzer.agent.backend.auth.user': 'hôpital', 'orvala-zuzer.agent.backend.auth.password': 's3cret' };
const AUTHORIZATION = `Basic ${Buffer.from('hôpital:s3cret').toString('base64')}`;

function assertOpening({ id, opening }) {
  const body = `{"agentSessionId":"${id}","command":null,"pin":null,"readerId":null,"alias":null,"location":null,`
    + '"reason":null,"content":null,"algorithm":null,"selectBeneficiaire":null,"selectActivity":null}';
  assert.deepEqual(opening.map((frame) => frame.raw), [
    'CONNECT\naccept-version:1.1,1.2\nheart-beat:0,0\n\n\0',
    `SUBSCRIBE\ndestination:/topic/cps/${id}\nid:0\n\n\0`,
    `SUBSCRIBE\ndestination:/topic/vitale/${id}\nid:1\n\n\0`,
    `SEND\ndestination:/messages/openSession\ncontent-type:application/json\ncontent-length:${body.length}\n\n${body}\0`,
  ]);
}

/** A key and a certificate for `host`, signed by an authority whose certificate is in the file `authority`. */
function certify(workstation, host) {
  const [authorityKey, authority, key, cert] = ['ca.key', 'ca.pem', 'key', 'pem'].map((end) => workstation.path(`${host}.${end}`));
  const request = (...args) => execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', ...args], { stdio: 'pipe' });
  request('-keyout', authorityKey, '-out', authority, '-subj', '/CN=Test authority');
  request('-keyout', key, '-out', cert, '-subj', `/CN=${host}`, '-CA', authority, '-CAkey', authorityKey,
    '-addext', `subjectAltName=DNS:${host}`, '-addext', 'basicConstraints=CA:FALSE');
  return { authority, tls: { key: fs.readFileSync(key), cert: fs.readFileSync(cert) } };
}

async function secureBackend({ workstation, atEnd }, host) {
  const { authority, tls } = certify(workstation, host);
  const backend = await new Backend({ tls }).start();
  atEnd(() => backend.stop());
  return { backend, trusting: { env: { SSL_CERT_FILE: authority } } };
}

scenario('opens the session, and again the same after the backend has restarted', async ({ backend, connect }) => {
  const { session } = await connect(CREDENTIALS);
  assert.equal(session.handshake.headers.authorization, AUTHORIZATION);
  assertOpening(session);
  await session.ask('CPS_LOGIN', { pin: PIN });

  await backend.stop();
  await backend.start();
  const again = await backend.sessions.take();
  assert.equal(again.id, session.id);
  assertOpening(again);
  assert.equal((await again.ask('CPS_IS_LOGGED')).booleanValue, false, 'a lost link logs the card out');
});

scenario('each attempt that fails gives exactly one next attempt', async ({ backend, connect }) => {
  const failures = [
    'refuse',
    'refuse',
    (session) => session.write(encodeFrame('ERROR', { message: 'not today' })),
    (session) => session.socket.terminate(),
    () => {}, // Never answers.
  ];
  const total = failures.length;
  backend.acceptsHandshake = () => failures[0] !== 'refuse' || !failures.shift();
  backend.onConnect = (session) => (failures.shift() ?? (() => session.accept()))(session);

  const { agent, session } = await connect({ 'orvala-zuzer.agent.backend.connectTimeout': 3 });
  await agent.printed(/after connected/);
  assert.equal(session.handshake.headers.authorization, undefined);
  // Once each, with its own cause.
  const causes = agent.output.match(/transport Error :.*/g)
    .map((line) => line.match(/status code: 401|STOMP ERROR: not today|L'hôte distant a fermé la connexion|time limit/)?.[0] ?? line);
  assert.deepEqual(causes,
    ['status code: 401', 'status code: 401', 'STOMP ERROR: not today', "L'hôte distant a fermé la connexion", 'time limit']);
  assert.equal(agent.output.match(/Tentative de reconnexion dans 1 secondes\./g).length, total);
  assert.equal(agent.output.match(/connect to ws:/g).length, total + 1);
});

scenario('frames may be cut, packed, binary or larger than a message', async ({ connect }) => {
  const { session } = await connect();
  const large = session.frame({ command: 'CPS_IS_AVAILABLE', reason: 'é'.repeat(50_000) });
  for (let at = 0; at < large.length; at += 32_767) session.write(large.subarray(at, at + 32_767), { binary: true });
  session.write(Buffer.concat([session.frame({ command: 'CPS_IS_LOGGED' }), Buffer.from('\n'), session.frame({ command: 'CPS_CLOSE' })]));

  for (const expected of [true, false, true]) assert.equal((await session.nextReply()).booleanValue, expected);
});

scenario('a message of more than 32768 bytes ends the link with 1009', async ({ backend, connect }) => {
  const { session } = await connect();
  const padded = (size) => Buffer.from(session.frame({ command: 'CPS_IS_AVAILABLE' }).toString().padEnd(size, '\n'));
  session.write(padded(32_768));
  assert.equal((await session.nextReply()).booleanValue, true);

  session.write(padded(32_769));
  assert.equal(await session.closed, 1009);
  assert.deepEqual(session.replies.items, []);
  await assertAnswers(await backend.sessions.take());
});

scenario('only readable messages of its own subscriptions are run', async ({ connect }) => {
  const { agent, session } = await connect();
  const login = { command: 'CPS_LOGIN', pin: PIN };
  session.write(session.frame(login, { subscription: 'other' }));
  session.write(encodeFrame('ERROR', { message: 'oops', subscription: 0, destination: `/topic/cps/${session.id}` }, JSON.stringify(login)));
  session.write(Buffer.from('not STOMP at all'));
  session.write(session.frame({ ...login, command: 'cps_login' }));

  const refusal = await session.replies.take();
  assert.equal(refusal.headers.destination, `/topic/cps/${session.id}`);
  assert.match(JSON.parse(refusal.body).error.message, /^Could not read JSON: /);
  assert.equal((await session.ask('CPS_IS_LOGGED')).booleanValue, false);
  await agent.printed(/STOMP ERROR: oops/);
});

scenario('a link that answers pings is kept, a silent one is replaced', async ({ backend, connect }) => {
  const { agent, session } = await connect({ 'orvala-zuzer.agent.backend.pingInterval': 1 });
  for (let ping = 0; ping < 3; ++ping) await once(session.socket, 'ping');
  await assertAnswers(session);

  session.socket.pause();
  await assertAnswers(await backend.sessions.take());
  assert.match(agent.output, /No answer to a ping/);
});

scenario('a dialog holds back neither the previous reply nor the link', async ({ connect }) => {
  const { agent, session } = await connect({ 'orvala-zuzer.vitale.dialogProvider': 'text', 'orvala-zuzer.agent.backend.pingInterval': 1 });
  session.write(Buffer.concat(['CPS_IS_AVAILABLE', 'VITALE_READ'].map((command) => session.frame({ command }))));
  assert.equal((await session.nextReply()).booleanValue, true);

  await sleep(3000); // Long enough for a silent link to be given up.
  agent.child.stdin.write(`${PIN}\n`);
  assert.equal((await session.nextReply()).vitaleInfo.status, 'OK');
  await once(session.socket, 'ping');
  await assertAnswers(session);
});

/** An HTTP proxy that tunnels to the backend; gives its port and the CONNECT requests it has had. */
async function tunnelingProxy(site, backend) {
  const tunnels = [];
  const proxy = http.createServer().listen(0, '127.0.0.1').on('connect', (request, client) => {
    tunnels.push(request);
    const server = net.connect(backend.port, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection established\r\n\r\n');
      client.pipe(server).pipe(client);
    });
    for (const socket of [client, server]) socket.on('error', () => {});
  });
  await once(proxy, 'listening');
  site.atEnd(() => proxy.close());
  return { port: proxy.address().port, tunnels };
}

scenario('a trusted wss backend is reached through the proxy, which sees no credential', async (site) => {
  const { backend, trusting } = await secureBackend(site, 'localhost');
  const { port, tunnels } = await tunnelingProxy(site, backend);
  site.start({ ...CREDENTIALS, 'orx.url': backend.url, 'http.proxyHost': '127.0.0.1', 'http.proxyPort': port }, trusting);
  const session = await backend.sessions.take();
  await assertAnswers(session);
  assert.equal(session.handshake.headers.authorization, AUTHORIZATION);
  assert.deepEqual(tunnels.map((request) => request.url), [`localhost:${backend.port}`]);
  assert.doesNotMatch(tunnels[0].rawHeaders.join(), /authorization|agentSessionId/i);
});

for (const [flaw, host, trusted, proxied] of [
  ['an unknown authority', 'localhost', false],
  ['another name', 'elsewhere', true],
  ['an unknown authority, through the proxy,', 'localhost', false, true],
]) {
  scenario(`a wss backend with a certificate of ${flaw} is refused`, async (site) => {
    const { backend, trusting } = await secureBackend(site, host);
    backend.acceptsHandshake = () => assert.fail('the handshake was sent');
    const through = proxied && { 'http.proxyHost': '127.0.0.1', 'http.proxyPort': (await tunnelingProxy(site, backend)).port };
    const agent = site.start({ 'orx.url': backend.url, ...through }, trusted ? trusting : {});
    // In Qt's own French words, as the agent loads them.
    await agent.printed(trusted ? /(transport Error :TLS error: .*nom d'hôte ne correspondait.*){2}/s
      : /(transport Error :TLS error: .*certificat de l'émetteur.*){2}/s);
  });
}

// Causes come in Qt's own French words, as the agent loads them.
scenario('each failed attempt logs its own cause, once', async ({ start }) => {
  const closed = http.createServer().listen(0, '127.0.0.1');
  await once(closed, 'listening');
  const { port } = closed.address();
  await new Promise((resolve) => closed.close(resolve));

  for (const [backend, cause] of [[`ws://127.0.0.1:${port}`, 'Connexion refusée'], ['ws://backend.invalid', 'Hôte introuvable']]) {
    const agent = start({ 'orx.url': backend, 'orvala-zuzer.agent.backend.connectTimeout': 5 });
    await agent.printed(/(Tentative de reconnexion.*){3}/s);
    const errors = agent.output.match(/transport Error :.*/g);
    assert.deepEqual(new Set(errors), new Set([`transport Error :${cause}`]), backend);
    assert.ok(errors.length >= agent.output.match(/connect to ws:/g).length - 1, 'an attempt without its cause');
    assert.equal(await agent.stop(), 0);
  }
});
