import assert from 'node:assert/strict';
import { verify, X509Certificate } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { DOCUMENT, SIGN } from '../../simulators/backend/commands.js';
import { BUILD } from '../../simulators/backend/Workstation.js';
import { filledMembers } from '../e2e/harness.js';
import { faultScenario, OTHER_PIN, PIN, report, WRONG_PIN } from './harness.js';

const OTHER_CARD = { id: '2900000002', name: 'DURAND', pin: PIN };
const REMOVED = 'La carte CPS en cours d\'utilisation a été retirée de son lecteur.';
const CHANGED = 'Une autre carte a pris la place de la carte CPS en cours d\'utilisation.';

async function assertSigns(session, holder) {
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
  assert.equal((await session.ask('CPS_READ')).cpsCardInfo?.namePs.nomPatronymique, holder);
  const { stringValue } = await session.ask('CPS_CERTIFICATE', { alias: 'SIGNATURE' });
  const { byteArrayValue } = await session.ask('CPS_SIGN', SIGN);
  const { publicKey } = new X509Certificate(Buffer.from(stringValue, 'base64'));
  assert.ok(verify('sha256', DOCUMENT, publicKey, Buffer.from(byteArrayValue, 'base64')));
}

faultScenario('the CPS card leaves in the middle of an operation', 'trace', async ({ session, describeCps }) => {
  await session.ask('CPS_LOGIN', { pin: PIN, readerId: 0 });

  for (const [command, members, fault, whenPulled, whenSwapped] of [
    // The card is logged in with this PIN, so the login asks it for no C_Login.
    ['CPS_LOGIN', { pin: PIN }, { call: 'C_OpenSession' }, 'Pas de carte disponible.', 'Pas de carte disponible.'],
    ['CPS_READ', {}, { call: 'C_FindObjects', nth: 3 }, REMOVED, CHANGED],
    ['CPS_READ', {}, { call: 'C_FindObjects', nth: 8 }, REMOVED, CHANGED], // The second activity.
    ['CPS_SIGN', SIGN, { call: 'C_Sign' }, REMOVED, CHANGED],
  ]) {
    for (const [card, message] of [[null, whenPulled], [OTHER_CARD, whenSwapped]]) {
      describeCps([{ ...fault, card }]);
      const reply = await session.ask(command, members);
      assert.deepEqual(filledMembers(reply), ['error'], command);
      assert.equal(reply.error.message, message, command);
      assert.equal((await session.ask('CPS_IS_AVAILABLE')).booleanValue, card !== null);
      assert.equal((await session.ask('CPS_IS_LOGGED')).booleanValue, false);

      if (card) await assertSigns(session, 'DURAND');
      describeCps();
      await assertSigns(session, 'MARTIN');
    }
  }
});

