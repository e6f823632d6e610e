#!/usr/bin/env node
// A café one year in (about 40,000 paid orders over 365 days, 306 products of
// which 100 carry photos, 8 staff, 30 tables) against the real host program:
// what Analytics loads for each period and how long it takes, the state a
// screen reloads after a sale with and without pictures, the table data of a
// guest's page, the pictures themselves, ten backup exports with the host's
// memory after each, and the import of a two-year backup with the memory
// right after it and 30 s later. Then Analytics in Chromium: the time from
// opening the screen, and from each period switch, to its figures (part
// "year").
//
// Part "periods": shops of 8,000 and of 80,000 paid sales (at the year
// shop's pace: 80,000 are two years), each written with SQL: the time of
// today's figures (Analytics' Today and the Orders screen's cards), of
// today's paid sales (the closing report's history, every page) and of All
// Time, several runs each (median and max); then the latency of an order
// submitted as staff (a small table order), p50 and p99 over 300 orders,
// alone and while two other clients reload the figures without pause (the
// cards, Today, All Time, over and over). These clients come from loopback
// addresses of their own (127.0.0.2 and up), as other devices of the shop.
// With BRASVEL_BASELINE naming another build's launcher, its program runs
// on a copy of the same shop files and its figures are printed next to this
// build's; the two take turns going first.
//
//   node bench/year_shop.mjs
//     BRASVEL_EXECUTABLE: the program's launcher (build-bench/brasvel)
//     BRASVEL_BASELINE: another build's launcher, measured next to it in part "periods"
//     VELMOR_YEAR_SHOP_PARTS: the parts to run, comma-separated (default: year,periods)
//
// Every program runs headless on a temporary home, started while this
// script holds the shop's port 7470, so it falls back to another port (after
// waiting about 15 s for 7470) and a shop's program keeps 7470.
//
// Prints figures; never fails on a time or a size.
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { createServer } from 'node:net';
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
const builds = [{ label: 'this build', executable }];
if (process.env.BRASVEL_BASELINE) {
  const baseline = resolve(process.env.BRASVEL_BASELINE);
  if (!existsSync(baseline)) throw new Error(`No launcher at ${baseline} (BRASVEL_BASELINE).`);
  builds.push({ label: 'baseline', executable: baseline });
}

const PARTS = ['year', 'periods'];
const parts = new Set((process.env.VELMOR_YEAR_SHOP_PARTS || PARTS.join(',')).split(',').map((part) => part.trim()));
for (const part of parts) {
  if (!PARTS.includes(part)) throw new Error(`VELMOR_YEAR_SHOP_PARTS: no part "${part}" (parts: ${PARTS.join(', ')}).`);
}

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
const MB = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
const ms = (value) => `${value.toFixed(0)} ms`;
const msFine = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor(p * (values.length - 1))];

// The host's resident memory, and of it the part that is its own rather
// than pages of mapped files (the database, which the long reads map, is
// the system's file cache and shared with it).
function rss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kB = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)[1]) * 1024;
  return `${MB(kB('VmRSS'))} (anonymous ${MB(kB('RssAnon'))})`;
}

