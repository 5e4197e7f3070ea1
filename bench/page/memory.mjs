// Memory of a process tree: the resident sizes (VmRSS) of a root process and
// all its descendants, summed, read from /proc every ~10 ms on a worker
// thread so that sampling goes on whatever the main thread waits for.
//
//   const mem = await TreeMemory.start();
//   mem.watch(pid);                    // the tree to follow
//   const base = await mem.mark();     // a reading now; the peak starts from it
//   ... the timed action ...
//   const { peak } = await mem.read(); // a last reading, and the highest since mark()
//   mem.stop();
//
// `read()` also gives `procs`: each member process's own peak since mark() (pid, command
// name, peak bytes), the core and WebKit's web and network processes apart.
//
// The sum counts pages shared between the processes (libraries, shared
// memory) once per process; the increase over the mark taken just before
// an action is what the action itself added.
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

// The control words shared with the worker: Int32 slots.
const [STOP, ROOT, REQUEST, ANSWERED, RESET, PEAK, LAST, SAMPLES, SLOTS] = [0, 1, 2, 3, 4, 5, 6, 7, 8];
// Then, per member process: its pid and its peak resident KiB since the last reset.
const PROCS = 64;
const procSlot = (i) => SLOTS + 2 * i;
const KiB = 1024;

const isPid = (name) => name.charCodeAt(0) >= 48 && name.charCodeAt(0) <= 57;
const readText = (path) => {
  try {
    return readFileSync(path, 'latin1');
  } catch {
    return null; // gone meanwhile
  }
};
// The parent's pid, from the stat line: the command name may hold spaces and
// parentheses, so the fields are counted from the last ')'.
const parentOf = (line) => Number(line.slice(line.lastIndexOf(')') + 2).split(' ')[1]);

// The members of one tree, kept between readings: each reading lists /proc
// (cheap) and reads the stat line of new processes only, then the resident
// size of the members. A member stays one when its parent exits and it is
// handed to another parent.
export class TreeReader {
  constructor(root, pageKiB = 4) {
    this.root = root;
    this.pageKiB = pageKiB;
    this.parent = new Map();
    this.member = new Map([[root, true]]);
  }

  #isMember(pid) {
    const known = this.member.get(pid);
    if (known !== undefined) return known;
    const p = this.parent.get(pid);
    const yes = p !== undefined && p !== pid && p > 0 && this.#isMember(p);
    this.member.set(pid, yes);
    return yes;
  }

  // Resident KiB summed over the root and its descendants; `each(pid, kib)` sees every member.
  residentKiB(each = null) {
    const live = new Set(readdirSync('/proc').filter(isPid).map(Number));
    for (const pid of this.parent.keys())
      if (!live.has(pid)) {
        this.parent.delete(pid);
        if (pid !== this.root) this.member.delete(pid);
      }
    for (const pid of live) {
      if (this.parent.has(pid)) continue;
      const line = readText(`/proc/${pid}/stat`);
      if (line !== null) this.parent.set(pid, parentOf(line));
    }
    let pages = 0;
    for (const pid of live) {
      if (!this.#isMember(pid)) continue;
      const statm = readText(`/proc/${pid}/statm`);
      if (statm === null) continue;
      const resident = Number(statm.split(' ')[1]);
      pages += resident;
      each?.(pid, resident * this.pageKiB);
    }
    return pages * this.pageKiB;
  }
}