faultScenario('a card command acts on the card accepted last, and a kept PIN goes to no other card', 'trace', async ({ session, workstation }) => {
  const MARTIN = { id: '2900000001', name: 'MARTIN', pin: PIN };
  const DURAND = { id: '2900000002', name: 'DURAND', pin: OTHER_PIN };
  // DURAND's PIN, which his kept PIN would open.
  const PETIT = { id: '2900000003', name: 'PETIT', pin: OTHER_PIN };
  const calls = workstation.path('calls.jsonl');
  const describe = (cards, faults = []) => {
    fs.rmSync(calls, { force: true });
    workstation.describeCps({ readers: cards.map((card) => ({ card, keepsSessions: true })), faults, log: calls });
  };
  const logins = () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8') : '').split('\n').filter(Boolean)
    .map((line) => JSON.parse(line)).filter(({ call }) => call === 'C_Login').map(({ card, result }) => `${card} ${result}`);
  const answer = (reply) => reply.booleanValue ?? reply.cpsCardInfo?.namePs.nomPatronymique ?? reply.error?.message;

  // Whose card signs is told by the certificates, each read from a login of its own.
  const certificates = {};
  for (const card of [MARTIN, DURAND, PETIT]) {
    describe([card]);
    assert.equal((await session.ask('CPS_LOGIN', { pin: card.pin, readerId: 0 })).booleanValue, true);
    const { stringValue } = await session.ask('CPS_CERTIFICATE', { alias: 'SIGNATURE' });
    certificates[card.name] = new X509Certificate(Buffer.from(stringValue, 'base64'));
  }
  const signer = async () => {
    const { byteArrayValue, error } = await session.ask('CPS_SIGN', SIGN);
    if (!byteArrayValue) return error?.message;
    const signature = Buffer.from(byteArrayValue, 'base64');
    return Object.keys(certificates).find((name) => verify('sha256', DOCUMENT, certificates[name].publicKey, signature));
  };

  // MARTIN's login accepted last, then one refused on DURAND's reader; MARTIN pulls his card.
  for (const refused of [{ pin: WRONG_PIN }, {}]) {
    describe([MARTIN, DURAND]);
    await session.ask('CPS_CLOSE');
    assert.equal(answer(await session.ask('CPS_LOGIN', { pin: OTHER_PIN, readerId: 1 })), true);
    assert.equal(answer(await session.ask('CPS_LOGIN', { pin: PIN, readerId: 0 })), true);
    assert.notEqual(answer(await session.ask('CPS_LOGIN', { ...refused, readerId: 1 })), true);
    assert.equal(await signer(), 'MARTIN');
    describe([null, DURAND]);
    const outcomes = [await signer(), answer(await session.ask('CPS_READ')), answer(await session.ask('CPS_IS_LOGGED'))];
    report(`MARTIN's card pulled after a refused login ${refused.pin ? 'with a wrong PIN' : 'without PIN'}`, outcomes.join(' | '));
    assert.deepEqual(outcomes, [REMOVED, REMOVED, false]);
    assert.deepEqual(logins(), []);
  }

  // DURAND logged in on the second reader, whose sessions outlive a swap. His login lapses at C_SignInit, and PETIT's
  // card stands in the reader at the login again: seen before the login, or swapped during the C_Login itself.
  for (const [swapAt, petit, expected] of [
    ['C_GetTokenInfo', PETIT, []],
    ['C_GetTokenInfo', { ...PETIT, pin: WRONG_PIN }, []],
    ['C_Login', PETIT, ['2900000003 CKR_OK']],
    ['C_Login', { ...PETIT, pin: WRONG_PIN }, ['2900000003 CKR_PIN_INCORRECT']],
  ]) {
    describe([MARTIN, DURAND]);
    await session.ask('CPS_CLOSE');
    assert.equal(answer(await session.ask('CPS_LOGIN', { pin: OTHER_PIN, readerId: 1 })), true);
    describe([MARTIN, DURAND], [
      { call: 'C_SignInit', logout: true, reader: 1 },
      { call: swapAt, card: petit, answer: 'CKR_OK', reader: 1 },
    ]);
    const outcomes = [await signer(), answer(await session.ask('CPS_READ')), answer(await session.ask('CPS_IS_LOGGED'))];
    const presented = logins();
    report(`DURAND's login lapsing, PETIT's card (${petit.pin === OTHER_PIN ? 'same' : 'another'} PIN) there at ${swapAt}`,
      `${outcomes.join(' | ')}; C_Login: ${presented.join(', ') || 'none'}`);
    assert.deepEqual(outcomes, [CHANGED, CHANGED, false]);
    assert.deepEqual(presented, expected);
  }
});

faultScenario('a refused PIN costs one try, however many commands follow', 'trace', async ({ session }) => {
  assert.equal((await session.ask('CPS_LOGIN', { pin: WRONG_PIN })).error.message, 'Erreur de saisie du code PIN');
  await session.ask('VITALE_LOGIN', { pin: WRONG_PIN });
  for (let i = 0; i < 4; ++i) {
    assert.ok((await session.ask('CPS_SIGN', SIGN)).error);
    assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'KO');
  }

  await assertSigns(session, 'MARTIN');
  await session.ask('VITALE_LOGIN', { pin: PIN });
  assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK');
});

