import assert from 'node:assert/strict';
import { verify, X509Certificate } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { DOCUMENT, PIN, TOUR } from '../../simulators/backend/commands.js';
import { AgentProcess, SOURCES } from '../../simulators/backend/Workstation.js';
import { filledMembers, scenario } from './harness.js';

const MEMBERS = ['agentSessionId', 'cardReaderInfos', 'cpsCardInfo', 'vitaleInfo', 'vitaleInformationsApi', 'booleanValue',
  'stringValue', 'byteArrayValue', 'error'];

scenario('answers the 16 commands from the simulated cards', async ({ workstation, connect }) => {
  const { session } = await connect();
  const results = {};
  for (const [command, members] of TOUR) {
    session.write(session.frame({ command, ...members }));
    const { headers, body } = await session.replies.take();
    const reply = JSON.parse(body);
    assert.equal(headers.destination, `/messages/${command.split('_')[0].toLowerCase()}/${session.id}`);
    assert.deepEqual(Object.keys(reply), MEMBERS);
    assert.equal(reply.agentSessionId, session.id);
    assert.equal(filledMembers(reply).length, 1, body);
    results[command] = reply[filledMembers(reply)[0]];
  }
  assert.equal(Object.keys(results).length, 16);

  for (const command of ['CPS_IS_AVAILABLE', 'CPS_LOGIN', 'CPS_IS_LOGGED', 'CPS_CLOSE', 'VITALE_LOGIN', 'VITALE_CLOSE']) {
    assert.equal(results[command], true, command);
  }
  assert.deepEqual(results.CPS_READERS, [{ id: 0, name: 'Lecteur CPS 1', cardPresent: true }]);
  assert.equal(results.CPS_READ.namePs.nomPatronymique, 'MARTIN');
  assert.equal(results.CPS_READ.selectedActivity, -1);
  const { publicKey } = new X509Certificate(Buffer.from(results.CPS_CERTIFICATE, 'base64'));
  assert.ok(verify('sha256', DOCUMENT, publicKey, Buffer.from(results.CPS_SIGN, 'base64')));
  assert.equal(results.CPS_SIGN_PDF.message, 'Erreur de la signature du fichier PDF.');
  assert.deepEqual(Object.keys(results.CPS_SIGN_PDF.stack[0]),
    ['className', 'methodName', 'fileName', 'lineNumber', 'nativeMethod', 'classLoaderName', 'moduleName', 'moduleVersion']);

  assert.equal(results.VITALE_INFORMATIONS_API.runningInfos.OS, 'Linux');
  assert.deepEqual(results.VITALE_READERS.cardReaders.map((reader) => reader.readerType).sort(), ['TYPE_CPS', 'TYPE_VITALE']);
  for (const command of ['VITALE_READ', 'VITALE_READ_WITHOUT_CPS', 'VITALE_READ_DONNEES_IDENTIFICATIONS']) {
    assert.equal(results[command].status, 'OK', command);
    assert.equal(results[command].cardCps !== null, command === 'VITALE_READ', command);
    assert.match(JSON.stringify(results[command].cardVitale.data.listeBenef), /[ÉÈéè]/, command);
  }

  const patient = results.VITALE_READ.cardVitale.data.listeBenef[0].ident;
  for (const personal of ['MARTIN', patient.nir, patient.nomUsuel]) {
    assert.ok(personal && !workstation.read('dizirizadev.log').includes(personal), `${personal} is in the debug log`);
  }
});