// One request: the status, the bytes on the wire (gzip when the host sends
// it), the time to the last byte and the decoded body. `agent` keeps a
// client's connection; `source` is the loopback address it comes from.
function call(port, method, path, { token, body, gzip = true, type = 'application/json', agent, source } = {}) {
  return new Promise((done, fail) => {
    const started = performance.now();
    const headers = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (gzip) headers['Accept-Encoding'] = 'gzip';
    if (body !== undefined) {
      headers['Content-Type'] = type;
      headers['Content-Length'] = Buffer.byteLength(body);
    }
    const req = request({ host: '127.0.0.1', port, method, path, headers, agent, localAddress: source }, (res) => {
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

const SHOP_PORT = 7470;

// Runs `start` while this process holds the shop's port, from the start when
// it is free, else as soon as whoever holds it lets it go.
async function holdingShopPort(start) {
  let held = null;
  let done = false;
  let timer = null;
  const attempt = () =>
    new Promise((settled) => {
      const server = createServer();
      server.once('error', () => {
        settled();
        if (!done) timer = setTimeout(attempt, 20);
      });
      server.listen(SHOP_PORT, '0.0.0.0', () => {
        if (done) server.close();
        else held = server;
        settled();
      });
    });
  await attempt();
  try {
    return await start();
  } finally {
    done = true;
    clearTimeout(timer);
    held?.close();
  }
}

// The programs of `starts` ({ executable, home } each), started together.
const spawnPrograms = (starts) => holdingShopPort(() => Promise.all(starts.map((s) => spawnHost(s.executable, s.home))));

// A new home holding the shop of `options`, written while no program runs.
async function writeShopHome(options) {
  const home = mkdtempSync(join(tmpdir(), 'brasvel-year-bench-'));
  const [run] = await spawnPrograms([{ executable, home }]);
  await run.stop();
  const database = join(home, 'data', 'com.brasvel.pos', 'brasvel.db');
  const started = performance.now();
  writeYearShop(database, options);
  return { home, written: performance.now() - started };
}

// The programs of `starts` on their homes, each with its onboarding done and
// the administrator signed in.
async function openShops(starts) {
  const runs = await spawnPrograms(starts);
  return Promise.all(
    runs.map(async (run, i) => {
      const onboarding = await call(run.port, 'POST', '/api/onboarding/complete', {
        body: JSON.stringify({ settings: { businessName: 'Café de l\u2019année', language: 'French', onboardingCompleted: true } }),
      });
      if (onboarding.status !== 200) throw new Error(`onboarding failed with ${onboarding.status}`);
      const auth = await call(run.port, 'POST', '/api/auth', { body: JSON.stringify({ user_id: 'u1', pin: ADMIN_PIN }) });
      if (auth.status !== 200) throw new Error(`sign-in failed with ${auth.status}`);
      const { home } = starts[i];
      return {
        run,
        port: run.port,
        token: JSON.parse(auth.body).token,
        home,
        async stop() {
          await run.stop();
          rmSync(home, { recursive: true, force: true });
        },
      };
    }),
  );
}

async function startShop(options) {
  const { home, written } = await writeShopHome(options);
  const [shop] = await openShops([{ executable, home }]);
  return { ...shop, written };
}

// Local midnight `back` days before the day of `now` (negative: after it), in Unix ms.
const midnight = (now, back = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - back).getTime();

// The queries the page sends for each period, from the local calendar
// (frontend/src/features/orders/history.ts, periodQuery).
function periodQueries(now) {
  const bounds = (bars) => Array.from({ length: bars + 1 }, (_, i) => midnight(now, bars - 1 - i)).join(',');
  return [
    ['Today', `from=${midnight(now)}&to=${midnight(now, -1)}`],
    ['7 Days', `from=${midnight(now, 6)}&days=${bounds(7)}`],
    ['30 Days', `from=${midnight(now, 29)}&days=${bounds(30)}`],
    ['All Time', `days=${bounds(30)}`],
  ];
}

// The Orders screen's cards: every order, and today as the one day (ordersCardsQuery).
const ordersCardsQuery = (now) => `days=${midnight(now)},${midnight(now, -1)}`;

// Today's paid sales as the closing report reads them (closingReportQuery), every page:
// the orders, pages, bytes on the wire and the time of all pages.
async function todaysPaidSales(port, token, now, client = {}) {
  let cursor = null;
  const total = { orders: 0, pages: 0, bytes: 0, ms: 0 };
  do {
    const page = cursor ? `&cursor=${encodeURIComponent(cursor)}` : '';
    const path = `/api/orders/history?time=paid&from=${midnight(now)}&to=${midnight(now, -1)}&limit=5000${page}`;
    const reply = await call(port, 'GET', path, { token, ...client });
    if (reply.status !== 200) throw new Error(`history failed with ${reply.status}: ${reply.body}`);
    const { orders, next } = JSON.parse(reply.body);
    total.orders += orders.length;
    total.pages += 1;
    total.bytes += reply.bytes;
    total.ms += reply.ms;
    cursor = next;
  } while (cursor);
  return total;
}

// Part "year": the café one year in.
async function yearPart() {
  const shop = await startShop({ orders: 40000, busyDay: 150 });
  const { port } = shop.run;
  const pid = shop.run.pid;
  const token = shop.token;
  console.log(`A year's shop written in ${ms(shop.written)}; host RSS at start ${rss(pid)}`);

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
    const day = await todaysPaidSales(port, token, now);
    console.log(`  closing report's day: ${day.orders} orders, ${kB(day.bytes)}, ${ms(day.ms)}`);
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
    console.log(`  export ${String(i).padStart(2)}: ${MB(reply.bytes)} in ${ms(reply.ms)}, RSS ${rss(pid)}`);
  }

  console.log('\nImport of a two-year backup:');
  const older = await startShop({ orders: 80000, days: 730, seed: 2 });
  const document = await call(older.run.port, 'GET', '/api/backup/export', { token: older.token, gzip: false });
  await older.stop();
  console.log(`  two-year document: ${MB(document.bytes)} (one year: ${MB(exported.length)})`);
  const imported = await call(port, 'POST', '/api/backup/import', { token, body: document.body });
  console.log(`  import: ${imported.status} in ${ms(imported.ms)}, RSS right after ${rss(pid)}`);
  await new Promise((done) => setTimeout(done, 30000));
  console.log(`  RSS 30 s after the import: ${rss(pid)}`);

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
}

// The year shop's pace: 40,000 paid sales a year.
const SALES_A_YEAR = 40000;
const BUSY_TODAY = 150;
const FIGURE_RUNS = 7;
const SUBMITS = 300;
const SUBMIT_BLOCK = 50;

// A client of its own: one kept connection from its own loopback address.
const client = (source) => ({ source, agent: new Agent({ keepAlive: true, maxSockets: 1 }) });

// A small table order as the benchmarks submit one, sent as staff (orders
// without a session are limited per address).
const submitOrder = (shop, from) =>
  call(shop.port, 'POST', '/api/orders/submit', {
    token: shop.token,
    body: JSON.stringify({ table_number: 3, items: [{ product_id: 'p2', qty: 1 }, { product_id: 'p3', qty: 2 }] }),
    ...from,
  });

async function summary(shop, query, from) {
  const reply = await call(shop.port, 'GET', `/api/orders/summary?${query}`, { token: shop.token, ...from });
  if (reply.status !== 200) throw new Error(`summary ${query} failed with ${reply.status}: ${reply.body}`);
  return reply;
}

// The summary queries of Analytics' Today and All Time and of the Orders screen's cards.
function figureQueries(now) {
  const periods = new Map(periodQueries(now));
  return { today: periods.get('Today'), allTime: periods.get('All Time'), cards: ordersCardsQuery(now) };
}

// The figures a screen reloads, by name: Analytics' Today, the Orders
// screen's cards, today's paid sales (every page) and All Time.
function figureReads(now) {
  const { today, allTime, cards } = figureQueries(now);
  return [
    ['Today (Analytics)', (shop, from) => summary(shop, today, from)],
    ['Orders screen cards', (shop, from) => summary(shop, cards, from)],
    ["today's paid sales", (shop, from) => todaysPaidSales(shop.port, shop.token, now, from)],
    ['All Time', (shop, from) => summary(shop, allTime, from)],
  ];
}

// Two clients reloading the figures without pause, each: the Orders
// screen's cards, then Analytics' Today, then All Time, over and over.
function reloading(shop, now) {
  const { today, allTime, cards } = figureQueries(now);
  let stopped = false;
  let loops = 0;
  const loop = async (from) => {
    while (!stopped) {
      for (const query of [cards, today, allTime]) await summary(shop, query, from);
      loops += 1;
    }
    from.agent.destroy();
  };
  const running = [loop(client('127.0.0.3')), loop(client('127.0.0.4'))];
  return async () => {
    stopped = true;
    await Promise.all(running);
    return loops;
  };
}

// Runs `measure(shop)` for each shop `times` times, the shops taking turns
// going first.
async function inTurns(shops, times, measure) {
  for (let i = 0; i < times; i += 1) {
    for (const shop of i % 2 === 0 ? shops : [...shops].reverse()) await measure(shop);
  }
}

async function periodsAt(sales) {
  const days = Math.round((sales / SALES_A_YEAR) * 365);
  const { home, written } = await writeShopHome({ orders: sales - BUSY_TODAY, days, busyDay: BUSY_TODAY });
  const homes = [home];
  for (let i = 1; i < builds.length; i += 1) {
    homes.push(mkdtempSync(join(tmpdir(), 'brasvel-year-bench-')));
    cpSync(home, homes[i], { recursive: true });
  }
  const shops = await openShops(builds.map((build, i) => ({ executable: build.executable, home: homes[i] })));
  shops.forEach((shop, i) => Object.assign(shop, { label: builds[i].label, times: new Map(), submits: {} }));
  try {
    console.log(
      `\n${sales.toLocaleString('en')} paid sales over ${days} days, ${BUSY_TODAY} of them today (written in ${ms(written)}):`,
    );
    const row = (label, cells) =>
      console.log(`  ${cells.length > 0 ? label.padEnd(44) : label}${cells.map((c) => c.padStart(22)).join('')}`);
    row('', shops.map((shop) => shop.label));

    const now = new Date();
    const reader = client('127.0.0.2');
    const reads = figureReads(now);
    const counts = new Map();
    await inTurns(shops, FIGURE_RUNS, async (shop) => {
      for (const [name, read] of reads) {
        const reply = await read(shop, reader);
        if (!shop.times.has(name)) shop.times.set(name, []);
        shop.times.get(name).push(reply.ms);
        if (reply.pages !== undefined) {
          counts.set(name, `${reply.orders} orders, ${reply.pages} page${reply.pages === 1 ? '' : 's'}`);
        }
      }
    });
    reader.agent.destroy();
    row(`figures, ${FIGURE_RUNS} runs each: median / max`, []);
    const cell = (times) => `${msFine(median(times))} / ${msFine(Math.max(...times))}`;
    for (const [name] of reads) {
      const label = counts.has(name) ? `${name} (${counts.get(name)})` : name;
      row(`  ${label}`, shops.map((shop) => cell(shop.times.get(name))));
    }

    // Orders in blocks, the shops taking turns, so that both see the same conditions.
    const submitter = client('127.0.0.5');
    const reloads = 'while 2 clients reload the figures';
    for (const [condition, withReloads] of [['alone', false], [reloads, true]]) {
      await inTurns(shops, SUBMITS / SUBMIT_BLOCK, async (shop) => {
        const stopReloads = withReloads ? reloading(shop, now) : null;
        const times = (shop.submits[condition] ??= { ms: [], loops: 0 }).ms;
        for (let i = 0; i < SUBMIT_BLOCK; i += 1) {
          const reply = await submitOrder(shop, submitter);
          if (reply.status !== 200) throw new Error(`submit failed with ${reply.status}: ${reply.body}`);
          times.push(reply.ms);
        }
        if (stopReloads) shop.submits[condition].loops += await stopReloads();
      });
    }
    submitter.agent.destroy();
    row(`order submit, ${SUBMITS} orders: p50 / p99`, []);
    for (const condition of Object.keys(shops[0].submits)) {
      row(
        `  ${condition}`,
        shops.map((shop) => {
          const { ms: times } = shop.submits[condition];
          return `${msFine(percentile(times, 0.5))} / ${msFine(percentile(times, 0.99))}`;
        }),
      );
    }
    row('  reload loops meanwhile', shops.map((shop) => String(shop.submits[reloads].loops)));
  } finally {
    for (const shop of shops) await shop.stop();
  }
}

// Part "periods": today's figures, All Time and order latency as the shop grows.
async function periodsPart() {
  console.log('\nPeriod figures and order submission as the shop grows' +
    (builds.length > 1 ? ` (this build: ${builds[0].executable}; baseline: ${builds[1].executable})` : ''));
  for (const sales of [8000, 80000]) await periodsAt(sales);
}

if (parts.has('year')) await yearPart();
if (parts.has('periods')) await periodsPart();
