import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { CPS_MODULE, READER_LIBRARY, SOURCES } from '../../simulators/backend/Workstation.js';
import { scenario } from '../e2e/harness.js';
import { PIN, report, within } from './harness.js';

const BUILD = process.env.ORVALA_BUILD ?? path.join(SOURCES, 'build/dev');
const HANGING_MODULE = path.join(BUILD, 'lib/libcps_hanging_finalize.so');
const INI = 'santesocial/api_lec/api_lec.ini';

const fifo = (file) => execFileSync('mkfifo', [file]);
/** An interrupted copy or update: the first 20,000 bytes of the library in its place. */
const cutShort = (workstation, name, library) => {
  const whole = fs.readFileSync(path.join(BUILD, 'lib', library));
  fs.rmSync(workstation.path(name));
  fs.writeFileSync(workstation.path(name), whole.subarray(0, 20_000));
};

// Opened as a file, a FIFO waits for a writer for ever and /dev/zero reads without end; mapped by the loader, a
// library cut short kills the process with SIGBUS once its missing pages are touched.
const REFUSED_FILES = [
  { what: 'a FIFO as application.yml', plant: (w) => fifo(w.path('application.yml')),
    refusal: /The agent cannot start: .*application\.yml is not a file: it is a FIFO/ },
  { what: '/dev/zero as application.yml', plant: (w) => fs.symlinkSync('/dev/zero', w.path('application.yml')),
    refusal: /The agent cannot start: .*application\.yml is not a file: it is a device/ },
  { what: 'a folder as application.yml', plant: (w) => fs.mkdirSync(w.path('application.yml')),
    refusal: /The agent cannot start: .*application\.yml is not a file: it is a folder/ },
  { what: 'a comment-only application.yml of 100 MB',
    plant: (w) => fs.writeFileSync(w.path('application.yml'), `${'#'.repeat(99)}\n`.repeat(1_000_000)),
    refusal: /The agent cannot start: .*application\.yml is larger than 1 MiB, more than such a file ever holds/ },
  { what: 'a FIFO as the reader library', plant: (w) => fifo(w.path('lib.so')),
    properties: (w) => ({ 'orvala-zuzer.vitale.libFilePath': w.path('lib.so') }),
    refusal: /lib\.so is not a file: it is a FIFO(.|\n)*The agent cannot start: .*Librairie api_lec introuvable/ },
  { what: 'a FIFO as the CPS module', plant: (w) => fifo(w.path('cps.so')),
    properties: (w) => ({ 'orvala-zuzer.cps.module.path': w.path('cps.so') }),
    refusal: /cps\.so is not a file: it is a FIFO/ },
  { what: '/dev/zero as api_lec.ini', plant: (w) => fs.rmSync(w.path(INI)) || fs.symlinkSync('/dev/zero', w.path(INI)),
    refusal: /The agent cannot start: .*api_lec\.ini is not a file: it is a device/ },
  { what: 'a CPS module cut short', plant: (w) => cutShort(w, CPS_MODULE, 'libcps_simulator.so'),
    refusal: /Erreur lors du chargement du module .*libcps3_pkcs11_lux\.so\.; caused by: .*libcps3_pkcs11_lux\.so is cut short: it holds 20000 bytes, and its headers say it holds \d+\n/ },
  { what: 'a reader library cut short', plant: (w) => cutShort(w, READER_LIBRARY, 'libreader_simulator.so'),
    refusal: /libapileclux64\.so is cut short: it holds 20000 bytes, and its headers say it holds \d+\n(.|\n)*The agent cannot start: .*Librairie api_lec introuvable/ },
];

for (const { what, plant, properties, refusal } of REFUSED_FILES) {
  scenario(`${what} is refused at once, and the start ends`, async ({ workstation, start, endOf }) => {
    plant(workstation);
    const began = Date.now();
    const agent = start(properties?.(workstation) ?? {});
    assert.equal(await within(endOf(agent), 30_000, 'the start hangs'), 1);
    report(`${what}: refused in ms`, Date.now() - began);
    assert.match(agent.output + workstation.read('dizirizadev.log'), refusal);
    assert.doesNotMatch(agent.output, /bad_alloc/);
  });
}

