import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Backend } from '../../simulators/backend/Backend.js';
import { NO_DIALOGS, Workstation } from '../../simulators/backend/Workstation.js';

/**
 * A test with a backend and a workstation of its own. `start` runs a real agent between them; unless the test ends
 * it, that agent must still be alive at the end and stop with status 0.
 */
export function scenario(name, body, backendOptions = {}) {
  test(name, { timeout: 600_000 }, async () => {
    const backend = await new Backend(backendOptions).start();
    const workstation = new Workstation();
    const agents = [];
    const cleanUps = [() => backend.stop(), () => workstation.remove()];

    const start = (properties = {}, options = {}) => {
      agents.push(workstation.startAgent({
        properties: {
          'orx.url': backend.url, 'server.port': 0, 'orvala-zuzer.agent.scheduleDelay': 1, ...NO_DIALOGS, ...properties,
        },
        ...options,
        env: { QT_QPA_PLATFORM: 'offscreen', ...options.env },
      }));
      return agents.at(-1);
    };
    const connect = async (...settings) => ({ agent: start(...settings), session: await backend.sessions.take() });
    const ended = new Set();
    const endOf = (agent) => ended.add(agent) && agent.exited;

    try {
      await body({ backend, workstation, start, connect, endOf, atEnd: (cleanUp) => cleanUps.push(cleanUp) });
      for (const agent of agents.filter((each) => !ended.has(each))) assert.equal(await agent.stop(), 0, 'exit status');
      // A sanitizer ends a process with the same status as a failed start.
      for (const agent of agents) assert.doesNotMatch(agent.output, /Sanitizer|runtime error:/);
    } catch (failure) {
      for (const agent of agents) console.log(`--- last output of the agent\n${agent.output.slice(-6000)}`);
      throw failure;
    } finally {
      for (const agent of agents) agent.child.kill('SIGKILL');
      await Promise.all(agents.map((agent) => agent.exited));
      for (const cleanUp of cleanUps) await cleanUp();
    }
  });
}

/** The names of a reply's filled members, but the session id. */
export function filledMembers(reply) {
  return Object.keys(reply).filter((name) => name !== 'agentSessionId' && reply[name] !== null);
}

export async function assertAnswers(session) {
  assert.equal((await session.ask('CPS_IS_AVAILABLE')).booleanValue, true);
}
