/// <reference types="vitest" />
import { defineConfig } from 'vite';

// The shell embeds exactly index.html, one script module and one style sheet,
// so the build has no public folder, no source maps and no code splitting.
export default defineConfig({
  publicDir: false,
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Component tests and the bridge tests need a document.
    environmentMatchGlobs: [
      ['src/**/*.test.tsx', 'jsdom'],
      ['src/api/**', 'jsdom'],
    ],
  },
});
