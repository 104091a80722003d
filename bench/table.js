import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { measureAgent } from './agent.js';

/** The counters in which the C++ benchmarks report their peers, with the factor to microseconds. */
const PEERS = [['module_us', 'bare PKCS#11 calls', 1], ['tool_ms', 'pkcs11-tool --sign', 1000], ['peer_us', 'bare library calls', 1], ['spdlog_us', "spdlog's file sink", 1]];

function measureCards(program) {
  const output = execFileSync(path.join(process.env.ORVALA_BUILD, 'bench-bin', program), ['--benchmark_format=json']);
  return JSON.parse(output).benchmarks.flatMap((result) => {
    const row = { name: `${result.name.replace(/\/iterations.*/, '')} (µs)`, agent: result.real_time };
    const peers = PEERS.filter(([counter]) => counter in result);
    return peers.length === 0 ? row : peers.map(([counter, peerName, factor]) => ({
      ...row,
      peer: result[counter] * factor,
      peerName: counter === 'tool_ms' && result.label ? `${peerName} (${result.label})` : peerName,
    }));
  });
}

const rows = [...await measureAgent(), ...measureCards('cps_benchmark'), ...measureCards('vitale_benchmark'), ...measureCards('log_benchmark')];
const figure = (value) => (Number.isFinite(value) ? String(Number(value.toPrecision(3))) : '');
const print = (name, figures, peerName = '') => console.log(name.padEnd(50), ...figures.map((text) => text.padStart(9)), ` ${peerName}`);

print('', ['agent', 'peer', 'ratio']);
for (const { name, agent, peer, peerName } of rows) print(name, [agent, peer, agent / peer].map(figure), peerName);
