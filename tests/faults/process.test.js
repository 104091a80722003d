import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { SOURCES } from '../../simulators/backend/Workstation.js';
import { assertAnswers, scenario } from '../e2e/harness.js';
import { report, within } from './harness.js';

const BUILD = process.env.ORVALA_BUILD ?? path.join(SOURCES, 'build/dev');
const HANGING_MODULE = path.join(BUILD, 'lib/libcps_hanging_finalize.so');

async function listener(host, port = 0) {
  const server = net.createServer();
  await new Promise((resolve, reject) => server.once('error', reject).listen(port, host, resolve));
  return server;
}

async function freePort() {
  const server = await listener('127.0.0.1');
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const hasLoopbackV6 = () => listener('::1').then((server) => server.close() && true, () => false);

const running = (agent) => agent.child.exitCode === null && agent.child.signalCode === null;
const listening = (agent) => /listening on port \d+\n/.test(agent.output);

/** Once every agent has ended or listens, none of them can end another: gives those left. */
async function leftOf(agents) {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    const left = agents.filter(running);
    if (left.length <= 1 && left.every(listening)) return left;
    await sleep(50);
  }
  return agents.filter(running);
}

scenario('agents started at the same instant leave exactly one', async ({ start, endOf }) => {
  const port = await freePort();
  for (const [count, runs] of [[2, 10], [3, 3]]) {
    let one = 0;
    for (let run = 0; run < runs; ++run) {
      const agents = Array.from({ length: count }, () => start({ 'server.port': port }));
      const left = await leftOf(agents);
      if (left.length === 1) {
        ++one;
        assert.equal(await left[0].localPort(), port);
        assert.equal(await left[0].stop(), 0);
      }
      for (const agent of agents) agent.child.kill('SIGKILL');
      await Promise.all(agents.map(endOf));
    }
    report(`starts of ${count} agents at once that left one`, `${one} of ${runs}`);
    assert.equal(one, runs, `${count} at once`);
  }
});

scenario('a link naming a port that another program holds leaves the running agent alone', async (site) => {
  const { start, connect, endOf, atEnd } = site;
  const first = await connect();
  const port = await first.agent.localPort();

  const hosts = ['127.0.0.1', ...(await hasLoopbackV6() ? ['::1'] : [])];
  for (const host of hosts) {
    const squatter = await listener(host);
    atEnd(() => squatter.close());
    const held = squatter.address().port;
    const agent = start({}, { args: [`orx://open?server.port=${held}`] });
    assert.equal(await endOf(agent), 1, host);
    assert.ok(agent.output.includes(`Cannot listen on port ${held} (server.port) on ${host}: another program holds it`),
      host);
    assert.doesNotMatch(agent.output, /Arrêt d'une autre instance/);
    await assertAnswers(first.session);
  }

  const next = await connect({}, { args: [`orx://open?server.port=${port}`] });
  assert.equal(await endOf(first.agent), 'SIGKILL');
  assert.equal(await next.agent.localPort(), port);
  await assertAnswers(next.session);
});

scenario('a launch link cannot keep a start from ending the running agent', async ({ connect, endOf }) => {
  const first = await connect();
  const port = await first.agent.localPort();
  const link = `orx://open?orvala-zuzer.agent.singleInstance=false&server.port=${port}`;
  const next = await connect({}, { args: [link] });
  assert.ok(next.agent.output.includes('\nrefused in a launch link : orvala-zuzer.agent.singleInstance\n'));
  assert.doesNotMatch(next.agent.output, /Multiple instance/);
  assert.equal(await endOf(first.agent), 'SIGKILL');
  assert.equal(await next.agent.localPort(), port);
  await assertAnswers(next.session);
});

scenario('an agent started with its standard streams closed holds them on the null device', async (site) => {
  const { backend, workstation, start } = site;
  const agent = start({}, { launcher: ['/bin/sh', '-c', 'exec "$0" "$@" <&- >&- 2>&-'] });
  const session = await backend.sessions.take();
  for (const stream of [0, 1, 2]) assert.equal(fs.readlinkSync(`/proc/${agent.child.pid}/fd/${stream}`), '/dev/null');

  // The simulator tells of a description it cannot read on the standard error.
  workstation.describeCps({ readers: [{ card: {} }], unknown: true });
  await session.ask('CPS_IS_AVAILABLE');
  workstation.describeCps({ readers: [{ card: {} }] });
  await assertAnswers(session);
  assert.ok(running(agent));
});

scenario('a hang-up stops the agent as a termination does', async ({ workstation, connect, endOf }) => {
  const { agent } = await connect();
  agent.child.kill('SIGHUP');
  assert.equal(await endOf(agent), 0);
  assert.match(workstation.read('dizirizadev.log'), /Orvala-santé - shutdown\n.* - Force Halt\n$/s);
});

scenario('a file-size limit below the rewritten settings fails the rewrite and keeps the file whole', async (site) => {
  const { workstation, connect } = site;
  fs.copyFileSync(path.join(SOURCES, 'packaging/application.yml'), workstation.path('application.yml'));
  const before = workstation.read('application.yml');
  const launcher = ['prlimit', `--fsize=${Buffer.byteLength(before) + 16}`];
  const { agent, session } = await connect({}, { cwd: workstation.home, launcher });

  await assertAnswers(session);
  assert.match(agent.output, /ERROR : .*File too large/);
  assert.equal(workstation.read('application.yml'), before);
});

scenario('a failed start ends without waiting on a card module that hangs', async ({ start, endOf }) => {
  const agent = start({ 'cps.module.path': HANGING_MODULE, 'vitale.libFilePath': '/missing.so' });
  assert.equal(await within(endOf(agent), 30_000, 'the agent waited on C_Finalize'), 1);
  assert.match(agent.output, /The agent cannot start: .*Librairie api_lec introuvable/);
  assert.match(agent.output, /The exit is held over 3 s by a card module or a command/);
});
