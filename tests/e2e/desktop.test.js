// The real agent on a real X display, with a notification area, driven by mouse and keyboard.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { PIN } from '../../simulators/backend/commands.js';
import { scenario } from './harness.js';

const WINDOWS = { 'orvala-zuzer.cps.pinProvider': undefined, 'orvala-zuzer.vitale.dialogProvider': undefined };
// Windows are told apart by their size.
const PROMPT = '514x337';
const TRAY_ICON = '[23]\\dx[23]\\d';

/** The first free display of ORVALA_X_DISPLAYS ("81-89"), or of the system's choosing. */
async function startX(screenFolder) {
  const [first, last] = (process.env.ORVALA_X_DISPLAYS ?? '').split('-').map(Number);
  for (let display = first; ; ++display) {
    const name = Number.isInteger(display) && display <= last ? [`:${display}`] : [];
    const server = spawn('Xvfb', [...name, '-displayfd', '1', '-noreset', '-fbdir', screenFolder, '-screen', '0', '1024x768x24'],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    const started = await Promise.race([once(server.stdout, 'data').then(String), once(server, 'exit').then(() => null)]);
    if (started) return { server, display: started.trim() };
    if (name.length === 0) assert.fail('no X server');
  }
}

/** A display with a notification area unless `tray` is false (then `startTray` adds it), and openbox if asked. */
async function openDesktop({ atEnd }, { tray = true, windowManager = false } = {}) {
  const screenFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvala-screen-'));
  const { server, display } = await startX(screenFolder);
  atEnd(() => {
    server.kill();
    fs.rmSync(screenFolder, { recursive: true, force: true });
  });
  const env = { DISPLAY: `:${display}`, QT_QPA_PLATFORM: undefined };
  const options = { env: { ...process.env, ...env } };
  const xdotool = async (...args) => (await promisify(execFile)('xdotool', args.map(String), options)).stdout;
  const xprop = async (...args) => (await promisify(execFile)('xprop', args, options).catch(() => ({ stdout: '' }))).stdout;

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

  /** The colours of the screen in a window's rectangle, as "r,g,b" texts, from the XWD file that Xvfb keeps up. */
  async function coloursOf(window) {
    const geometry = await xdotool('getwindowgeometry', window);
    const [x, y] = geometry.match(/Position: (\d+),(\d+)/).slice(1).map(Number);
    const [width, height] = geometry.match(/Geometry: (\d+)x(\d+)/).slice(1).map(Number);
    const screen = fs.readFileSync(path.join(screenFolder, 'Xvfb_screen0'));
    const field = (index) => screen.readUInt32BE(4 * index);
    const [headerSize, byteOrder, bitsPerPixel, bytesPerLine, colours] = [0, 7, 11, 12, 19].map(field);
    const masks = [14, 15, 16].map(field);
    assert.equal(bitsPerPixel, 32);
    const start = headerSize + 12 * colours;
    const found = new Set();
    for (let row = y; row < y + height; ++row) {
      for (let column = x; column < x + width; ++column) {
        const at = start + row * bytesPerLine + 4 * column;
        const pixel = byteOrder === 0 ? screen.readUInt32LE(at) : screen.readUInt32BE(at);
        found.add(masks.map((mask) => ((pixel & mask) >>> (31 - Math.clz32(mask & -mask))) & 255).join());
      }
    }
    return found;
  }

  if (windowManager) {
    const manager = spawn('openbox', ['--sm-disable'], { ...options, stdio: 'ignore' });
    atEnd(() => manager.kill());
    // It is in charge once the root window names it.
    for (let attempt = 0; !(await xprop('-root', '_NET_SUPPORTING_WM_CHECK')).includes('window id'); ++attempt) {
      assert.ok(attempt < 300, 'openbox does not start');
      await sleep(100);
    }
  }

  async function startTray() {
    const host = spawn('trayer', ['--widthtype', 'pixel', '--width', '120', '--height', '32'], { ...options, stdio: 'ignore' });
    atEnd(() => host.kill());
    await windowOf('120x32');
  }
  if (tray) await startTray();
  return { env, xdotool, xprop, windowOf, startTray, coloursOf };
}

/** The box of that title, as the window manager places and stacks it beside the prompt. */
async function placesOf({ xdotool, xprop }, title) {
  const geometry = async (id) => {
    const [, x, y, width, height] = (await xdotool('getwindowgeometry', id)).match(/Position: (\d+),(\d+).*\n.*Geometry: (\d+)x(\d+)/);
    return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
  };
  let box;
  for (let attempt = 0; !box; ++attempt) {
    assert.ok(attempt < 300, `no window named ${title}`);
    box = (await xdotool('search', '--onlyvisible', '--name', title).catch(() => '')).split('\n').map(Number).find(Boolean);
    if (!box) await sleep(100);
  }
  await sleep(500); // Placed and stacked.
  // The windows that the manager manages, bottom first; the prompt among them is known by its size.
  const stacking = (await xprop('-root', '_NET_CLIENT_LIST_STACKING')).split('#')[1].split(',').map((id) => parseInt(id, 16));
  let prompt;
  for (const id of stacking) {
    const place = await geometry(id);
    if (`${place.width}x${place.height}` === PROMPT) prompt = { id, place };
  }
  assert.ok(prompt, 'the prompt is not managed');
  return { id: box, box: await geometry(box), prompt: prompt.place, boxAbove: stacking.indexOf(box) > stacking.indexOf(prompt.id) };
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
    // A window takes no key for a moment after it appears.
    await sleep(1000);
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

/** The calls that a simulator logged: the CPS one's JSON lines, or the reader library's "function result" lines. */
function callsOf(file, name) {
  const lines = (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '').split('\n').filter(Boolean);
  return file.endsWith('.jsonl')
    ? lines.map((line) => JSON.parse(line)).filter((call) => call.call === name)
    : lines.map((line) => line.split(' ')).filter(([call]) => call === name).map(([call, result]) => ({ call, result: Number(result) }));
}

/** The window that has the keyboard as the window manager says it, from the moment each one got it. */
function watchKeyboard(desktop, site) {
  const spy = spawn('xprop', ['-root', '-spy', '_NET_ACTIVE_WINDOW'], { env: { ...process.env, ...desktop.env } });
  site.atEnd(() => spy.kill());
  const changes = [];
  spy.stdout.setEncoding('utf8').on('data', (text) => {
    for (const [, id] of text.matchAll(/window id # (0x[0-9a-f]+)/g)) changes.push({ id: parseInt(id, 16), at: performance.now() });
  });
  const holder = () => changes.at(-1)?.id;
  return {
    holder,
    /** Waits until `id` has the keyboard; gives the moment it got it. */
    async cameTo(id) {
      for (let attempt = 0; holder() !== id; ++attempt) {
        assert.ok(attempt < 1500, `window ${id} never got the keyboard`);
        await sleep(10);
      }
      return changes.at(-1).at;
    },
  };
}

/** The prompt as the window manager names it, not its frame: waits for it to be managed. */
async function promptOf(desktop) {
  await desktop.windowOf(PROMPT);
  for (let attempt = 0; attempt < 300; ++attempt) {
    const listing = (await desktop.xprop('-root', '_NET_CLIENT_LIST_STACKING')).split('#')[1] ?? '';
    for (const id of listing.split(',').map((each) => parseInt(each, 16)).filter(Boolean)) {
      const geometry = await desktop.xdotool('getwindowgeometry', id).catch(() => '');
      if (geometry.includes(`Geometry: ${PROMPT}\n`)) return id;
    }
    await sleep(20);
  }
  return assert.fail('the prompt is not managed');
}

/** The practice software, in front with the keyboard. */
async function practiceSoftware(desktop, site) {
  const software = spawn('xmessage', ['-name', 'practice', 'Dossier patient'], { env: { ...process.env, ...desktop.env }, stdio: 'ignore' });
  site.atEnd(() => software.kill());
  let found;
  while (!(found = (await desktop.xdotool('search', '--onlyvisible', '--classname', 'practice').catch(() => '')).trim())) await sleep(100);
  const id = Number(found.split('\n')[0]);
  await desktop.xdotool('windowactivate', '--sync', id);
  return id;
}

/** One xdotool run, so that the gaps are kept: each key, then its pause in milliseconds. */
function typeAsAPerson(desktop, keys, pause) {
  const names = { ' ': 'space', '\n': 'Return', '&': 'ampersand', é: 'eacute', '"': 'quotedbl', "'": 'apostrophe' };
  const steps = [...keys].flatMap((key, index) => ['key', names[key] ?? key, 'sleep', String(pause(index) / 1000)]);
  return desktop.xdotool(...steps).then(() => performance.now());
}

/**
 * Comes to the window as the user does, waits, then types each entry and Enter a key every 70 ms, the last being the
 * PIN. None before it reaches the card.
 */
async function comeAndType(desktop, keyboard, prompt, way, { entries = [PIN], calls } = {}) {
  if (way === 'click') {
    const geometry = await desktop.xdotool('getwindowgeometry', prompt);
    const [x, y] = geometry.match(/Position: (\d+),(\d+)/).slice(1).map(Number);
    await desktop.xdotool('mousemove', x + 100, y + 60, 'click', 1);
  } else {
    await desktop.xdotool('key', 'alt+Tab');
  }
  const came = await keyboard.cameTo(prompt);
  await sleep(Math.max(0, 800 - (performance.now() - came)));
  for (const [index, entry] of entries.entries()) {
    await typeAsAPerson(desktop, `${entry}\n`, () => 70);
    if (index === entries.length - 1) break;
    // The user reads the message before the next one.
    await sleep(1500);
    assert.deepEqual(callsOf(calls, 'C_Login'), [], entry);
  }
}

scenario('the PIN window leaves the keyboard to the application that has it, and takes the PIN of the user who comes to it, but no PIN that no card holds', async (site) => {
  const desktop = await openDesktop(site, { windowManager: true });
  const calls = site.workstation.path('calls.jsonl');
  site.workstation.describeCps({ log: calls });
  const { agent, session } = await site.connect(WINDOWS, { env: desktop.env });
  const keyboard = watchKeyboard(desktop, site);
  const practice = await practiceSoftware(desktop, site);

  for (const way of ['click', 'alt+Tab']) {
    if (way !== 'click') {
      assert.equal((await session.ask('CPS_CLOSE')).booleanValue, true);
      await desktop.xdotool('windowactivate', '--sync', practice);
      await keyboard.cameTo(practice);
    }
    // A note in the practice software, begun as the backend asks for a certificate, then a phone number and Enter.
    const note = typeAsAPerson(desktop, 'rdv lundi ', (index) => 80 + ((index * 37) % 71));
    await sleep(300);
    session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
    const prompt = await promptOf(desktop);
    await note;
    await sleep(700);
    await typeAsAPerson(desktop, '0612345678\n', (index) => 80 + ((index * 37) % 71));
    await sleep(1500);
    assert.equal(keyboard.holder(), practice, way);
    assert.deepEqual(callsOf(calls, 'C_Login'), [], way);
    assert.deepEqual(session.replies.items, [], way);
    assert.match(agent.output, /the window waits for the user/);
    // On top, and in sight.
    const stacking = (await desktop.xprop('-root', '_NET_CLIENT_LIST_STACKING')).split('#')[1].split(',').map((id) => parseInt(id, 16));
    assert.ok(stacking.indexOf(prompt) > stacking.indexOf(practice), `${way}: the prompt is under the practice software`);

    // Then the top row of a French keyboard without Shift, and too few digits, which no card holds.
    await comeAndType(desktop, keyboard, prompt, way, { entries: way === 'click' ? [`&é"'`, '12', PIN] : [PIN], calls });
    assert.ok((await session.nextReply()).stringValue, way);
    assert.deepEqual(callsOf(calls, 'C_Login').map(({ result, pinLength }) => [result, pinLength]), [['CKR_OK', 4]], way);
    fs.rmSync(calls);
  }
  assert.doesNotMatch(agent.output, /Keys typed too early/);
});

scenario('a PIN begun before the window could be seen reaches no card, and the window asks for it again', async (site) => {
  const desktop = await openDesktop(site, { windowManager: true });
  const calls = site.workstation.path('calls.jsonl');
  const pin = '123456';
  site.workstation.describeCps({ readers: [{ card: { pin } }], log: calls });
  const { agent, session } = await site.connect(WINDOWS, { env: desktop.env });
  const keyboard = watchKeyboard(desktop, site);

  // No application has the keyboard: the window takes it as it appears, and the user begins typing 0.3 s later.
  for (const [every, asked] of [[600, 1], [110, 2]]) {
    if (asked > 1) assert.equal((await session.ask('CPS_CLOSE')).booleanValue, true);
    session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
    await agent.printed(new RegExp(`(_putLock.*?){${asked}}`, 's'));
    const prompt = await promptOf(desktop);
    const came = await keyboard.cameTo(prompt);
    await sleep(Math.max(0, 300 - (performance.now() - came)));
    await typeAsAPerson(desktop, `${pin}\n`, () => every);
    await agent.printed(new RegExp(`(Keys typed too early were not taken.*?){${asked}}`, 's'));
    assert.deepEqual(callsOf(calls, 'C_Login'), [], `${every} ms`);
    assert.deepEqual(session.replies.items, []);

    // The user reads the message and types the PIN again.
    await sleep(800);
    await typeAsAPerson(desktop, `${pin}\n`, () => 70);
    assert.ok((await session.nextReply()).stringValue);
    assert.deepEqual(callsOf(calls, 'C_Login').map(({ result, pinLength }) => [result, pinLength]), [['CKR_OK', 6]]);
    fs.rmSync(calls);
  }
});

scenario('the CPS PIN window of a Vitale read leaves the keyboard to the application that has it too', async (site) => {
  const desktop = await openDesktop(site, { windowManager: true });
  const journal = site.workstation.path('journal.txt');
  site.workstation.describeReaders({ journal });
  const { agent, session } = await site.connect(WINDOWS, { env: desktop.env });
  const keyboard = watchKeyboard(desktop, site);
  const practice = await practiceSoftware(desktop, site);

  const note = typeAsAPerson(desktop, 'rdv lundi ', (index) => 80 + ((index * 37) % 71));
  await sleep(300);
  session.write(session.frame({ command: 'VITALE_READ' }));
  const prompt = await promptOf(desktop);
  await note;
  await sleep(700);
  await typeAsAPerson(desktop, '0612345678\n', (index) => 80 + ((index * 37) % 71));
  await sleep(1500);
  assert.equal(keyboard.holder(), practice);
  assert.deepEqual(callsOf(journal, 'Lec_ControleCPS'), []);
  assert.match(agent.output, /the window waits for the user/);

  await comeAndType(desktop, keyboard, prompt, 'click');
  assert.equal((await session.nextReply()).vitaleInfo.status, 'OK');
  // The read checks the card again once its PIN is known: each check must find the right PIN.
  const checks = callsOf(journal, 'Lec_ControleCPS').map(({ result }) => result);
  assert.ok(checks.length > 0 && checks.every((result) => result === 0), `checks: ${checks}`);
});

scenario('the PIN window opens on the reader of the card in use, or on the one that the backend named', async (site) => {
  const desktop = await openDesktop(site);
  const calls = site.workstation.path('calls.jsonl');
  const DURAND = { id: '2900000002', name: 'DURAND', pin: '4321' };
  site.workstation.describeCps({ readers: [{ card: { pin: PIN } }, { card: DURAND }], log: calls });
  const logins = () => {
    const lines = (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8') : '').split('\n').filter(Boolean);
    fs.rmSync(calls, { force: true });
    return lines.map((line) => JSON.parse(line)).filter(({ call }) => call === 'C_Login').map(({ card, result }) => `${card} ${result}`);
  };
  const { agent, session } = await site.connect(WINDOWS, { env: desktop.env });

  let questions = 0;
  for (const [before, commands, presented] of [
    ['a PIN refused on the second reader, and no card in use yet', [{ readerId: 1, pin: '9999' }], ['2900000002 CKR_PIN_INCORRECT']],
    // The card in use is DURAND's from here on.
    ['a login without PIN on the first reader, then a close', [{ readerId: 0 }, 'CPS_CLOSE'], []],
  ]) {
    for (const command of commands) {
      await (command === 'CPS_CLOSE' ? session.ask(command) : session.ask('CPS_LOGIN', command));
    }
    assert.deepEqual(logins(), presented, before);
    // The holder in front of the screen types his PIN at once, without looking at the reader list.
    session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
    await agent.printed(new RegExp(`(_putLock.*?){${++questions}}`, 's'));
    await desktop.xdotool('windowfocus', '--sync', await desktop.windowOf(PROMPT));
    await sleep(1000);
    await desktop.xdotool('key', ...DURAND.pin, 'Return');
    assert.ok((await session.nextReply()).stringValue, before);
    assert.deepEqual(logins(), ['2900000002 CKR_OK'], before);
  }
});

scenario('the link is watched while the PIN window waits: pings go on, and a loss closes the window at once', async (site) => {
  const { env, xdotool, windowOf, coloursOf } = await openDesktop(site);
  const { agent, session } = await site.connect({ ...WINDOWS, 'orvala-zuzer.agent.backend.pingInterval': 1 }, { env });
  const trayIcon = await windowOf(TRAY_ICON);
  const [GREEN, RED] = ['0,255,0', '255,0,0'];
  const visible = async () => xdotool('search', '--onlyvisible', '--name', '', 'getwindowgeometry', '%@').catch(() => '');

  /** Opens the about box from the tray menu, reads the colours of its status dot and closes it. */
  async function aboutStatus() {
    for (let attempt = 0; attempt < 20; ++attempt) {
      await xdotool('mousemove', '--window', trayIcon, 8, 8, 'mousedown', 3, 'sleep', 0.3, 'key', 'Down', 'Return', 'mouseup', 3);
      const [box] = (await xdotool('search', '--onlyvisible', '--name', 'Lecteur PCSC').catch(() => '')).split('\n');
      if (!box) continue;
      await sleep(300); // Drawn.
      const colours = await coloursOf(Number(box));
      await xdotool('windowfocus', '--sync', box);
      await xdotool('key', 'Escape');
      while ((await xdotool('search', '--onlyvisible', '--name', 'Lecteur PCSC').catch(() => '')).trim()) await sleep(100);
      assert.notEqual(colours.has(GREEN), colours.has(RED), `one status dot among ${[...colours].slice(0, 40).join(' ')} (${colours.size})`);
      return colours.has(GREEN) ? 'Connecté' : 'Déconnecté';
    }
    return assert.fail('no about box');
  }

  // A user slower than twice the ping interval: the pings go on being answered, and the link is kept.
  let pings = 0;
  session.socket.on('ping', () => ++pings);
  session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
  await agent.printed(/_putLock/);
  await xdotool('windowfocus', '--sync', await windowOf(PROMPT));
  await sleep(3000);
  assert.ok(pings >= 2, `${pings} pings while the window waited`);
  await xdotool('key', ...PIN, 'Return');
  assert.ok((await session.nextReply()).stringValue);
  assert.equal(await aboutStatus(), 'Connecté');

  // The backend goes away and refuses to come back while the window waits.
  assert.equal((await session.ask('CPS_CLOSE')).booleanValue, true);
  session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
  await agent.printed(/(_putLock.*?){2}/s);
  await windowOf(PROMPT);
  site.backend.acceptsHandshake = () => false;
  session.socket.terminate();
  const lost = performance.now();
  while ((await visible()).includes(`Geometry: ${PROMPT}\n`)) {
    assert.ok(performance.now() - lost < 3000, 'the window still waits 3 s after the loss');
    await sleep(50);
  }
  const closed = performance.now() - lost;
  assert.equal(await aboutStatus(), 'Déconnecté');
  const read = performance.now() - lost;
  console.log(`# window closed ${Math.round(closed)} ms and about box read ${Math.round(read)} ms after the loss`);
  assert.ok(read < 3000, `the about box was read ${Math.round(read)} ms after the loss`);
  await agent.printed(/transport Error :.*status code: 401/);
  assert.deepEqual(session.replies.items, []);

  // Back: the given-up command is neither run again nor answered, and asks nothing more.
  site.backend.acceptsHandshake = () => true;
  const again = await site.backend.sessions.take();
  assert.equal((await again.ask('CPS_IS_LOGGED')).booleanValue, false);
  assert.deepEqual(again.replies.items, []);
  assert.doesNotMatch(await visible(), new RegExp(`Geometry: ${PROMPT}\n`));
});

scenario('a missing CPS module is shown to the user before the start ends', async (site) => {
  const { env, windowOf } = await openDesktop(site);
  const agent = site.start({ ...WINDOWS, 'cps.module.path': '/missing.so' }, { env });
  await agent.printed(/The agent cannot start/);
  await windowOf(PROMPT);
  agent.stop();
  assert.equal(await site.endOf(agent), 1);
});

scenario('an agent started before the notification area gets its icon once the area appears', async (site) => {
  const desktop = await openDesktop(site, { tray: false });
  const { agent } = await site.connect(WINDOWS, { env: desktop.env });
  await agent.printed(/No notification area: running without a tray icon/);
  await sleep(3000);
  await desktop.startTray();
  const started = Date.now();
  await desktop.windowOf(TRAY_ICON);
  assert.ok(Date.now() - started < 5000, `the icon came after ${Date.now() - started} ms`);
  await agent.printed(/Notification area found: tray icon added/);
  assert.equal(agent.output.match(/Notification area found/g).length, 1);
});

scenario('the about and update boxes come above a prompt that waits, under a window manager', async (site) => {
  const desktop = await openDesktop(site, { windowManager: true });
  const { agent, session } = await site.connect(WINDOWS, { env: desktop.env });
  const trayIcon = await desktop.windowOf(TRAY_ICON);
  session.write(session.frame({ command: 'CPS_CERTIFICATE', alias: 'SIGNATURE' }));
  await agent.printed(/_putLock/);
  await desktop.windowOf(PROMPT);

  const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  for (const [item, title, shown] of [[1, 'Orvala-Santé', /Port local/], [2, 'Orvala-Santé', /Version à jour/]]) {
    const keys = [...Array(item).fill('Down'), 'Return'];
    await desktop.xdotool('mousemove', '--window', trayIcon, 8, 8, 'mousedown', 3, 'sleep', 0.5, 'key', ...keys, 'mouseup', 3);
    const { id, box, prompt, boxAbove } = await placesOf(desktop, title);
    assert.ok(boxAbove || !overlap(box, prompt), `${shown}: ${JSON.stringify({ box, prompt, boxAbove })}`);
    await desktop.xdotool('windowactivate', '--sync', id, 'key', 'Return');
    await sleep(500);
  }

  // The prompt still takes the PIN of the user who comes to it.
  await desktop.xdotool('windowactivate', '--sync', await desktop.windowOf(PROMPT));
  await sleep(800);
  await desktop.xdotool('key', ...PIN, 'Return');
  assert.ok((await session.nextReply()).stringValue);
});
