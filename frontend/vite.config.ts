import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The development server's address and the build folder come from the
// application's one configuration file; the build folder is relative to it.
const configUrl = new URL('../config/app.json', import.meta.url);
const appConfig = JSON.parse(readFileSync(configUrl, 'utf8')) as { devServer: string; frontendDist: string };
const devServerPort = Number(new URL(appConfig.devServer).port);

const host = 'http://127.0.0.1:7470';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL(appConfig.frontendDist, configUrl)),
    emptyOutDir: true,
    // Font files stay files: the content security policy allows fonts from the page's own origin only.
    assetsInlineLimit: (file) => (file.endsWith('.woff2') ? false : undefined),
    rolldownOptions: {
      output: {
        // The UI library's core in its own preloaded chunk.
        advancedChunks: {
          groups: [{ name: 'vendor', test: /[\\/]node_modules[\\/](react|scheduler)[\\/]/ }],
        },
      },
    },
  },
  server: {
    port: devServerPort,
    strictPort: true,
    proxy: {
      '/api': { target: host, ws: true },
      '/product-images': { target: host },
    },
  },
  test: {
    environment: 'jsdom',
    // Dates read in one fixed zone, an hour east of UTC with no summer time.
    env: { TZ: 'Etc/GMT-1' },
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
