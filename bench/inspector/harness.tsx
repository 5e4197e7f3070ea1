// Benchmark harness: the real inspector at its panel width, with React's profiler around it
// and the stores within reach of the driving script. Built separately; see run.mjs.
import { Profiler } from 'react';
import { createRoot } from 'react-dom/client';
import './harness.css';
import '../../ui/src/shell/texts';
import { Inspector } from '../../ui/src/editor/inspector/Inspector';
import { useDocumentStore } from '../../ui/src/editor/store';
import { usePreferencesStore } from '../../ui/src/settings/preferences';

let reactMs = 0;

declare global {
  interface Window {
    bench: {
      doc: typeof useDocumentStore;
      prefs: typeof usePreferencesStore;
      /** Runs `change`, waits until React has committed and the layout is done; answers the times. */
      measure(change: () => void): Promise<{ total: number; react: number }>;
    };
  }
}

window.bench = {
  doc: useDocumentStore,
  prefs: usePreferencesStore,
  measure: async (change) => {
    reactMs = 0;
    const t0 = performance.now();
    change();
    // Store updates render synchronously in a microtask; a message task runs after it.
    await new Promise<void>((ok) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => ok();
      ch.port2.postMessage(null);
    });
    // Style and layout of the new inspector, as the next frame would need them.
    void document.body.offsetHeight;
    return { total: performance.now() - t0, react: reactMs };
  },
};

createRoot(document.getElementById('root')!).render(
  <div style={{ width: 288, height: 900 }} className="flex flex-col bg-bx-side">
    <Profiler id="inspector" onRender={(_id, _phase, actual) => (reactMs += actual)}>
      <Inspector />
    </Profiler>
  </div>,
);
