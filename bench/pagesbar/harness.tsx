// Benchmark harness: the real pages bar under a stand-in canvas, React's profiler around it,
// and the stores within reach of the driving script. Built separately; see run.mjs.
import { Profiler, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './harness.css';
import '../../ui/src/shell/texts';
import { PagesBar } from '../../ui/src/editor/pages-bar/PagesBar';
import { useDocumentStore } from '../../ui/src/editor/store';
import { usePreferencesStore } from '../../ui/src/settings/preferences';

const renders: number[] = [];

Object.assign(window, {
  bench: { doc: useDocumentStore, prefs: usePreferencesStore, renders },
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <div style={{ position: 'fixed', inset: 0, display: 'flex', flexDirection: 'column' }}>
      <div style={{ flex: 1 }} />
      <Profiler id="pages-bar" onRender={(_id, _phase, actual) => renders.push(actual)}>
        <PagesBar />
      </Profiler>
    </div>
  </StrictMode>,
);
