// Drags files from another application: the test build's drag source offers them, and xdotool
// presses on it (top right of the screen), carries the drag to `to` (screen pixels) and
// releases there.
import { spawn, execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const sourceBinary = resolve(here, '../../build/brindlex-drag-source');

export async function dragFilesTo(files, to) {
  const source = spawn(sourceBinary, files, { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((ok) => source.stdout.once('data', ok));
    await new Promise((ok) => setTimeout(ok, 300));
    const xdo = (...args) => execFileSync('xdotool', args.map(String));
    const from = { x: 1650, y: 90 };
    xdo('mousemove', from.x, from.y, 'sleep', 0.3, 'mousedown', 1, 'sleep', 0.3);
    for (let i = 0; i <= 10; i++) {
      const x = Math.round(from.x + ((to.x - from.x) * i) / 10);
      const y = Math.round(from.y + ((to.y - from.y) * i) / 10);
      xdo('mousemove', x, y, 'sleep', 0.1);
    }
    xdo('sleep', 0.5, 'mouseup', 1, 'sleep', 1.0);
  } finally {
    source.kill();
  }
}