faultScenario('a wrong PIN is refused while the card is logged in, without costing a try', 'trace', async ({ session }) => {
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
  for (let i = 0; i < 4; ++i) {
    assert.equal((await session.ask('CPS_LOGIN', { pin: WRONG_PIN })).error?.message, 'Erreur de saisie du code PIN');
    assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
  }
  assert.equal((await session.ask('CPS_IS_LOGGED')).booleanValue, true);

  assert.equal((await session.ask('CPS_CLOSE')).booleanValue, true);
  await assertSigns(session, 'MARTIN');
});

faultScenario('a PIN refused on one card leaves the login of the other as it was', 'trace', async ({ session, workstation }) => {
  workstation.describeCps({ readers: [{ card: { pin: PIN } }, { card: { ...OTHER_CARD, pin: OTHER_PIN } }] });
  const login = async (readerId, pin) => {
    const reply = await session.ask('CPS_LOGIN', { pin, readerId });
    return reply.booleanValue ?? reply.error?.message;
  };
  assert.equal(await login(1, OTHER_PIN), true);
  for (const readerId of [1, 0, 1, 1]) {
    assert.equal(await login(readerId, WRONG_PIN), 'Erreur de saisie du code PIN', `reader ${readerId}`);
  }
  assert.equal((await session.ask('CPS_READ')).cpsCardInfo?.namePs.nomPatronymique, 'DURAND');
  assert.equal(await login(0, PIN), true);
  assert.equal((await session.ask('CPS_READ')).cpsCardInfo?.namePs.nomPatronymique, 'MARTIN');
});

faultScenario('the PIN of a Vitale login is never presented to a colleague\'s CPS card', 'trace', async ({ session, workstation, describeReaders }) => {
  const journal = workstation.path('journal');
  const read = async () => {
    const { status, error } = (await session.ask('VITALE_READ')).vitaleInfo;
    return status === 'OK' ? status : `${error.codeErreur.name} ${error.message}`;
  };
  const checks = () => workstation.read('journal').split('\n').filter((line) => line.startsWith('Lec_ControleCPS'));

  // Another name, and the same name with another civility: all that the library tells of a holder.
  for (const colleague of [{ name: 'MARTIN', pin: OTHER_PIN }, { civility: '21', pin: OTHER_PIN }]) {
    for (const closed of [false, true]) {
      describeReaders({ journal });
      await session.ask('VITALE_LOGIN', { pin: PIN });
      assert.equal(await read(), 'OK');
      if (closed) await session.ask('VITALE_CLOSE');

      workstation.write('journal', '');
      describeReaders({ cps: { ...colleague }, journal });
      for (let i = 0; i < 3; ++i) assert.equal(await read(), 'ERR_PINCODE_INACTIF Code pin non renseigné');
      assert.deepEqual(checks(), [], JSON.stringify(colleague));
      // Nor to the holder's own card when it comes back: nothing tells it from a colleague's card of that name.
      describeReaders({ journal });
      assert.equal(await read(), 'ERR_PINCODE_INACTIF Code pin non renseigné');
      assert.deepEqual(checks(), []);

      describeReaders({ cps: { ...colleague }, journal });
      await session.ask('VITALE_LOGIN', { pin: OTHER_PIN });
      assert.equal(await read(), 'OK');
      assert.ok(!checks().includes('Lec_ControleCPS 41'));
    }
  }
});

