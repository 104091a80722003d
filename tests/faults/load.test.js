import assert from 'node:assert/strict';
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { SIGN, TOUR } from '../../simulators/backend/commands.js';
import { assertAnswers, filledMembers } from '../e2e/harness.js';
import { faultScenario, PIN, report } from './harness.js';

const tour = TOUR.map(([command, members]) => ({ command, ...members, ...(members?.pin && { pin: PIN }) }));

/** Gives whole numbers below a bound, the same ones at every run. */
function randomSource(seed) {
  return (bound) => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return Math.floor((seed / 2 ** 32) * bound);
  };
}

/** Sends all the requests at once; gives the member that each reply fills. */
async function askAll(session, requests) {
  for (const request of requests) session.write(session.frame(request));
  const members = [];
  while (members.length < requests.length) members.push(filledMembers(await session.nextReply()).join());
  return members;
}

/** The descriptors held once those that a card call still in hand opens for a moment (a library reading its files) are closed. */
async function settledOpenFiles(agent, expected) {
  for (let attempt = 0; attempt < 20 && agent.openFiles !== expected; ++attempt) await sleep(100);
  return agent.openFiles;
}

faultScenario('the backend restarts again and again with commands in flight', 'trace', async ({ backend, agent, session }) => {
  const RESTARTS = 15;
  const { id } = session;
  const expected = await askAll(session, tour);
  const openFiles = agent.openFiles;

  for (let restart = 0; restart < RESTARTS; ++restart) {
    for (const request of [...tour, ...tour]) session.write(session.frame(request));
    for (let answered = 0; answered < restart; ++answered) await session.nextReply();
    await backend.stop();
    await backend.start();

    session = await backend.sessions.take();
    assert.equal(session.id, id);
    // A reply too many, or one to a command of the old link, would shift these.
    assert.deepEqual(await askAll(session, tour), expected);
    assert.deepEqual(session.replies.items, []);
  }

  // Counted rather than timed: the agent is back within the delay when no loss takes it a second attempt.
  await agent.printed(new RegExp(`(after connected.*?){${RESTARTS + 1}}`, 's'));
  assert.equal(agent.output.match(/Tentative de reconnexion/g).length, RESTARTS);
  assert.equal(await settledOpenFiles(agent, openFiles), openFiles);
});

faultScenario('thousands of malformed bodies each get one error', 'trace', async ({ session }) => {
  const random = randomSource(1);
  const valid = JSON.stringify({ command: 'CPS_SIGN', pin: PIN, ...SIGN });
  const wrongValues = [[], {}, 1.5, [PIN]];
  const names = ['command', 'pin', 'readerId', 'alias', 'content', 'algorithm', 'selectActivity'];
  const makers = [
    () => Buffer.from(Array.from({ length: 3 + random(200) }, () => random(256))),
    () => valid.slice(0, 1 + random(valid.length - 1)),
    () => JSON.stringify({ ...JSON.parse(valid), [names[random(names.length)]]: wrongValues[random(wrongValues.length)] }),
    () => JSON.stringify({ command: `CPS_${random(1000)}`, pin: PIN }),
    () => '['.repeat(1 + random(20_000)),
  ];

  for (let i = 0; i < 3000; ++i) {
    session.write(session.frame(makers[i % makers.length]()), { binary: true });
    const { headers, body } = await session.replies.take();
    assert.equal(headers.destination, `/topic/cps/${session.id}`);
    assert.match(JSON.parse(body).error.message, /^Could not read JSON: /);
    assert.ok(!body.includes(PIN));
  }
  await assertAnswers(session);
});

faultScenario('thousands of malformed frames and some oversized ones', 'trace', async ({ backend, session }) => {
  const random = randomSource(2);
  for (let round = 0; round < 3; ++round) {
    for (let i = 0; i < 1000; ++i) {
      const noise = Buffer.from(Array.from({ length: 1 + random(100) }, () => random(256)));
      const damaged = session.frame({ command: 'CPS_IS_LOGGED' });
      damaged[random(damaged.length)] = random(256);
      session.write(i % 2 ? noise : damaged, { binary: true });
    }
    // Ends the frame that a damaged content-length may have left open.
    session.write(Buffer.alloc(1000), { binary: true });

    // Some of the damaged frames were still readable and have replies of their own.
    session.write(session.frame({ command: 'VITALE_INFORMATIONS_API' }));
    while (!(await session.nextReply()).vitaleInformationsApi);

    session.write(Buffer.alloc(32_769 + random(100_000), 'x'));
    session = await backend.sessions.take();
  }
  await assertAnswers(session);
});

faultScenario('ten thousand commands leak neither memory nor descriptors', 'debug', async ({ agent, session }) => {
  const expected = await askAll(session, tour);
  const run = async (commands) => {
    for (let sent = 0; sent < commands; sent += tour.length) assert.deepEqual(await askAll(session, tour), expected);
  };
  await run(500);
  const { residentKiB, openFiles } = agent;

  await run(10_000);

  assert.ok(agent.residentKiB - residentKiB < 1024, `grew from ${residentKiB} to ${agent.residentKiB} KiB`);
  assert.equal(await settledOpenFiles(agent, openFiles), openFiles);
});

faultScenario('a flood of frames for no subscription costs a few lines and keeps the start in the log', 'debug', async ({ workstation, agent, session }) => {
  const FRAMES = 800_000;
  const frame = session.frame({ command: 'CPS_IS_AVAILABLE' }, { subscription: 'nobody' });
  // As many to a WebSocket message as its bound lets through.
  const batch = Buffer.concat(Array(Math.floor(32_768 / frame.length)).fill(frame));
  const perBatch = batch.length / frame.length;
  const started = performance.now();
  for (let sent = 0; sent < FRAMES; sent += perBatch) {
    session.write(sent + perBatch <= FRAMES ? batch : Buffer.concat(Array(FRAMES - sent).fill(frame)), { binary: true });
  }
  // Behind the flood.
  assert.equal((await session.ask('CPS_IS_AVAILABLE')).booleanValue, true);
  const seconds = (performance.now() - started) / 1000;

  // The count comes once the frames have stopped for a second.
  const COUNT = / - … (\d+) more frames that belong to no subscription$/m;
  while (!COUNT.test(workstation.read('dizirizadev.log'))) await sleep(100);
  const files = fs.readdirSync(workstation.home).filter((file) => file.startsWith('dizirizadev'));
  const bytes = files.reduce((sum, file) => sum + fs.statSync(workstation.path(file)).size, 0);
  const log = workstation.read('dizirizadev.log');
  const lines = log.split('\n');
  let ignored = 0;
  for (const line of lines) {
    if (line.includes('Ignored a MESSAGE frame that belongs to no subscription')) ignored += 1;
    ignored += Number(line.match(COUNT)?.[1] ?? 0);
  }
  report('flood of frames for no subscription', `${FRAMES} frames in ${seconds.toFixed(1)} s, ${bytes} bytes of log in ${files.length} files, ${lines.length - 1} lines`);

  assert.deepEqual(files, ['dizirizadev.log']);
  assert.match(log, /PropertiesConfiguration - logging\.file\.name: /);
  assert.equal(ignored, FRAMES);
  assert.ok(bytes < 100_000, `${bytes} bytes`);
  assert.equal(agent.output.match(/Ignored a MESSAGE frame/g).length, lines.filter((line) => line.includes('Ignored a MESSAGE frame')).length);
});
