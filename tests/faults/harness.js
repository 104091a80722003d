import assert from 'node:assert/strict';
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { scenario } from '../e2e/harness.js';

// A card PIN holds digits alone. Eight of them turn up in no port, time or process number by chance.
export const PIN = '73950284';
export const WRONG_PIN = '61847392';
/** A colleague's. */
export const OTHER_PIN = '28461937';
const PASSWORD = 'correct-horse';
const SECRETS = [PIN, WRONG_PIN, OTHER_PIN, PASSWORD, Buffer.from(`user:${PASSWORD}`).toString('base64')];

/**
 * A scenario with a connected agent, whose cards take PIN, and whose logs must hold no secret at the end. `options`
 * of the start may be made from the workstation.
 */
export function faultScenario(name, level, body, properties = {}, options = {}) {
  scenario(name, async ({ backend, workstation, connect }) => {
    const describeCps = (faults = []) => workstation.describeCps({ readers: [{ card: { pin: PIN } }], faults });
    const describeReaders = (members = {}) => workstation.describeReaders({ cps: { pin: PIN }, ...members });
    describeCps();
    describeReaders();
    const { agent, session } = await connect({
      'orvala-zuzer.agent.backend.auth.user': 'user',
      'orvala-zuzer.agent.backend.auth.password': PASSWORD,
      'logging.level.fr.dizirizadev': level,
      ...properties,
    }, typeof options === 'function' ? options(workstation) : options);

    await body({ backend, workstation, agent, session, describeCps, describeReaders });

    const logs = fs.readdirSync(workstation.home).filter((file) => file.startsWith('dizirizadev'));
    assert.notEqual(logs.length, 0);
    for (const text of [agent.output, ...logs.map((file) => workstation.read(file))]) {
      for (const secret of SECRETS) assert.ok(!text.includes(secret), `${secret} was logged`);
    }
  });
}

/** A figure for the closing note of a run; nothing judges it. */
export const report = (what, value) => console.log(`# ${what}: ${value}`);

/** Rather than the test's own time limit, for what the fault would make wait for ever. */
export function within(promise, timeout, failure) {
  return Promise.race([promise, sleep(timeout).then(() => assert.fail(failure))]);
}
