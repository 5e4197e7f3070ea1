// Bridge benchmark: round trip of a small command, and 64 MB strings page ->
// core and core -> page, timed inside the page of the test build.
// Run: bash bench/bridge/run  (needs build/brindlex-testbuild)
import { Session } from '../../e2e/native/webdriver.js';

const MB = 1 << 20;
const size = Number(process.env.BENCH_MB ?? 64) * MB;

const s = await Session.start();
try {
  await s.ready();
  await s.cmd('POST', '/timeouts', { script: 600000 });
  const r = await s.execAsync(
    `const [size, done] = arguments;
     (async () => {
       const ipc = __BRINDLEX_IPC__;
       const now = () => performance.now();
       const stats = (xs) => { xs.sort((a, b) => a - b); return { median: xs[xs.length >> 1], p95: xs[Math.floor(xs.length * 0.95)], mean: xs.reduce((a, b) => a + b, 0) / xs.length }; };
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
       const out = {};
       out.get_app_info = await small('get_app_info', {});
       out.window_inner_size = await small('plugin:window|inner_size', {});
       const big = 'A'.repeat(size - 1) + 'B';
       const up = [];
       for (let i = 0; i < 5; i++) { const a = now(); const n = await ipc.invoke('__test_sink', { text: big }); up.push(now() - a); if (n !== size) throw 'sink answered ' + n; }
       const down = [];
       for (let i = 0; i < 5; i++) { const a = now(); const v = await ipc.invoke('__test_source', { length: size }); down.push(now() - a); if (v.length !== size) throw 'source length ' + v.length; }
       out.page_to_core_ms = stats(up);
       out.core_to_page_ms = stats(down);
       return out;
     })().then(done, (e) => done({ error: String(e) }));`,
    [size],
  );
  if (r.error) throw new Error(r.error);
  const fmt = (x) => x.toFixed(3);
  const mbps = (ms) => ((size / MB) / (ms / 1000)).toFixed(0);
  for (const [what, v] of [['get_app_info', r.get_app_info], ['plugin:window|inner_size', r.window_inner_size]])
    console.log(`small round trip, ${what}: ${fmt(v.sequential)} ms each one after another, ${fmt(v.overlapped)} ms each with 2000 in flight`);
  console.log(`${size / MB} MB string page -> core: median ${fmt(r.page_to_core_ms.median)} ms = ${mbps(r.page_to_core_ms.median)} MB/s`);
  console.log(`${size / MB} MB string core -> page: median ${fmt(r.core_to_page_ms.median)} ms = ${mbps(r.core_to_page_ms.median)} MB/s`);
} finally {
  await s.stop();
}
