// Runs the agent on its embedded settings, with the simulated cards, and sends it every command once.
// Arguments are handed to the agent.
import { inspect } from 'node:util';
import { Backend } from './Backend.js';
import { PIN, TOUR } from './commands.js';
import { NO_DIALOGS, Workstation } from './Workstation.js';

const onDesktop = Boolean(process.env.DISPLAY);
const FOR_EVER = 0;

async function show(session, command, members = {}) {
  console.log(`\n>>> ${command}`, JSON.stringify(members, (key, value) => (key === 'pin' ? '****' : value)));
  const { agentSessionId, ...reply } = await session.ask(command, members, FOR_EVER);
  const filled = JSON.parse(JSON.stringify(reply, (key, value) => (key === 'stack' ? undefined : value ?? undefined)));
  console.log('<<<', inspect(filled, { depth: null, compact: 4, breakLength: 120, maxStringLength: 80, colors: process.stdout.isTTY }));
}

const backend = await new Backend({ port: Number(process.env.ORVALA_DEMO_PORT ?? 8080) }).start();
const workstation = new Workstation();
const agent = workstation.startAgent({
  properties: { 'orx.url': process.env.ORVALA_DEMO_PORT && backend.url, ...(onDesktop ? {} : NO_DIALOGS) },
  args: process.argv.slice(2),
  detached: true, // Ctrl-C then reaches it once, through the handler below.
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => agent.stop());
process.on('exit', () => {
  agent.child.kill();
  workstation.remove();
});
agent.exited.then((status) => {
  console.log(status === 0 ? '\nThe agent has stopped.' : agent.output);
  process.exit(status === 0 ? 0 : 1);
});

console.log(`Demo backend on ${backend.url}. The agent's log is ${workstation.path('dizirizadev.log')}.`);
console.log(onDesktop ? `When a window asks for the PIN, it is ${PIN}.` : 'No display: the agent runs without dialogs.');
const session = await backend.sessions.take();
console.log(`The agent has opened the session ${session.id}.`);

for (const [command, members] of TOUR) await show(session, command, members);
// The card is logged out by now, so this one asks for the PIN, then for the activity.
if (onDesktop) await show(session, 'CPS_READ', { selectActivity: true });

console.log(`\nThe agent runs on: try http://localhost:${await agent.localPort()}/orx-agent/sessionId.`);
console.log(`Stop it with Ctrl-C${onDesktop ? ' or from its tray menu' : ''}.`);