scenario('an api_lec.ini past the bound is refused at the listing and kept whole', async ({ workstation, connect }) => {
  const lines = 'Mode=CPS_EN_LIGNE\r\nRessource_Vitale=\r\nRessource_CPS=\r\n';
  const before = `${lines}${`;${'x'.repeat(99)}\r\n`.repeat(20_000)}`;
  fs.writeFileSync(workstation.path(INI), before);
  const { session } = await connect();
  const { status, error } = (await session.ask('VITALE_READERS')).vitaleInfo;
  assert.equal(status, 'KO');
  assert.match(error.message, /Impossible de mettre à jour le mode dans .*api_lec\.ini/);
  assert.match(workstation.read('dizirizadev.log'), /api_lec\.ini is larger than 1 MiB/);
  // The code apart from the message, and the message once.
  const [line] = workstation.read('dizirizadev.log').match(/^.* ERROR .*Impossible de mettre à jour le mode dans .*$/m);
  assert.match(line, / - \[10\] Impossible de mettre à jour le mode dans .*api_lec\.ini; caused by: .*api_lec\.ini is larger than 1 MiB/);
  assert.equal(line.split('Impossible de mettre à jour').length, 2);
  assert.equal(fs.readFileSync(workstation.path(INI), 'latin1'), before);
});

scenario('a reader named after a key of api_lec.ini gets its own line, and one that cannot stand on a line is refused', async ({ workstation, connect }) => {
  const settings = workstation.path(INI);
  fs.writeFileSync(settings, Buffer.from('; Réglages\r\nMode=FLIP_FLOP\r\nRessource_Vitale=\r\nRessource_CPS=\r\n', 'latin1'));
  const readers = (vitale) => workstation.describeReaders({
    cps: { pin: PIN }, readers: [{ name: vitale, card: 'vitale' }, { name: 'Lecteur CPS', card: 'cps' }],
  });
  readers('Lecteur Ressource_CPS=x');
  const { session } = await connect();
  assert.equal((await session.ask('VITALE_READERS')).vitaleInfo.status, 'OK');
  assert.equal(fs.readFileSync(settings, 'latin1'),
    '; Réglages\r\nMode=CPS_EN_LIGNE\r\nRessource_Vitale=Lecteur Ressource_CPS=x\r\nRessource_CPS=Lecteur CPS\r\n');
  await session.ask('VITALE_LOGIN', { pin: PIN });
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK');

  const kept = fs.readFileSync(settings);
  readers('Lecteur\r\nRessource_CPS=y');
  const { status, error } = (await session.ask('VITALE_READERS')).vitaleInfo;
  assert.equal(status, 'KO');
  const refusal = 'Le nom du lecteur « Lecteur\\r\\nRessource_CPS=y » contient un saut de ligne ou un caractère de '
    + 'contrôle : il ne peut pas être écrit dans api_lec.ini';
  assert.equal(error.message, refusal);
  assert.deepEqual(fs.readFileSync(settings), kept);
  assert.ok(workstation.read('dizirizadev.log').includes(` - [10] ${refusal}\n`));
});

for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  scenario(`${signal} ends a start that a card module holds`, async ({ workstation, start, endOf }) => {
    const agent = start({ 'cps.module.path': HANGING_MODULE }, { env: { ORVALA_HANG_AT_INITIALIZE: '1' } });
    const inModule = async () => { while (!/Path init = /.test(agent.output)) await sleep(20); };
    await within(inModule(), 20_000, 'the start never reached the module');
    await sleep(300);
    const asked = Date.now();
    agent.child.kill(signal);
    assert.equal(await within(endOf(agent), 10_000, `${signal} was not heard`), 0);
    report(`${signal} during the start: ended in ms`, Date.now() - asked);
    assert.match(workstation.read('dizirizadev.log'), /Asked to end during the start: the agent ends\n$/);
  });
}
