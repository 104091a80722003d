import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { CPS_MODULE, READER_LIBRARY, SOURCES, Workstation } from '../../simulators/backend/Workstation.js';
import { PIN } from '../../simulators/backend/commands.js';
import { assertAnswers, scenario } from './harness.js';

const SESSION_ID = '11111111-2222-4333-8444-555555555555';

scenario('an installed agent opened by a link', async ({ workstation, connect }) => {
  fs.copyFileSync(path.join(SOURCES, 'packaging/application.yml'), workstation.path('application.yml'));
  const link = `orx://open?orvala-zuzer.agent.sessionId=${SESSION_ID}&orx.url=ws://localhost:1`;
  const { agent, session } = await connect({}, { args: [link], cwd: workstation.home });
  await agent.localPort();

  assert.equal(session.id, SESSION_ID);
  assert.ok(agent.output.startsWith(`launch with URL ${link}\n`));
  assert.ok(agent.output.includes(`\nconfig.location :${workstation.path('application.yml')}\n`));
  for (const file of [CPS_MODULE, READER_LIBRARY, 'santesocial/api_lec/api_lec.ini', 'log/dizirizadev.log']) {
    assert.ok(workstation.read('application.yml').includes(`: ${workstation.path(file)}\n`), file);
  }

  assert.equal(await agent.stop(), 0);
  assert.match(workstation.read('log/dizirizadev.log'), /Orvala-santé - shutdown\n.*\[main] INFO  \S+ - Force Halt\n$/s);
});

scenario('a new instance ends the old one, takes its port, and spares other installations', async (site) => {
  const elsewhere = new Workstation();
  const other = elsewhere.startAgent({ properties: { 'orx.url': site.backend.url, 'server.port': 0 }, env: { DISPLAY: '' } });
  site.atEnd(() => other.stop().then(() => elsewhere.remove()));
  const otherSession = await site.backend.sessions.take();

  const first = await site.connect();
  const port = await first.agent.localPort();
  const second = await site.connect({ 'server.port': port });

  assert.equal(await site.endOf(first.agent), 'SIGKILL');
  assert.equal(await second.agent.localPort(), port);
  await assertAnswers(otherSession);
});

/** Two starts in a row of an installed agent, each answering; gives the settings file after each. */
async function twoStarts({ workstation, connect }, properties) {
  fs.copyFileSync(path.join(SOURCES, 'packaging/application.yml'), workstation.path('application.yml'));
  const files = [];
  for (let start = 0; start < 2; ++start) {
    const { agent, session } = await connect(properties, { cwd: workstation.home });
    await assertAnswers(session);
    assert.equal((await session.ask('VITALE_INFORMATIONS_API')).vitaleInformationsApi.runningInfos.Librairie,
      properties['vitale.libFilePath'] ?? workstation.path(READER_LIBRARY));
    assert.equal(await agent.stop(), 0);
    files.push(workstation.read('application.yml'));
  }
  return files;
}

const PLACEHOLDERS = ['${cps.module.path:}', '${vitale.libFilePath:}', '${vitale.iniFilePath:}'];

scenario('middleware in the system\'s place is found at every start', async (site) => {
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'orvala-system-'));
  site.atEnd(() => fs.rmSync(elsewhere, { recursive: true, force: true }));
  fs.renameSync(site.workstation.path('santesocial'), path.join(elsewhere, 'santesocial'));
  const files = await twoStarts(site, {
    'cps.module.path': path.join(elsewhere, CPS_MODULE),
    'vitale.libFilePath': path.join(elsewhere, READER_LIBRARY),
    'vitale.iniFilePath': path.join(elsewhere, 'santesocial/api_lec/api_lec.ini'),
  });

  for (const file of files) {
    for (const placeholder of PLACEHOLDERS) assert.ok(file.includes(`: ${placeholder}\n`), placeholder);
    assert.ok(file.includes(`: ${site.workstation.path('log/dizirizadev.log')}\n`));
  }
  assert.match(site.workstation.read('log/dizirizadev.log'),
    /INFO : \$\{cps\.module\.path:\} is kept: \S+libcps3_pkcs11_lux\.so does not exist/);
});

