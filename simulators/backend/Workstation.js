// A temporary installation folder with the simulated card middleware in its default places, and agents run from it.
import { spawn } from 'node:child_process';
import { EventEmitter, once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SOURCES = fileURLToPath(new URL('../..', import.meta.url));
export const BUILD = process.env.ORVALA_BUILD ?? path.join(SOURCES, 'build/dev');

export const CPS_MODULE = 'santesocial/cps/libcps3_pkcs11_lux.so';
export const READER_LIBRARY = 'santesocial/api_lec/libapileclux64.so';
export const NO_DIALOGS = { 'orvala-zuzer.cps.pinProvider': 'none', 'orvala-zuzer.vitale.dialogProvider': 'none' };

export class AgentProcess {
  /** Standard output and error so far. */
  output = '';
  #events = new EventEmitter();
  #ended = false;

  constructor(program, args, options) {
    this.child = spawn(program, args, options);
    for (const stream of [this.child.stdout, this.child.stderr]) {
      stream.setEncoding('utf8').on('data', (text) => {
        this.output += text;
        this.#events.emit('change');
      });
    }
    /** Gives the exit status, or the name of the signal that killed the process. */
    this.exited = once(this.child, 'close').then(([status, signal]) => {
      this.#ended = true;
      this.#events.emit('change');
      return status ?? signal;
    });
  }

  /** Waits for the pattern to show in the output; gives the match. */
  async printed(pattern) {
    const signal = AbortSignal.timeout(30_000);
    while (!pattern.test(this.output) && !this.#ended && !signal.aborted) {
      await once(this.#events, 'change', { signal }).catch(() => {});
    }
    const match = this.output.match(pattern);
    if (!match) throw new Error(`the agent did not print ${pattern}`);
    return match;
  }

  async localPort() {
    return Number((await this.printed(/listening on port (\d+)\n/))[1]);
  }

  /** One of the kB figures of the process's status. */
  statusKiB(field) {
    return Number(fs.readFileSync(`/proc/${this.child.pid}/status`, 'utf8').match(new RegExp(`${field}:\\s*(\\d+)`))[1]);
  }

  get residentKiB() {
    return this.statusKiB('VmRSS');
  }

  /** The most the process has held since it started, or since `resetPeak`. */
  get peakKiB() {
    return this.statusKiB('VmHWM');
  }

  /**
   * The processor time, user and system, that the process's threads have taken so far, in ms: the scheduler's own
   * count, to the nanosecond, where the kernel shows it (a thread that has ended takes its share along); else the
   * whole process's, in clock ticks of 10 ms.
   */
  get cpuMs() {
    const proc = `/proc/${this.child.pid}`;
    if (!fs.existsSync(`${proc}/sched`)) {
      const fields = fs.readFileSync(`${proc}/stat`, 'utf8').split(') ')[1].split(' ');
      return (Number(fields[11]) + Number(fields[12])) * 10;
    }
    let sum = 0;
    for (const task of fs.readdirSync(`${proc}/task`)) {
      const sched = fs.readFileSync(`${proc}/task/${task}/sched`, 'utf8');
      sum += Number(sched.match(/se\.sum_exec_runtime\s*:\s*([\d.]+)/)[1]);
    }
    return sum;
  }

  resetPeak() {
    fs.writeFileSync(`/proc/${this.child.pid}/clear_refs`, '5');
  }

  get openFiles() {
    return fs.readdirSync(`/proc/${this.child.pid}/fd`).length;
  }

  stop() {
    this.child.kill('SIGTERM');
    return this.exited;
  }
}

export class Workstation {
  home = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'orvala-')));

  constructor() {
    // A copy: the single-instance guard tells agents apart by their executable.
    fs.copyFileSync(path.join(BUILD, 'bin/orvala-zuzer'), this.path('orvala-zuzer'));
    fs.cpSync(path.join(SOURCES, 'simulators/reader-library/data'), this.path('santesocial/api_lec'), { recursive: true });
    fs.mkdirSync(this.path('santesocial/cps'));
    fs.symlinkSync(path.join(BUILD, 'lib/libcps_simulator.so'), this.path(CPS_MODULE));
    fs.symlinkSync(path.join(BUILD, 'lib/libreader_simulator.so'), this.path(READER_LIBRARY));
    this.describeCps({});
    this.describeReaders({});
  }

  path(name) {
    return path.join(this.home, name);
  }

  read(name) {
    return fs.readFileSync(this.path(name), 'utf8');
  }

  /** Atomically, since the simulators read their files at any time. */
  write(name, content) {
    fs.writeFileSync(this.path(`${name}.new`), content);
    fs.renameSync(this.path(`${name}.new`), this.path(name));
  }

  /** See simulators/cps-pkcs11/README.md. */
  describeCps(description) {
    this.write('cps.json', JSON.stringify(description));
  }

  /** See simulators/reader-library/README.md. */
  describeReaders(description) {
    this.write('readers.json', JSON.stringify(description));
  }

  /** The log goes to the installation folder. Properties and variables that are undefined are left out. */
  startAgent({ properties = {}, args = [], env = {}, launcher = [], ...options } = {}) {
    const defines = Object.entries({ 'user.home': this.home, ...properties })
      .filter(([, value]) => value !== undefined)
      .map(([key, value]) => `-D${key}=${value}`);
    // A launcher is a command that runs the rest of its arguments in its own process, as `prlimit` does.
    const [program, ...rest] = [...launcher, this.path('orvala-zuzer'), ...defines, ...args];
    return new AgentProcess(program, rest, {
      cwd: os.tmpdir(),
      env: {
        ...process.env,
        ORVALA_CPS_SIMULATOR: this.path('cps.json'),
        ORVALA_READER_SIMULATOR: this.path('readers.json'),
        ...env,
      },
      ...options,
    });
  }

  remove() {
    fs.rmSync(this.home, { recursive: true, force: true });
  }
}