faultScenario('a Vitale login outside the PIN rule is refused, and the PIN given before stays', 'trace', async ({ session, workstation, describeReaders }) => {
  const journal = workstation.path('journal');
  describeReaders({ journal });
  const lengths = 'Le code pin compte de 4 à 16 chiffres.';
  assert.equal((await session.ask('VITALE_LOGIN', { pin: PIN })).booleanValue, true);
  for (const [members, message] of [
    [{ pin: '123' }, lengths],
    [{ pin: '1'.repeat(17) }, lengths],
    [{ pin: '1'.repeat(1_000_000) }, lengths],
    [{ pin: '12a4' }, 'Le code pin ne contient que des chiffres.'],
    [{ pin: '' }, 'Code pin non renseigné'],
    [{}, 'Code pin non renseigné'],
    [{ pin: null }, 'Code pin non renseigné'],
  ]) {
    const what = JSON.stringify(members).slice(0, 30);
    // A frame of a million digits is spread over messages of the largest size the agent takes.
    const frame = session.frame({ command: 'VITALE_LOGIN', ...members });
    for (let at = 0; at < frame.length; at += 32_768) session.write(frame.subarray(at, at + 32_768), { binary: true });
    const reply = await session.nextReply();
    assert.deepEqual(filledMembers(reply), ['error'], what);
    assert.equal(reply.error.message, message, what);

    // The card wants its PIN again after a close: the one given before.
    assert.equal((await session.ask('VITALE_CLOSE')).booleanValue, true);
    assert.equal((await session.ask('VITALE_READ')).vitaleInfo.status, 'OK', what);
  }
  const checks = workstation.read('journal').split('\n').filter((line) => line.startsWith('Lec_ControleCPS'));
  assert.deepEqual(new Set(checks), new Set(['Lec_ControleCPS 0']));
});

faultScenario('the Vitale card leaves while a beneficiary is chosen', 'trace', async ({ session, describeReaders }) => {
  const read = async () => (await session.ask('VITALE_READ_WITHOUT_CPS', { selectBeneficiaire: true })).vitaleInfo;
  const pulled = { readers: [{ name: 'Lecteur Vitale simule' }, { name: 'Lecteur CPS simule', card: 'cps' }] };

  for (const set of [pulled, { vitale: { serial: '9900000002' } }]) {
    describeReaders({ changes: [{ after: 'Lec_LectureVitale', set }] });
    const { status, error, cardVitale } = await read();
    assert.deepEqual([status, error.codeErreur.name, cardVitale], ['KO', 'ERR_CARTE_NON_CONCORDANTE', null]);

    describeReaders();
    assert.equal((await read()).status, 'OK');
  }
});

faultScenario('each entry point of the reader library answers an error, then a warning', 'trace', async ({ session, describeReaders }) => {
  const ERROR = 18;
  const WARNING = 104;
  const FAILS = 'KO ERR_LOGICIEL';
  const WARNS = 'OK WAR_DONNEES_ADM';

  /** From closed sessions to closed sessions, so that every entry point is called. */
  async function outcomeOf(command) {
    await session.ask('VITALE_LOGIN', { pin: PIN });
    const { vitaleInfo, error } = await session.ask(command);
    assert.equal((await session.ask('VITALE_CLOSE')).booleanValue, true);
    if (!vitaleInfo) return error ? 'error' : 'OK';
    return `${vitaleInfo.status} ${vitaleInfo.error?.codeErreur.name ?? vitaleInfo.codeWarnings[0]?.name ?? ''}`.trim();
  }

  const oneReader = { readers: [{ name: 'Lecteur', card: 'vitale' }] };
  for (const [entryPoint, onError, onWarning, command = 'VITALE_READ'] of [
    ['Lec_ListeLecteurs', FAILS, 'KO WAR_DONNEES_ADM'],
    ['Lec_InitLecteurs', FAILS, WARNS],
    ['Lec_OuvertureSessionCPS', FAILS, WARNS],
    ['Lec_OuvertureSessionVitale', FAILS, WARNS],
    ['Lec_IntroductionMstCPS', FAILS, WARNS],
    ['Lec_ControleCPS', FAILS, 'KO WAR_DONNEES_ADM'],
    ['Lec_IntroductionMstVitale', FAILS, WARNS],
    ['Lec_LectureVitale', FAILS, WARNS],
    ['Lec_LectureVitaleDonneesIdentification', FAILS, WARNS, 'VITALE_READ_DONNEES_IDENTIFICATIONS'],
    ['Lec_Dictionnaire', 'OK', 'OK'],
    ['Lec_InformationsAPI', 'error', 'error', 'VITALE_INFORMATIONS_API'],
    ['Lec_FermetureSessionCPS', 'OK', 'OK'],
    ['Lec_FermetureSessionVitale', 'OK', 'OK'],
  ]) {
    for (const [code, expected] of [[ERROR, onError], [WARNING, onWarning]]) {
      // The readers are declared to the library again only when they have changed.
      describeReaders(oneReader);
      await session.ask('VITALE_READERS');

      describeReaders({ faults: [{ function: entryPoint, code }] });
      assert.equal(await outcomeOf(command), expected, `${entryPoint} answering ${code}`);
      describeReaders();
      assert.equal(await outcomeOf(command), 'OK', `after ${entryPoint} answered ${code}`);
    }
  }
});

