// Bridge benchmark: round trip of a small command, and large strings page ->
// core and core -> page through the real bridge, timed inside the page of
// the test build; then the same without the web-process extension (WebKit's
// own paths) as the anchor, and a copy of as many bytes inside the page as
// memory's own speed.
// Run: bash bench/bridge/run  (needs build/brindlex-testbuild)
import { Session } from '../../e2e/native/webdriver.js';

const MiB = 1 << 20;
const size = Number(process.env.BENCH_MB ?? 256) * MiB;
const runs = Number(process.env.BENCH_RUNS ?? 7);
const anchorRuns = Number(process.env.BENCH_ANCHOR_RUNS ?? 3);

// Times each large transfer: the first run apart (fresh memory everywhere),
// then `n` more.
const measure = (s, n, withSmall) =>
  s.execAsync(
    `const [size, n, withSmall, done] = arguments;
     (async () => {
       const ipc = __BRINDLEX_IPC__;
       const now = () => performance.now();
       // WebKit's clock is coarse (1 ms), so small calls are timed as a batch.
       const small = async (name, args) => {
         for (let i = 0; i < 200; i++) await ipc.invoke(name, args);
         const a = now();
         for (let i = 0; i < 2000; i++) await ipc.invoke(name, args);
         const sequential = (now() - a) / 2000;
         const b = now();
         await Promise.all(Array.from({ length: 2000 }, () => ipc.invoke(name, args)));
         return { sequential, overlapped: (now() - b) / 2000 };
       };
       const timed = async (check, f) => {
         const xs = [];
         for (let i = 0; i <= n; i++) {
           const a = now();
           const v = await f();
           xs.push(now() - a);
           const bad = check(v);
           if (bad) throw bad;
         }
         return xs;
       };
       const out = {};
       if (withSmall) {
         out.get_app_info = await small('get_app_info', {});
         out.window_inner_size = await small('plugin:window|inner_size', {});
       }
       const big = 'A'.repeat(size - 1) + 'B';
       out.up = await timed((v) => v !== size && 'sink answered ' + v, () => ipc.invoke('__test_sink', { text: big }));
       out.downBytes = await timed((v) => v.length !== size + 2 && 'source bytes ' + v.length,
                                   () => ipc.invoke('__test_source', { length: size }, { bytes: true }));
       out.downValue = await timed((v) => v.length !== size && 'source length ' + v.length,
                                   () => ipc.invoke('__test_source', { length: size }));
       if (withSmall) {
         const from = new Uint8Array(size).fill(65), to = new Uint8Array(size);
         out.copy = await timed(() => false, () => to.set(from));
       }
       out.channel = await ipc.invoke('__test_channel_stats', {});
       return out;
     })().then(done, (e) => done({ error: String(e) }));`,
    [size, n, withSmall],
  );

async function session(env, n, withSmall) {
  const s = await Session.start({ env });
  try {
    await s.ready();
    await s.cmd('POST', '/timeouts', { script: 3600000 });
    const r = await measure(s, n, withSmall);
    if (r.error) throw new Error(r.error);
    return r;
  } finally {
    await s.stop();
  }
}

const mibps = (ms) => size / MiB / (ms / 1000);
const fmt = (x) => x.toFixed(0).padStart(5);
function line(what, xs) {
  const [first, ...rest] = xs;
  const rates = rest.map(mibps).sort((a, b) => a - b);
  const median = rates[rates.length >> 1];
  console.log(
    `${what.padEnd(44)} MiB/s min ${fmt(rates[0])}  median ${fmt(median)}  max ${fmt(rates[rates.length - 1])}` +
      `   (${rest.length} runs; first run ${fmt(mibps(first))})`,
  );
}

const main = await session({}, runs, true);
if (!main.channel.calls) throw new Error('the private channel carried nothing: is build/web-extensions there?');
const anchor = await session({ BRINDLEX_TEST_EXTENSIONS_DIR: '' }, anchorRuns, false);

const ms = (x) => x.toFixed(3);
for (const [what, v] of [
  ['get_app_info', main.get_app_info],
  ['plugin:window|inner_size', main.window_inner_size],
])
  console.log(
    `small round trip, ${what}: ${ms(v.sequential)} ms each one after another, ${ms(v.overlapped)} ms each with 2000 in flight`,
  );
const mb = size / MiB;
console.log(`\n${mb} MiB, through the extension's channel:`);
line(`string argument, page -> core`, main.up);
line(`answer as bytes, core -> page`, main.downBytes);
line(`answer as a value (decoded, parsed), core -> page`, main.downValue);
console.log(`\n${mb} MiB, without the extension (WebKit's paths), the anchor:`);
line(`string argument, page -> core`, anchor.up);
line(`answer as bytes, core -> page`, anchor.downBytes);
line(`answer as a value, core -> page`, anchor.downValue);
console.log('');
line(`memory: copying ${mb} MiB inside the page`, main.copy);
