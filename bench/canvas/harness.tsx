// Benchmark harness: the real editing canvas with instruments around it (React's profiler,
// the scene graph's draw events) and the stores within reach of the driving script. Built
// separately from the product; see run.mjs.
import { Profiler, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import Konva from 'konva';
import './harness.css';
import '../../ui/src/shell/texts';
import { EditorCanvas } from '../../ui/src/editor/canvas/EditorCanvas';
import { useDocumentStore } from '../../ui/src/editor/store';
import { usePreferencesStore } from '../../ui/src/settings/preferences';

interface Sample {
  react: number;
  draw: number;
}

const samples: Sample[] = [];
let pendingReact = 0;

// Every layer's draw time within one animation frame adds up to that frame's drawing.
let frameDraw = 0;
let frameOpen = false;
function attachDrawProbe(): void {
  const layers = Konva.stages[0]?.getLayers() ?? [];
  if (layers.length === 0) {
    requestAnimationFrame(attachDrawProbe);
    return;
  }
  for (const layer of layers) {
    let start = 0;
    layer.on('beforeDraw', () => (start = performance.now()));
    layer.on('draw', () => {
      frameDraw += performance.now() - start;
      if (frameOpen) return;
      frameOpen = true;
      // A task runs only after every animation-frame callback of this frame.
      setTimeout(() => {
        frameOpen = false;
        samples.push({ react: pendingReact, draw: frameDraw });
        pendingReact = 0;
        frameDraw = 0;
        drawn.forEach((fn) => fn());
        drawn.length = 0;
      }, 0);
    });
  }
}
const drawn: (() => void)[] = [];

Object.assign(window, {
  bench: {
    doc: useDocumentStore,
    prefs: usePreferencesStore,
    samples,
    nextDraw: () => new Promise<void>((ok) => drawn.push(ok)),
    reset: () => {
      samples.length = 0;
      pendingReact = 0;
    },
  },
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <div style={{ position: 'fixed', inset: 0 }}>
      <Profiler id="canvas" onRender={(_id, _phase, actual) => (pendingReact += actual)}>
        <EditorCanvas />
      </Profiler>
    </div>
  </StrictMode>,
);
attachDrawProbe();
