#!/usr/bin/env node
// A café one year in (about 40,000 paid orders over 365 days, 306 products of
// which 100 carry photos, 8 staff, 30 tables) against the real host program:
// what Analytics loads for each period and how long it takes, the state a
// screen reloads after a sale with and without pictures, the table data of a
// guest's page, the pictures themselves, ten backup exports with the host's
// memory after each, and the import of a two-year backup with the memory
// right after it and 30 s later. Then Analytics in Chromium: the time from
// opening the screen, and from each period switch, to its figures.
//
//   node bench/year_shop.mjs        BRASVEL_EXECUTABLE: the host program (build-bench/brasvel)
//
// Prints figures; never fails on a time or a size.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const { ADMIN_PIN, spawnHost, launchBrowser } = await import(join(repoRoot, 'frontend', 'browser-tests', 'harness.mjs'));
const { writeYearShop } = await import(join(repoRoot, 'frontend', 'browser-tests', 'year-shop.mjs'));
const { signIn } = await import(join(repoRoot, 'frontend', 'browser-tests', 'shop.mjs'));
const { goTo } = await import(join(repoRoot, 'frontend', 'browser-tests', 'backoffice-support.mjs'));

const executable = resolve(repoRoot, process.env.BRASVEL_EXECUTABLE ?? 'build-bench/brasvel');
if (!existsSync(executable)) throw new Error(`No host program at ${executable}: set BRASVEL_EXECUTABLE.`);

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
const MB = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const ms = (value) => `${value.toFixed(0)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function rss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
}

// One request: the status, the bytes on the wire (gzip when the host sends
// it), the time to the last byte and the decoded body.
function call(port, method, path, { token, body, gzip = true, type = 'application/json' } = {}) {
  return new Promise((done, fail) => {
    const started = performance.now();
    const headers = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (gzip) headers['Accept-Encoding'] = 'gzip';
    if (body !== undefined) {
      headers['Content-Type'] = type;
      headers['Content-Length'] = Buffer.byteLength(body);
    }
    const req = request({ host: '127.0.0.1', port, method, path, headers }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        const text = res.headers['content-encoding'] === 'gzip' ? gunzipSync(raw) : raw;
        done({ status: res.statusCode, bytes: raw.length, ms: performance.now() - started, body: text, headers: res.headers });
      });
      res.on('error', fail);
    });
    req.on('error', fail);
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

async function startShop(options) {
  const home = mkdtempSync(join(tmpdir(), 'brasvel-year-bench-'));
  let run = await spawnHost(executable, home);
  await run.stop();
  const database = join(home, 'data', 'com.brasvel.pos', 'brasvel.db');
  const started = performance.now();
  writeYearShop(database, options);
  const written = performance.now() - started;
  run = await spawnHost(executable, home);
  const onboarding = await call(run.port, 'POST', '/api/onboarding/complete', {
    body: JSON.stringify({ settings: { businessName: 'Café de l\u2019année', language: 'French', onboardingCompleted: true } }),
  });
  if (onboarding.status !== 200) throw new Error(`onboarding failed with ${onboarding.status}`);
  const auth = await call(run.port, 'POST', '/api/auth', { body: JSON.stringify({ user_id: 'u1', pin: ADMIN_PIN }) });
  if (auth.status !== 200) throw new Error(`sign-in failed with ${auth.status}`);
  const token = JSON.parse(auth.body).token;
  return {
    run,
    token,
    written,
    home,
    async stop() {
      await run.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The queries the page sends for each period, from the local calendar.
function periodQueries(now) {
  const midnight = (back) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - back).getTime();
  const bounds = (bars) => Array.from({ length: bars + 1 }, (_, i) => midnight(bars - 1 - i)).join(',');
  return [
    ['Today', `from=${midnight(0)}&to=${midnight(-1)}`],
    ['7 Days', `from=${midnight(6)}&days=${bounds(7)}`],
    ['30 Days', `from=${midnight(29)}&days=${bounds(30)}`],
    ['All Time', `days=${bounds(30)}`],
  ];
}

const shop = await startShop({ orders: 40000, busyDay: 150 });
const { port } = shop.run;
const pid = shop.run.pid;
const token = shop.token;
console.log(`A year's shop written in ${ms(shop.written)}; host RSS at start ${MB(rss(pid))}`);