scenario('middleware in the installation folder is written into the settings at the first start', async (site) => {
  // What a crash during a rewrite leaves, and what is no rewrite's.
  const leftovers = ['application.yml.Ab12Cd', 'santesocial/api_lec/api_lec.ini.x9Y8z7'];
  const others = ['application.yml.bak', 'santesocial/api_lec/api_lec.ini.1234'];
  for (const name of [...leftovers, ...others]) {
    fs.writeFileSync(site.workstation.path(name), 'half');
    fs.utimesSync(site.workstation.path(name), new Date(Date.now() - 60_000), new Date(Date.now() - 60_000));
  }

  const files = await twoStarts(site, {});
  for (const file of [CPS_MODULE, READER_LIBRARY, 'santesocial/api_lec/api_lec.ini']) {
    assert.ok(files[0].includes(`: ${site.workstation.path(file)}\n`), file);
  }
  assert.equal(files[1], files[0]);
  for (const name of leftovers) assert.ok(!fs.existsSync(site.workstation.path(name)), name);
  for (const name of others) assert.ok(fs.existsSync(site.workstation.path(name)), name);
});

scenario('the providers follow the settings', async ({ start }) => {
  // The windows, chosen by any other value, need a display: see desktop.test.js.
  for (const [value, provider] of [['none', 'NoDialogProvider'], ['text', 'DialogProviderConsole'], ['None', 'NoDialogProvider']]) {
    const agent = start({ 'orvala-zuzer.vitale.dialogProvider': value });
    await agent.printed(new RegExp(`VitaleFacade created with ${provider}\\.`));
    assert.equal(await agent.stop(), 0);
  }
});

scenario('without a display the windows give way to the silent providers', async ({ connect }) => {
  const windows = { 'orvala-zuzer.cps.pinProvider': undefined, 'orvala-zuzer.vitale.dialogProvider': undefined };
  const { agent, session } = await connect(windows, { env: { DISPLAY: '', WAYLAND_DISPLAY: '', QT_QPA_PLATFORM: undefined } });
  await agent.printed(/VitaleFacade created with NoDialogProvider\./);
  assert.equal(agent.output.match(/No display \(offscreen platform\): the windows are replaced/g).length, 1);
  assert.doesNotMatch(agent.output, /wayland/i);

  assert.equal((await session.ask('CPS_READ')).error.message, 'No pin provided');
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
  assert.equal((await session.ask('CPS_READ')).cpsCardInfo.namePs.nomPatronymique, 'MARTIN');
  assert.equal((await session.ask('VITALE_LOGIN', { pin: PIN })).booleanValue, true);
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK');
});

scenario('a Wayland display is tried, and one that cannot be opened gives way to the silent providers', async ({ connect }) => {
  const windows = { 'orvala-zuzer.cps.pinProvider': undefined, 'orvala-zuzer.vitale.dialogProvider': undefined };
  // No compositor listens there; this machine may not even have Qt's Wayland plugin.
  const env = { DISPLAY: '', WAYLAND_DISPLAY: 'wayland-orvala-none', QT_QPA_PLATFORM: undefined };
  const { agent, session } = await connect(windows, { env });
  await agent.printed(/VitaleFacade created with NoDialogProvider\./);
  assert.match(agent.output, /wayland/i);
  assert.equal(agent.output.match(/No display \(offscreen platform\): the windows are replaced/g).length, 1);
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
});

scenario('a link whose start cannot succeed leaves the running agent alone', async ({ connect, start, endOf }) => {
  const running = await connect();
  for (const [pair, key] of [
    ['orvala-zuzer.agent.scheduleDelay=soon', 'scheduleDelay'],
    ['server.port=x', 'server.port'],
    ['orvala-zuzer.cps.pinProvider.systray=maybe', 'systray'],
  ]) {
    const agent = start({}, { args: [`orx://open?${pair}`] });
    assert.equal(await endOf(agent), 1, pair);
    assert.match(agent.output, new RegExp(`Invalid setting \\S*${key.replace('.', '\\.')}`));
    assert.doesNotMatch(agent.output, /PID actuel/);
  }
  await assertAnswers(running.session);

  // Out of range is no reason to fail: the default, with a warning.
  const link = `orx://open?orvala-zuzer.agent.scheduleDelay=2147483647&orvala-zuzer.agent.sessionId=${SESSION_ID}`;
  const next = await connect({}, { args: [link] });
  assert.equal(next.session.id, SESSION_ID);
  assert.match(next.agent.output, /orvala-zuzer\.agent\.scheduleDelay is 2147483647, outside 1 to 300: 20 is used instead/);
  assert.equal(await endOf(running.agent), 'SIGKILL');
  await assertAnswers(next.session);
});

