import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { CPS_MODULE, READER_LIBRARY, SOURCES, Workstation } from '../../simulators/backend/Workstation.js';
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

scenario('the providers follow the settings', async ({ start }) => {
  for (const [value, provider] of [['none', 'NoDialogProvider'], ['text', 'DialogProviderConsole'], ['None', 'DialogProviderPopup']]) {
    const agent = start({ 'orvala-zuzer.vitale.dialogProvider': value });
    await agent.printed(new RegExp(`VitaleFacade created with ${provider}\\.`));
    assert.equal(await agent.stop(), 0);
  }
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