// tests/cps/FaultyPkcs11.cpp, in front of the simulator; the fault is read from a file at each call.
const MODULE_FAULT = 'module-fault';
const faultyModule = {
  properties: { 'orvala-zuzer.cps.module.path': path.join(BUILD, 'lib/libfaulty_pkcs11.so') },
  env: { ORVALA_FAULTY_PKCS11_TARGET: path.join(BUILD, 'lib/libcps_simulator.so') },
};

faultScenario('a module that misbehaves is answered with an error, in good time and memory, and the next command works', 'info', async ({ workstation, agent, session }) => {
  const misbehave = (fault) => workstation.write(MODULE_FAULT, fault);
  for (const [fault, command, members] of [
    ['slot-count', 'CPS_READERS'],
    ['slot-count', 'CPS_LOGIN', { pin: PIN }],
    ['mechanism-count', 'CPS_LOGIN', { pin: PIN }],
    ['endless-search', 'CPS_CERTIFICATE', { alias: 'SIGNATURE' }],
    ['empty-signature', 'CPS_SIGN', SIGN],
    ['long-signature', 'CPS_SIGN', SIGN],
  ]) {
    misbehave('');
    assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
    const idleKiB = agent.residentKiB;
    misbehave(fault);
    agent.resetPeak();
    const asked = performance.now();
    const reply = await session.ask(command, members);
    const took = performance.now() - asked;
    const peakKiB = agent.peakKiB;
    report(`${fault} (${command})`, `"${reply.error?.message}" in ${Math.round(took)} ms, peak VmHWM ${Math.round(peakKiB / 1024)} MB (idle ${Math.round(idleKiB / 1024)} MB)`);
    assert.deepEqual(filledMembers(reply), ['error'], fault);
    assert.ok(peakKiB - idleKiB < 16 * 1024, `${fault} took the agent from ${idleKiB} to ${peakKiB} KiB`);

    misbehave('');
    await assertSigns(session, 'MARTIN');
  }
}, faultyModule.properties, (workstation) => ({ env: { ...faultyModule.env, ORVALA_FAULTY_PKCS11: workstation.path(MODULE_FAULT) } }));

faultScenario('a card module that takes its time holds back neither the pings nor the watch of the link', 'info', async ({ workstation, session }) => {
  let pings = 0;
  session.socket.on('ping', () => ++pings);
  // Logged in, the login state is read from the card.
  assert.equal((await session.ask('CPS_LOGIN', { pin: PIN })).booleanValue, true);
  for (const command of ['CPS_IS_AVAILABLE', 'CPS_READERS', 'CPS_IS_LOGGED']) {
    workstation.write('slow-calls', '1500');
    const before = pings;
    const asked = performance.now();
    const reply = await session.ask(command);
    const took = performance.now() - asked;
    workstation.write('slow-calls', '0');
    assert.deepEqual(filledMembers(reply), [command === 'CPS_READERS' ? 'cardReaderInfos' : 'booleanValue'], command);
    report(`pings during a ${command} of ${Math.round(took)} ms on a slow module (ping interval 1 s)`, pings - before);
    assert.ok(took >= 1500, `${command} took ${took} ms`);
    assert.ok(pings - before >= Math.floor(took / 1000) - 1, `${pings - before} pings in ${took} ms of ${command}`);
  }
}, { 'cps.module.path': path.join(BUILD, 'lib/libcps_slow_calls.so'), 'orvala-zuzer.agent.backend.pingInterval': 1 },
(workstation) => ({ env: { ORVALA_SLOW_CALLS: workstation.path('slow-calls') } }));
