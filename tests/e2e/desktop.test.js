// The real agent on a real X display, with a notification area, driven by mouse and keyboard.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { PIN } from '../../simulators/backend/commands.js';
import { scenario } from './harness.js';

const WINDOWS = { 'orvala-zuzer.cps.pinProvider': undefined, 'orvala-zuzer.vitale.dialogProvider': undefined };
// Windows are told apart by their size.
const PROMPT = '514x337';
const TRAY_ICON = '[23]\\dx[23]\\d';

async function openDesktop({ atEnd }) {
  const server = spawn('Xvfb', ['-displayfd', '1', '-noreset', '-screen', '0', '1024x768x24'], { stdio: ['ignore', 'pipe', 'ignore'] });
  atEnd(() => server.kill());
  const env = { DISPLAY: `:${String(await once(server.stdout, 'data')).trim()}`, QT_QPA_PLATFORM: undefined };
  const options = { env: { ...process.env, ...env } };
  const xdotool = async (...args) => (await promisify(execFile)('xdotool', args.map(String), options)).stdout;

  /** Waits for a visible window whose size matches the pattern; gives its id. */
  async function windowOf(size) {
    for (let attempt = 0; attempt < 300; ++attempt) {
      const listing = await xdotool('search', '--onlyvisible', '--name', '', 'getwindowgeometry', '%@').catch(() => '');
      const found = listing.split('Window ').find((entry) => new RegExp(`Geometry: ${size}\n`).test(entry));
      if (found) return parseInt(found, 10);
      await sleep(100);
    }
    return assert.fail(`no window of ${size}`);
  }

  const tray = spawn('trayer', ['--widthtype', 'pixel', '--width', '120', '--height', '32'], { ...options, stdio: 'ignore' });
  atEnd(() => tray.kill());
  await windowOf('120x32');
  return { env, xdotool, windowOf };
}

scenario('commands open the windows, and the tray menu stops the agent', async (site) => {
  const { env, xdotool, windowOf } = await openDesktop(site);
  const { agent, session } = await site.connect(WINDOWS, { env });
  const trayIcon = await windowOf(TRAY_ICON);
  assert.match(agent.output, /VitaleFacade created with DialogProviderPopup\./);
  assert.doesNotMatch(agent.output, /No display/);

  let questions = 0;
  /** Without a window manager, the keyboard goes where it is sent. */
  async function answer(...keys) {
    await agent.printed(new RegExp(`(_putLock.*?){${++questions}}`, 's'));
    await xdotool('windowfocus', '--sync', await windowOf(PROMPT));
    await xdotool('key', ...keys);
  }

  session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
  await answer(...PIN, 'Return');
  assert.ok((await session.nextReply()).stringValue);

  session.write(session.frame({ command: 'VITALE_READ_WITHOUT_CPS', selectBeneficiaire: true }));
  // The focus starts on Valider; the list comes next.
  await answer('Tab', 'Down', 'Return');
  assert.equal((await session.nextReply()).vitaleInfo.beneficiaireSelected, 1);

  // A menu closes when the focus moves, which the prompt that has just gone may still be causing.
  for (let attempt = 0; attempt < 20 && !agent.output.includes('Force Halt'); ++attempt) {
    await xdotool('mousemove', '--window', trayIcon, 8, 8, 'mousedown', 3, 'sleep', 0.5, 'key', 'Up', 'Return', 'mouseup', 3, 'sleep', 1)
      .catch(() => {}); // The icon goes away as soon as the item is chosen.
  }
  await agent.printed(/Force Halt/);
  assert.equal(await site.endOf(agent), 0);
});

scenario('a missing CPS module is shown to the user before the start ends', async (site) => {
  const { env, windowOf } = await openDesktop(site);
  const agent = site.start({ ...WINDOWS, 'cps.module.path': '/missing.so' }, { env });
  await agent.printed(/The agent cannot start/);
  await windowOf(PROMPT);
  agent.stop();
  assert.equal(await site.endOf(agent), 1);
});