// The descendants of `root` whose command name is `comm`, nearest first.
export function findDescendants(root, comm) {
  const children = new Map(),
    names = new Map();
  for (const name of readdirSync('/proc').filter(isPid)) {
    const line = readText(`/proc/${name}/stat`);
    if (line === null) continue;
    const pid = Number(name),
      ppid = parentOf(line);
    names.set(pid, line.slice(line.indexOf('(') + 1, line.lastIndexOf(')')));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const found = [];
  for (let level = [root]; level.length;) {
    const next = [];
    for (const pid of level)
      for (const child of children.get(pid) ?? []) {
        if (names.get(child) === comm) found.push(child);
        next.push(child);
      }
    level = next;
  }
  return found;
}

function keepProcessPeak(ctl, pid, kib) {
  let free = -1;
  for (let i = 0; i < PROCS; i++) {
    const at = procSlot(i);
    const p = Atomics.load(ctl, at);
    if (p === pid) return Atomics.store(ctl, at + 1, Math.max(kib, Atomics.load(ctl, at + 1)));
    if (p === 0 && free < 0) free = i;
  }
  if (free < 0) return; // more members than slots: the sum still counts them
  Atomics.store(ctl, procSlot(free) + 1, kib);
  Atomics.store(ctl, procSlot(free), pid);
  // The name now, while the process runs; the main thread keeps it.
  parentPort.postMessage({ pid, comm: readText(`/proc/${pid}/comm`)?.trim() ?? '?' });
}

function workerLoop({ control, intervalMs, pageKiB }) {
  const ctl = new Int32Array(control);
  let seen = 0; // requests made before the worker started are answered too
  let tree = null;
  while (!Atomics.load(ctl, STOP)) {
    // A request answered by this reading was made before it started.
    const request = Atomics.load(ctl, REQUEST);
    const root = Atomics.load(ctl, ROOT);
    if (root !== (tree?.root ?? 0)) tree = root > 0 ? new TreeReader(root, pageKiB) : null;
    const reset = request !== seen && Atomics.load(ctl, RESET);
    if (reset || !tree) for (let i = 0; i < PROCS; i++) Atomics.store(ctl, procSlot(i), 0);
    const kib = tree ? tree.residentKiB((pid, k) => keepProcessPeak(ctl, pid, k)) : 0;
    Atomics.store(ctl, LAST, kib);
    Atomics.store(ctl, PEAK, reset ? kib : Math.max(kib, Atomics.load(ctl, PEAK)));
    Atomics.add(ctl, SAMPLES, 1);
    if (request !== seen) {
      seen = request;
      Atomics.store(ctl, ANSWERED, request);
      Atomics.notify(ctl, ANSWERED);
    }
    // Sleeps the interval, or until the main thread asks for a reading.
    Atomics.wait(ctl, REQUEST, seen, intervalMs);
  }
}

export class TreeMemory {
  static async start({ intervalMs = 10 } = {}) {
    const control = new SharedArrayBuffer((SLOTS + 2 * PROCS) * 4);
    const pageKiB = Number(execFileSync('getconf', ['PAGESIZE'], { encoding: 'utf8' })) / KiB;
    const worker = new Worker(new URL(import.meta.url), { workerData: { control, intervalMs, pageKiB } });
    worker.once('error', (e) => {
      throw e;
    });
    const m = new TreeMemory(worker, control);
    worker.on('message', ({ pid, comm }) => m.names.set(pid, comm));
    await m.read(); // the worker is running
    return m;
  }

  constructor(worker, control) {
    this.worker = worker;
    this.ctl = new Int32Array(control);
    this.names = new Map();
  }

  #name(pid) {
    return this.names.get(pid) ?? readText(`/proc/${pid}/comm`)?.trim() ?? '?';
  }

  watch(pid) {
    Atomics.store(this.ctl, ROOT, pid);
  }

  // A fresh reading in bytes; with `reset` the peak starts again from it.
  async #sample(reset) {
    const ctl = this.ctl;
    Atomics.store(ctl, RESET, reset ? 1 : 0);
    const request = Atomics.add(ctl, REQUEST, 1) + 1;
    Atomics.notify(ctl, REQUEST);
    while (Atomics.load(ctl, ANSWERED) !== request) {
      const r = Atomics.waitAsync(ctl, ANSWERED, Atomics.load(ctl, ANSWERED), 1000);
      if (r.async) await r.value;
    }
    const procs = [];
    for (let i = 0; i < PROCS; i++) {
      const pid = Atomics.load(ctl, procSlot(i));
      if (pid) procs.push({ pid, comm: this.#name(pid), peak: Atomics.load(ctl, procSlot(i) + 1) * KiB });
    }
    return { last: Atomics.load(ctl, LAST) * KiB, peak: Atomics.load(ctl, PEAK) * KiB, procs };
  }

  async mark() {
    return (await this.#sample(true)).last;
  }

  async read() {
    return this.#sample(false);
  }

  // Readings taken so far (to see that the interval was kept).
  samples() {
    return Atomics.load(this.ctl, SAMPLES);
  }

  async stop() {
    Atomics.store(this.ctl, STOP, 1);
    Atomics.notify(this.ctl, REQUEST);
    await new Promise((ok) => this.worker.once('exit', ok));
  }
}

if (!isMainThread && workerData?.control) workerLoop(workerData);
