// Prints the gzip size of the JavaScript a first visit loads (the entry and its
// module preloads) and of every chunk; fails when the first visit is over budget.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const LIMIT_BYTES = 150_000;
const dist = fileURLToPath(new URL('../../dist', import.meta.url));

const gzipSize = (path) => gzipSync(readFileSync(path), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1000).toFixed(2)} kB`;

let html;
try {
  html = readFileSync(join(dist, 'index.html'), 'utf8');
} catch {
  console.error(`No build found at ${dist}: run npm run build first.`);
  process.exit(1);
}

const initial = new Set();
for (const match of html.matchAll(/<script[^>]*\stype="module"[^>]*\ssrc="\/([^"]+)"/g)) initial.add(match[1]);
for (const match of html.matchAll(/<link[^>]*\srel="modulepreload"[^>]*\shref="\/([^"]+)"/g)) initial.add(match[1]);
if (initial.size === 0) {
  console.error('The entry page names no module script.');
  process.exit(1);
}

const chunks = readdirSync(join(dist, 'assets'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => ({ name: `assets/${name}`, size: gzipSize(join(dist, 'assets', name)) }))
  .sort((a, b) => b.size - a.size);

console.log('Chunks (gzip):');
for (const chunk of chunks) {
  console.log(`  ${initial.has(chunk.name) ? '*' : ' '} ${chunk.name.padEnd(48)} ${kb(chunk.size).padStart(10)}`);
}
let total = 0;
for (const file of initial) total += gzipSize(join(dist, file));
console.log(`Initial JavaScript (* entry and module preloads, gzip): ${kb(total)} of ${kb(LIMIT_BYTES)} allowed`);
if (total > LIMIT_BYTES) {
  console.error('Initial JavaScript is over budget.');
  process.exit(1);
}
