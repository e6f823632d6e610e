import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The development server's address and the build folder come from the
// application's one configuration file; the build folder is relative to it.
const configUrl = new URL('../config/app.json', import.meta.url);
const appConfig = JSON.parse(readFileSync(configUrl, 'utf8')) as {
  devServer: string;
  frontendDist: string;
  contentSecurityPolicy: string;
};
const devServerPort = Number(new URL(appConfig.devServer).port);

// The WhatsApp gateway's API domain is defined once, as the one https://*.{domain}
// source of the desktop window's connect-src: every instance has its own host under it.
function whatsAppApiDomain(policy: string): string {
  const connect = policy
    .split(';')
    .map((directive) => directive.trim().split(/\s+/))
    .find(([name]) => name === 'connect-src');
  const domains = (connect ?? []).filter((source) => source.startsWith('https://*.')).map((source) => source.slice(10));
  if (domains.length !== 1 || !/^[a-z0-9.-]+$/.test(domains[0])) {
    throw new Error("config/app.json: the policy's connect-src must hold exactly one https://*.{domain} source, the WhatsApp gateway's");
  }
  return domains[0];
}

// VELMOR_WHATSAPP_API_BASE sends the page's gateway calls to a gateway on this
// machine (tests); release builds leave it unset. Only this one variable is read:
// the other VELMOR_ settings (PINs among them) never reach the bundle.
function whatsAppApiBase(value: string | undefined): string {
  if (value === undefined || value === '') return '';
  const match = /^http:\/\/(?:127\.0\.0\.1|localhost):(\d{1,5})$/.exec(value);
  if (!match || Number(match[1]) < 1 || Number(match[1]) > 65535) {
    throw new Error('VELMOR_WHATSAPP_API_BASE must be http://127.0.0.1:<port> or http://localhost:<port>');
  }
  return value;
}

const host = 'http://127.0.0.1:7470';
const outDir = fileURLToPath(new URL(appConfig.frontendDist, configUrl));

// Writes `<file>.gz` beside every text file of the build (HTML, scripts,
// styles, SVG), so that the host sends browsers the compressed form without
// compressing per request; none where gzip would not be smaller. The folder
// is the one this build writes (`--outDir` included), never another.
function precompress(): Plugin {
  let folder = '';
  const textFile = /\.(html|js|mjs|css|svg|json|txt|webmanifest)$/i;
  const files = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) return files(path);
      return entry.isFile() ? [path] : [];
    });
  return {
    name: 'precompress',
    apply: 'build',
    configResolved(config) {
      folder = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      for (const file of files(folder).filter((path) => textFile.test(path))) {
        const bytes = readFileSync(file);
        const packed = gzipSync(bytes, { level: 9 });
        if (packed.length < bytes.length) writeFileSync(`${file}.gz`, packed);
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), precompress()],
  define: {
    __WHATSAPP_API_DOMAIN__: JSON.stringify(whatsAppApiDomain(appConfig.contentSecurityPolicy)),
    __WHATSAPP_API_BASE__: JSON.stringify(whatsAppApiBase(process.env.VELMOR_WHATSAPP_API_BASE)),
  },
  build: {
    outDir,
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
