// The whole agent, on the simulated cards, beside a Node.js client that answers the same commands without card work.
import { fileURLToPath } from 'node:url';
import { Backend } from '../simulators/backend/Backend.js';
import { AgentProcess, NO_DIALOGS, Workstation } from '../simulators/backend/Workstation.js';

const STARTS = 7;
const COMMANDS = 1000;
/** Commands at the backend's own pace, one every PACE_MS. */
const PACED = 50;
const PACE_MS = 300;

const percentile = (values, rank) => [...values].sort((a, b) => a - b)[Math.ceil((values.length * rank) / 100) - 1];

async function timed(action) {
  const start = performance.now();
  await action();
  return performance.now() - start;
}

/**
 * Asks `count` times, each command `pace` ms after the one before (0: at once): gives the round trips and the
 * processor time that the client took per command, its idle time between commands included.
 */
async function ask(session, client, command, count, pace = 0) {
  const trips = [];
  const cpu = client.cpuMs;
  const start = performance.now();
  for (let i = 1; i <= count; ++i) {
    trips.push(await timed(() => session.ask(command)));
    if (pace) await new Promise((resolve) => setTimeout(resolve, start + i * pace - performance.now()));
  }
  return { trips, cpuMs: (client.cpuMs - cpu) / count };
}

async function measure(backend, launch) {
  let client;
  let session;
  const starts = [];
  for (let i = 0; i < STARTS; ++i) {
    await client?.stop();
    starts.push(await timed(async () => {
      client = launch();
      session = await backend.sessions.take();
    }));
  }
  await session.ask('CPS_IS_AVAILABLE');
  const figures = { 'start to subscribed (ms)': percentile(starts, 50), 'memory once connected (MiB)': client.residentKiB / 1024 };

  for (const command of ['CPS_IS_AVAILABLE', 'VITALE_INFORMATIONS_API']) {
    const { trips, cpuMs } = await ask(session, client, command, COMMANDS);
    figures[`${command} round trip, median (ms)`] = percentile(trips, 50);
    figures[`${command} round trip, p99 (ms)`] = percentile(trips, 99);
    figures[`${command} CPU per command (ms)`] = cpuMs;
  }
  const { trips, cpuMs } = await ask(session, client, 'CPS_IS_AVAILABLE', PACED, PACE_MS);
  figures[`CPS_IS_AVAILABLE every ${PACE_MS} ms, round trip (ms)`] = percentile(trips, 50);
  figures[`CPS_IS_AVAILABLE every ${PACE_MS} ms, CPU (ms)`] = cpuMs;
  await client.stop();
  return figures;
}

export async function measureAgent() {
  const backend = await new Backend().start();
  const workstation = new Workstation();
  const agent = await measure(backend, () => workstation.startAgent({
    properties: { 'orx.url': backend.url, 'server.port': 0, ...NO_DIALOGS },
    env: { QT_QPA_PLATFORM: 'offscreen' },
  }));
  const peerScript = fileURLToPath(new URL('peer.js', import.meta.url));
  const peer = await measure(backend, () => new AgentProcess(process.execPath, [peerScript, backend.url]));
  workstation.remove();
  await backend.stop();
  return Object.keys(agent).map((name) => ({ name, agent: agent[name], peer: peer[name], peerName: '@stomp/stompjs' }));
}
