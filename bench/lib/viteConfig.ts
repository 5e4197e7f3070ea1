// The vite configuration of a benchmark harness folder: a profiling build of the interface's React.
import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';

export const harnessConfig = (root: string) =>
  defineConfig({
    root,
    base: './',
    plugins: [tailwindcss()],
    esbuild: { jsx: 'automatic' },
    build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 8192 },
    // Profiling builds keep React's profiler on.
    resolve: { alias: { 'react-dom/client': 'react-dom/profiling' } },
  });
