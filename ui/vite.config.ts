/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';
import { resolve } from 'node:path';

// The built files are embedded into the executable; `base` stays absolute so the
// custom scheme can serve them by path.
// Files the native build generates (the level-l1 label) are imported as
// '@generated/…' from its build tree.
const generated = process.env.BRINDLEX_GENERATED_UI ?? resolve(__dirname, '../build/generated/ui');

export default defineConfig({
  base: '/',
  resolve: { alias: { '@generated': generated } },
  publicDir: '../resources/web',
  plugins: [tailwindcss()],
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 8192,
    modulePreload: false,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
