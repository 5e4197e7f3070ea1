import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  root: __dirname,
  base: './',
  plugins: [tailwindcss()],
  esbuild: { jsx: 'automatic' },
  build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  // Profiling builds keep React's profiler on.
  resolve: { alias: { 'react-dom/client': 'react-dom/profiling' } },
});