scenario('a start that cannot succeed says why and opens no link', async ({ backend, workstation, start, endOf, atEnd }) => {
  const squatter = net.createServer().listen(0, '127.0.0.1');
  await once(squatter, 'listening');
  atEnd(() => squatter.close());
  workstation.write('broken.yml', 'a: 1\nb: c: d\n');
  backend.acceptsHandshake = () => assert.fail('the agent connected');

  for (const [properties, message] of [
    [{ 'config.location': workstation.path('broken.yml') }, /broken\.yml is not a valid YAML settings file: line 2/],
    [{ 'cps.module.path': '/missing.so' }, /The CPS module \/missing\.so cannot be loaded/],
    [{ 'cps.module.path': '/missing.so', 'orvala-zuzer.cps.pinProvider': 'swing' }, /The CPS module/],
    [{ 'vitale.libFilePath': '/missing.so' }, /Closing cpsFacade.*Librairie api_lec introuvable - \/missing\.so/s],
    [{ 'orvala-zuzer.agent.scheduleDelay': 'soon' }, /scheduleDelay \(process property\): expected a whole number/],
    [{ 'orx.url': 'http://localhost' }, /baseUrl \(the built-in application\.yml\): expected a ws:/],
    [{ 'http.proxyHost': 'localhost' }, /http\.proxyPort \(not set\)/],
    [{ 'server.port': squatter.address().port }, /Closing vitaleFacade.*Cannot listen on port/s],
  ]) {
    fs.rmSync(workstation.path('dizirizadev.log'), { force: true });
    const agent = start(properties);
    assert.equal(await endOf(agent), 1, message);
    assert.match(agent.output, message);
    assert.match(workstation.read('dizirizadev.log'), message);
  }
});

scenario('a log file that cannot be written does not stop the agent', async ({ workstation, connect }) => {
  const { agent, session } = await connect({ 'logging.file.name': workstation.path('orvala-zuzer/agent.log') });
  await agent.printed(/Cannot write the log file .*agent\.log \(logging\.file\.name\)/);
  await assertAnswers(session);
});

scenario('a FIFO where the log file belongs is refused at once, and the agent goes on', async ({ workstation, connect }) => {
  // Nobody reads it: an open that waited for a reader would hold the start for ever.
  execFileSync('mkfifo', [workstation.path('agent.log')]);
  const { agent, session } = await connect({ 'logging.file.name': workstation.path('agent.log') });
  await agent.printed(/Cannot write the log file .*agent\.log \(logging\.file\.name\): .*agent\.log is not a file: it is a FIFO\n/);
  await assertAnswers(session);
});

scenario('the local endpoint gives the session id to this machine only, link up or down', async ({ backend, connect }) => {
  const { agent, session } = await connect();
  const port = await agent.localPort();
  const ask = (resource, method = 'GET', host = '127.0.0.1') => fetch(`http://${host}:${port}${resource}`, { method });

  assert.equal(await (await ask('/orx-agent/sessionId')).text(), session.id);
  assert.equal((await ask('/orx-agent/sessionId', 'POST')).status, 404);
  assert.equal((await ask('/')).status, 404);
  // A server bound to every address would answer on this one too.
  await assert.rejects(ask('/orx-agent/sessionId', 'GET', '127.0.0.2'));

  await backend.stop();
  await agent.printed(/Tentative de reconnexion/);
  assert.equal(await (await ask('/orx-agent/sessionId')).text(), session.id);
});