scenario('readers with accented names keep them from the reader library to its settings file', async ({ workstation, connect }) => {
  // The reader library and its settings file have one code page.
  const settings = workstation.path('santesocial/api_lec/api_lec.ini');
  const inFile = (lines) => Buffer.from(`; Réglages du poste\r\n${lines.join('\r\n')}\r\n`, 'latin1');
  fs.writeFileSync(settings, inFile(['Mode=FLIP_FLOP', 'Ressource_Vitale=', 'Ressource_CPS=']));
  const names = ['Lecteur intégré', 'Lecteur n°2 à côté'];
  workstation.describeReaders({ readers: [{ name: names[0], card: 'vitale' }, { name: names[1], card: 'cps' }] });

  const { session } = await connect();
  const { status, cardReaders } = (await session.ask('VITALE_READERS')).vitaleInfo;
  assert.deepEqual([status, ...cardReaders.map((reader) => reader.name)], ['OK', ...names]);
  assert.deepEqual(fs.readFileSync(settings),
    inFile(['Mode=CPS_EN_LIGNE', `Ressource_Vitale=${names[0]}`, `Ressource_CPS=${names[1]}`]));

  await session.ask('VITALE_LOGIN', { pin: PIN });
  for (const command of ['VITALE_READ', 'VITALE_READ_WITHOUT_CPS']) {
    assert.equal((await session.ask(command)).vitaleInfo.status, 'OK', command);
  }
});

scenario('without dialogs, a card that needs its PIN fails the command', async ({ connect }) => {
  const { session } = await connect();
  assert.equal((await session.ask('CPS_READ')).error.message, 'No pin provided');
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.error.message, 'Code pin non renseigné');
  await session.ask('VITALE_LOGIN', { pin: '' });
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.error.message, 'Code pin non renseigné');
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
});

scenario('without dialogs, a PIN that no card holds never reaches one', async ({ connect }) => {
  const { session } = await connect();
  // Three wrong PINs presented would lock the card.
  for (const pin of [`&é"'`, '12', '12345678901234567890']) {
    assert.equal((await session.ask('CPS_LOGIN', { pin })).error?.message, 'Erreur de saisie du code PIN', pin);
  }
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);

  assert.equal((await session.ask('VITALE_LOGIN', { pin: PIN })).booleanValue, true);
  for (const pin of ['abcd', `&é"'`, '12 4']) {
    assert.equal((await session.ask('VITALE_LOGIN', { pin })).error?.message, 'Le code pin ne contient que des chiffres.', pin);
  }
  // The PIN given before stays.
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK');
});

scenario('without dialogs, CPS_LOGIN holds to the PIN lengths that the card gives', async ({ workstation, connect }) => {
  const calls = workstation.path('calls.jsonl');
  workstation.describeCps({ readers: [{ card: { pin: '246813', pinLengths: [6, 8] } }], log: calls });
  const { session } = await connect();
  // Within the Vitale side's 4 to 16 digits, but not the card's 6 to 8.
  for (const pin of ['2468', '24681', '246813579', '2468135791357913']) {
    assert.equal((await session.ask('CPS_LOGIN', { pin })).error?.message, 'Erreur de saisie du code PIN', pin);
  }
  assert.equal((await session.ask('CPS_LOGIN', { pin: '24681357' })).error?.message, 'Erreur de saisie du code PIN');
  assert.equal((await session.ask('CPS_LOGIN', { pin: '246813' })).booleanValue, true);
  const logins = fs.readFileSync(calls, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
    .filter(({ call }) => call === 'C_Login').map(({ pinLength, result }) => `${pinLength} ${result}`);
  assert.deepEqual(logins, ['8 CKR_PIN_INCORRECT', '6 CKR_OK']);
});

scenario('without dialogs, the Vitale PIN given once serves across closes and lost links', async ({ backend, connect }) => {
  const { session } = await connect();
  assert.equal((await session.ask('VITALE_LOGIN', { pin: PIN })).booleanValue, true);
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK');
  assert.equal((await session.ask('VITALE_CLOSE')).booleanValue, true);
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK', 'after a close');
  session.socket.terminate();
  const again = await backend.sessions.take();
  assert.equal((await again.ask('VITALE_READ')).vitaleInfo.status, 'OK', 'after a lost link');
});

scenario('the demo shows every command and stops cleanly', async ({ atEnd }) => {
  const demo = new AgentProcess(process.execPath, [path.join(SOURCES, 'simulators/backend/demo.js'), '-Dserver.port=0'],
    { env: { ...process.env, DISPLAY: '', ORVALA_DEMO_PORT: '0' } });
  atEnd(() => demo.stop());
  await demo.printed(/The agent runs on/);
  assert.equal(demo.output.match(/^<<< /gm).length, 16);
  assert.equal(await demo.stop(), 0);
});
