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
import { join } from 'node:path';

import {
  MB, benchBuilds, call, client, figureQueries, historyWalk, inTurns, kB, median, midnight, ms, msFine, periodQueries,
  reloading, repoRoot, row, rss, shopsOfBuilds, startShop, submitLatencies, summary,
} from './shop_bench.mjs';

const { ADMIN_PIN, launchBrowser } = await import(join(repoRoot, 'frontend', 'browser-tests', 'harness.mjs'));
const { signIn } = await import(join(repoRoot, 'frontend', 'browser-tests', 'shop.mjs'));
const { goTo } = await import(join(repoRoot, 'frontend', 'browser-tests', 'backoffice-support.mjs'));

const builds = benchBuilds();
const { executable } = builds[0];

const PARTS = ['year', 'periods'];
const parts = new Set((process.env.VELMOR_YEAR_SHOP_PARTS || PARTS.join(',')).split(',').map((part) => part.trim()));
for (const part of parts) {
  if (!PARTS.includes(part)) throw new Error(`VELMOR_YEAR_SHOP_PARTS: no part "${part}" (parts: ${PARTS.join(', ')}).`);
}

// Today's paid sales as the closing report reads them (closingReportQuery), every page.
const todaysPaidSales = (port, token, now, from = {}) =>
  historyWalk(port, token, `time=paid&from=${midnight(now)}&to=${midnight(now, -1)}&limit=5000`, from);

// Part "year": the café one year in.
async function yearPart() {
  const shop = await startShop(executable, { orders: 40000, busyDay: 150 });
  const { port, pid } = shop;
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
  const older = await startShop(executable, { orders: 80000, days: 730, seed: 2 });
  const document = await call(older.port, 'GET', '/api/backup/export', { token: older.token, gzip: false });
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

async function periodsAt(sales) {
  const days = Math.round((sales / SALES_A_YEAR) * 365);
  const { shops, written } = await shopsOfBuilds(builds, { orders: sales - BUSY_TODAY, days, busyDay: BUSY_TODAY });
  shops.forEach((shop) => Object.assign(shop, { times: new Map() }));
  try {
    console.log(
      `\n${sales.toLocaleString('en')} paid sales over ${days} days, ${BUSY_TODAY} of them today (written in ${ms(written)}):`,
    );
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

    await submitLatencies(shops, [
      ['alone', null],
      ['while 2 clients reload the figures', (shop) => reloading(shop, now)],
    ]);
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
