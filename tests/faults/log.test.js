import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { scenario } from '../e2e/harness.js';
import { faultScenario, report } from './harness.js';

const HEAD = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[[^\]]+\] [A-Z]+ +\S+ - /;
const LOST = / - (\d+) lines? lost since [-\d: ]+: the log could not take them \(.+\)$/;

/** Mounts and mount namespaces, for the disk that fills and the folder that turns read-only. */
const CAN_MOUNT = process.getuid?.() === 0 && spawnSync('unshare', ['--mount', 'true']).status === 0;

/** A scenario that needs root; skipped, and says so, where it cannot run. */
function asRoot(name, body) {
  if (CAN_MOUNT) scenario(name, body);
  else test(name, { skip: 'needs root, to mount a file system in a mount namespace of its own' }, () => {});
}

/** Sends all the requests at once; gives the replies. */
async function askAll(session, requests) {
  for (const request of requests) session.write(session.frame(request));
  const replies = [];
  while (replies.length < requests.length) replies.push(await session.nextReply());
  return replies;
}

/** Each line whole: one head, at its start, or the indented continuation of the line before. */
function assertWholeLines(text, name) {
  assert.ok(text === '' || text.endsWith('\n'), `${name} ends in the middle of a line`);
  for (const line of text.split('\n').slice(0, -1)) {
    if (/^\s/.test(line)) continue;
    assert.match(line, HEAD, `${name} holds a torn line`);
    assert.equal(line.match(/\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[/g).length, 1, `${name} holds two lines in one: ${line}`);
  }
}

const count = (text, part) => text.split(part).length - 1;
const lostIn = (text) => text.split('\n').reduce((sum, line) => sum + Number(line.match(LOST)?.[1] ?? 0), 0);

faultScenario('every failed command is in the log with its reason, however alike', 'info', async ({ workstation, session }) => {
  const failures = [
    ['CPS_SIGN', {}],
    ['CPS_SIGN', { alias: 'SIGNATURE' }],
    ['CPS_LOGIN', {}],
    ['CPS_LOGIN', { pin: 'x' }],
    ['CPS_SIGN_PDF', {}],
    ['VITALE_LOGIN', { pin: 'x' }],
    ['CPS_READ', {}],
  ];
  const messages = new Set();
  for (let round = 0; round < 3; ++round) {
    for (const [command, members] of failures) {
      const { error } = await session.ask(command, members);
      assert.ok(error?.message, command);
      messages.add(error.message);
    }
  }
  assert.equal(messages.size, failures.length);

  const log = workstation.read('dizirizadev.log');
  const found = [...messages].reduce((sum, message) => sum + count(log, ` ERROR f.d.a.s.c.s.OrxAgentStompSessionHandler - ${message}`), 0);
  report('failed commands whose line is in the log', `${found} of ${3 * failures.length}`);
  for (const message of messages) {
    assert.equal(count(log, ` ERROR f.d.a.s.c.s.OrxAgentStompSessionHandler - ${message}`), 3, message);
  }
  assert.doesNotMatch(log, / more like it| more frames/);
});

faultScenario('a backend that sends the same texts without end costs a few lines, each within a bound', 'info', async ({ workstation, backend, agent, session }) => {
  const reason = 'é'.repeat(10_000);
  for (let frame = 0; frame < 50; ++frame) session.write(Buffer.from(`ERROR\nmessage:${reason}\n\n\0`));
  assert.equal((await session.ask('CPS_IS_AVAILABLE')).booleanValue, true);

  // A handshake refused, with a reason of 60 KB, at every attempt.
  const refusing = http.createServer().on('upgrade', (request, socket) => {
    socket.end(`HTTP/1.1 401 ${'r'.repeat(60_000)}\r\nContent-Length: 0\r\n\r\n`);
  });
  await backend.stop();
  await new Promise((resolve) => refusing.listen(backend.port, '127.0.0.1', resolve));
  // Past ten in a row, counted.
  const ATTEMPTS = 12;
  while (count(agent.output, 'Tentative de reconnexion') < ATTEMPTS + 1) await sleep(200);
  await new Promise((resolve) => refusing.close(resolve));
  await backend.start();
  await backend.sessions.take();
  assert.equal(await agent.stop(), 0);

  const log = workstation.read('dizirizadev.log');
  report('texts from outside: bytes of the log', log.length);
  const frames = log.split('\n').filter((line) => line.includes('transport Error :STOMP ERROR: '));
  assert.equal(frames.length, 1);
  assert.match(frames[0], /:STOMP ERROR: (é){500,512}… \(20013 bytes in all\)$/);
  assert.match(log, / - … 49 more frames that the link refused\n/);
  // Each attempt shows its cause, up to ten in a row.
  const refusals = log.split('\n').filter((line) => line.includes('transport Error :') && line.includes('rrrr'));
  assert.ok(refusals.length >= 5 && refusals.length <= 10, `${refusals.length} lines`);
  for (const line of refusals) {
    assert.ok(line.length < 1300, `${line.length} bytes`);
    assert.match(line, /… \(\d{5} bytes in all\)\.?$/);
  }
  assert.match(log, / - … [1-9]\d* more failures of the link\n/);
});

asRoot('a disk that fills and frees loses no line without saying so, and tears none', async ({ workstation, start, backend }) => {
  const folder = workstation.path('log');
  fs.mkdirSync(folder);
  const SIZE = 512 * 1024;
  const agent = start({ 'logging.file.name': `${folder}/dizirizadev.log`, 'logging.level.fr.dizirizadev': 'debug' }, {
    launcher: ['unshare', '--mount', '--propagation', 'private', 'sh', '-c',
      `mount -t tmpfs -o size=${SIZE} tmpfs "$0" && exec "$@"`, folder],
  });
  const session = await backend.sessions.take();
  // Seen from the agent's own mount namespace.
  const inside = (name) => `/proc/${agent.child.pid}/root${folder}/${name}`;
  const COMMANDS = 3300;
  const requests = Array.from({ length: COMMANDS }, () => ({ command: 'CPS_IS_AVAILABLE' }));

  fs.writeFileSync(inside('filler'), Buffer.alloc(SIZE - 64 * 1024 - fs.statSync(inside('dizirizadev.log')).size));
  for (const reply of await askAll(session, requests)) assert.equal(reply.booleanValue, true);
  fs.rmSync(inside('filler'));
  const after = await askAll(session, requests.slice(0, 20));
  assert.equal(after.length, 20);

  const log = fs.readFileSync(inside('dizirizadev.log'), 'utf8');
  // At debug, each command logs its frame, the reader look-up, what it found and the reply.
  const LINES = ['handleFrame /topic/cps/', 'getAvailableReaders()', ' readers found', 'Response : booleanValue to '];
  const kept = LINES.reduce((sum, part) => sum + count(log, part), 0);
  const lost = lostIn(log);
  const expected = LINES.length * (COMMANDS + 20);
  report('a full disk: lines of the commands kept, and told lost', `${kept} and ${lost} of ${expected}`);
  assertWholeLines(log, 'dizirizadev.log');
  assert.ok(lost > 0, 'the disk filled');
  assert.ok(kept + lost >= expected && kept + lost <= expected + 20, `${kept} kept and ${lost} lost of ${expected}`);
  assert.match(log, /lines lost since .*: the log could not take them \(cannot write .*: No space left on device\)\n/);
  // The last commands came once writing worked again.
  assert.equal(count(log.slice(log.search(/ - \d+ lines? lost since /)), ', CPS_IS_AVAILABLE\n'), 20);
});

/** 10 MB of lines but `room` bytes, as an old log would hold. */
function plantLog(file, room) {
  const line = '2026-01-01 00:00:00 [main] INFO  f.d.a.Planted - an older line\n';
  fs.writeFileSync(file, line.repeat(Math.floor((10 * 1024 * 1024 - room) / line.length)));
  return fs.statSync(file).size;
}

asRoot('a folder that turns read-only at a roll keeps every line in the open file, and the roll follows', async ({ workstation, start, backend }) => {
  const folder = workstation.path('log');
  fs.mkdirSync(folder);
  const file = `${folder}/dizirizadev.log`;
  const planted = plantLog(file, 300_000);
  const agent = start({ 'logging.file.name': file, 'logging.level.fr.dizirizadev': 'debug' }, {
    launcher: ['unshare', '--mount', '--propagation', 'private'],
  });
  const session = await backend.sessions.take();
  // As after a disk error: the folder read-only from now on, the file already open still writable.
  const inAgentsNamespace = (command) => execFileSync('nsenter', ['--target', String(agent.child.pid), '--mount', 'sh', '-c', command, folder]);
  const COMMANDS = 2600;
  const requests = Array.from({ length: COMMANDS }, () => ({ command: 'CPS_IS_AVAILABLE' }));

  inAgentsNamespace('mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"');
  await askAll(session, requests);
  const log = fs.readFileSync(file, 'utf8');
  report('a read-only folder at a roll: commands in the log', `${count(log, ', CPS_IS_AVAILABLE\n')} of ${COMMANDS}`);
  assert.ok(fs.statSync(file).size > 10 * 1024 * 1024);
  assert.equal(count(log, ', CPS_IS_AVAILABLE\n'), COMMANDS);
  assert.match(log, /The log cannot be rolled over \(cannot rename .*dizirizadev\.log to .*dizirizadev\.1\.log: Read-only file system\): it goes on in this file\n/);
  assert.equal(lostIn(log), 0);
  assert.ok(!fs.existsSync(`${folder}/dizirizadev.1.log`));

  // Writable again: the roll is tried once the file has grown by another tenth.
  inAgentsNamespace('umount "$0"');
  for (let round = 0; round < 4 && !fs.existsSync(`${folder}/dizirizadev.1.log`); ++round) await askAll(session, requests);
  const rolled = fs.readFileSync(`${folder}/dizirizadev.1.log`, 'utf8');
  assert.ok(rolled.startsWith(log));
  assert.equal(fs.statSync(`${folder}/dizirizadev.1.log`).size > planted + 1024 * 1024, true);
  const current = fs.readFileSync(file, 'utf8');
  assertWholeLines(current, 'dizirizadev.log');
  // The start, again at the head of the new file.
  assert.match(current, /^[^\n]* - The lines of this agent's start, as written then:\n(.*\n)*?.*PropertiesConfiguration - logging\.file\.name: (.*\n)*?[^\n]* - The lines of the start end here\n/);
});

faultScenario('a log deleted or replaced under the agent is noticed, and a new file takes the lines', 'debug', async ({ workstation, session }) => {
  const COMMANDS = 200;
  const requests = Array.from({ length: COMMANDS }, () => ({ command: 'CPS_IS_AVAILABLE' }));
  const file = workstation.path('dizirizadev.log');
  for (const [what, remove, said] of [
    ['deleted', () => fs.rmSync(file), 'deleted'],
    ['replaced', () => fs.writeFileSync(`${file}.new`, 'another file\n') || fs.renameSync(`${file}.new`, file), 'replaced by another file'],
  ]) {
    await askAll(session, requests.slice(0, 10));
    remove();
    await sleep(3000);
    await askAll(session, requests);

    const log = fs.existsSync(file) ? workstation.read('dizirizadev.log') : '';
    report(`a log ${what}: commands sent 3 s later in the log`, `${count(log, ', CPS_IS_AVAILABLE\n')} of ${COMMANDS}`);
    assert.equal(count(log, ', CPS_IS_AVAILABLE\n'), COMMANDS, what);
    assert.match(log, new RegExp(`^(another file\\n)?[^\\n]* WARN  fr\\.dizirizadev\\.support\\.RollingFile - The log file was ${said} under the agent after [-\\d: ]+: the lines since went with it, and the log goes on in this new file\\n[^\\n]* - The lines of this agent's start, as written then:\\n`), what);
    assert.match(log, /PropertiesConfiguration - logging\.file\.name: /, what);
    assert.doesNotMatch(log, /cannot rename|cannot be rolled/, what);
  }
});

asRoot('a log file is never written through a link that another user can change', async ({ workstation, start, connect }) => {
  const NOBODY = 65534;
  const secret = workstation.path('private.txt');
  fs.writeFileSync(secret, 'private\n', { mode: 0o600 });
  for (const [what, mode, owner, followed] of [
    ['a folder that others may write', 0o777, NOBODY, false],
    ['a sticky folder, the link of another user', 0o1777, NOBODY, false],
    ['a sticky folder, a link of its own', 0o1777, 0, true],
  ]) {
    const folder = workstation.path(`shared-${mode.toString(8)}-${owner}`);
    fs.mkdirSync(folder);
    fs.chmodSync(folder, mode);
    const link = `${folder}/dizirizadev.log`;
    fs.symlinkSync(secret, link);
    fs.lchownSync(link, owner, owner);

    const { agent, session } = await connect({ 'logging.file.name': link });
    await askAll(session, Array.from({ length: 40 }, () => ({ command: 'CPS_IS_AVAILABLE' })));
    assert.equal(await agent.stop(), 0);

    report(`${what}: lines written through the link`, fs.readFileSync(secret, 'utf8').split('\n').length - 2);
    if (followed) {
      assert.match(fs.readFileSync(secret, 'utf8'), /^private\n.*PropertiesConfiguration/s, what);
      fs.writeFileSync(secret, 'private\n', { mode: 0o600 });
    } else {
      assert.equal(fs.readFileSync(secret, 'utf8'), 'private\n', what);
      assert.match(agent.output, /Cannot write the log file .*dizirizadev\.log \(logging\.file\.name\): cannot write .*dizirizadev\.log, a link that another user can change/, what);
    }
  }
});