console.log('\nAnalytics, one request per period (median of 5; wire bytes with gzip):');
const now = new Date();
for (const [label, query] of periodQueries(now)) {
  const runs = [];
  for (let i = 0; i < 5; i += 1) runs.push(await call(port, 'GET', `/api/orders/summary?${query}`, { token }));
  if (runs[0].status !== 200) throw new Error(`summary ${label} failed with ${runs[0].status}: ${runs[0].body}`);
  const figures = JSON.parse(runs[0].body);
  console.log(
    `  ${label.padEnd(9)} ${kB(runs[0].bytes).padStart(9)}  ${ms(median(runs.map((r) => r.ms))).padStart(7)}  ` +
      `(${figures.orders} orders, ${figures.revenue.toFixed(2)})`,
  );
}
{
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  let cursor = null;
  let bytes = 0;
  let time = 0;
  let orders = 0;
  do {
    const reply = await call(port, 'GET', `/api/orders/history?time=paid&from=${midnight}&to=${tomorrow}&limit=5000${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ''}`, { token });
    const page = JSON.parse(reply.body);
    bytes += reply.bytes;
    time += reply.ms;
    orders += page.orders.length;
    cursor = page.next;
  } while (cursor);
  console.log(`  closing report's day: ${orders} orders, ${kB(bytes)}, ${ms(time)}`);
}

console.log('\nWhat a screen reloads after a sale (median of 5 sales, each followed by the reload):');
async function afterSales(path) {
  const runs = [];
  for (let i = 0; i < 5; i += 1) {
    const sale = await call(port, 'POST', '/api/orders/record', {
      token,
      body: JSON.stringify({
        id: `bench-${path}-${Date.now()}-${i}`,
        datetime: new Date().toISOString(),
        items: [{ product_id: 'yp-0001', qty: 1 }],
        payment_method: 'cash',
      }),
    });
    if (sale.status !== 200) throw new Error(`sale failed with ${sale.status}: ${sale.body}`);
    runs.push(await call(port, 'GET', path, { token }));
  }
  return { bytes: median(runs.map((r) => r.bytes)), time: median(runs.map((r) => r.ms)), body: runs.at(-1).body };
}
for (const path of ['/api/state', '/api/state?images=url', '/api/table-data', '/api/table-data?images=url']) {
  const { bytes, time } = await afterSales(path);
  console.log(`  ${path.padEnd(28)} ${kB(bytes).padStart(10)}  ${ms(time).padStart(7)}`);
}
{
  const lean = JSON.parse((await call(port, 'GET', '/api/state?images=url', { token })).body);
  const addresses = lean.products.map((p) => p.image).filter((image) => image.startsWith('/api/'));
  let bytes = 0;
  const started = performance.now();
  for (const address of addresses) bytes += (await call(port, 'GET', address)).bytes;
  console.log(`  pictures, each once: ${addresses.length} pictures, ${MB(bytes)}, ${ms(performance.now() - started)}`);
}

console.log('\nBackup export, ten times (host RSS after each):');
let exported = null;
for (let i = 1; i <= 10; i += 1) {
  const reply = await call(port, 'GET', '/api/backup/export', { token, gzip: false });
  if (reply.status !== 200) throw new Error(`export failed with ${reply.status}`);
  exported = reply.body;
  console.log(`  export ${String(i).padStart(2)}: ${MB(reply.bytes)} in ${ms(reply.ms)}, RSS ${MB(rss(pid))}`);
}

console.log('\nImport of a two-year backup:');
const older = await startShop({ orders: 80000, days: 730, seed: 2 });
const document = await call(older.run.port, 'GET', '/api/backup/export', { token: older.token, gzip: false });
await older.stop();
console.log(`  two-year document: ${MB(document.bytes)} (one year: ${MB(exported.length)})`);
const imported = await call(port, 'POST', '/api/backup/import', { token, body: document.body });
console.log(`  import: ${imported.status} in ${ms(imported.ms)}, RSS right after ${MB(rss(pid))}`);
await new Promise((done) => setTimeout(done, 30000));
console.log(`  RSS 30 s after the import: ${MB(rss(pid))}`);

console.log('\nAnalytics in Chromium (two-year shop now; time to the figures):');
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  let analyticsBytes = 0;
  page.on('response', async (response) => {
    if (response.url().includes('/api/orders/')) {
      const body = await response.body().catch(() => Buffer.alloc(0));
      analyticsBytes += Number(response.headers()['content-length'] ?? body.length);
    }
  });
  await page.goto(`http://127.0.0.1:${port}/`);
  await signIn(page, 'Admin', ADMIN_PIN);
  const summaryOf = async (action) => {
    analyticsBytes = 0;
    const started = performance.now();
    const answered = page.waitForResponse((r) => r.url().includes('/api/orders/summary'));
    await action();
    const reply = await answered;
    const figures = await reply.json();
    const revenue = figures.revenue.toFixed(2);
    await page.getByText(new RegExp(revenue.replace('.', '[.,]'))).first().waitFor();
    return { time: performance.now() - started, bytes: analyticsBytes };
  };
  const opened = await summaryOf(() => goTo(page, '/analytics'));
  console.log(`  open (Today): ${ms(opened.time)}, ${kB(opened.bytes)} of order data`);
  for (const label of ['7 Days', '30 Days', 'All Time']) {
    const switched = await summaryOf(() => page.getByRole('button', { name: label, exact: true }).click());
    console.log(`  ${label.padEnd(9)}: ${ms(switched.time)}, ${kB(switched.bytes)} of order data`);
  }
} finally {
  await browser.close();
  await shop.stop();
}
