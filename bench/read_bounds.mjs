#!/usr/bin/env node
// What the long reads leave behind them on a shop of 80,000 paid sales (the
// year shop's pace: two years), for each build side by side:
//
//   history  every page of a window covering all sales (from/to, 5,000 a
//            page, following `next` to the end) against the same paging
//            without a window: the time of each whole walk (median / max)
//   orders   order submit p50 / p99: alone, while two clients reload the
//            figures, and while another client exports the backup over and over
//   wal      the size of brasvel.db-wal, sampled every second while two
//            clients reload All Time without pause and one submits orders
//            (one after another, then 10 a second) for 60 s (the peak, and the size once they stop), then 10 s after
//   flood    3,000 connections from 127.0.0.2, opened as fast as the bench
//            can (at most 256 connecting at once): each sends a request
//            refused from its head (a sign-in declaring a body over the
//            limit), then keeps sending without reading for 3 s and closes.
//            The program's VmRSS and RssAnon before, at the peak and 15 s
//            after, what became of the connections, and whether the counter
//            (127.0.0.1, a new connection each time) got /api/health answered
//
// The other clients come from loopback addresses of their own (127.0.0.3 and
// up), as other devices of the shop; every loop stops by itself after a
// bounded count and time. The builds take turns going first.
//
//   node bench/read_bounds.mjs
//     BRASVEL_EXECUTABLE: the program's launcher (build-bench/brasvel)
//     BRASVEL_BASELINE: another build's launcher, measured next to it on a copy of the same shop
//     VELMOR_READ_BOUNDS_PARTS: the parts to run, comma-separated (default: history,orders,wal,flood)
//
// Prints figures; never fails on a time or a size.
import { statSync } from 'node:fs';
import { connect } from 'node:net';

import {
  MB, benchBuilds, call, client, databaseOf, figureQueries, historyWalk, inTurns, median, memory, midnight, ms,
  msFine, pause, percentile, readersFrom, reloading, row, shopsOfBuilds, submitLatencies, submitOrder, summary,
  twoReaders,
} from './shop_bench.mjs';

const builds = benchBuilds();

const PARTS = ['history', 'orders', 'wal', 'flood'];
const parts = new Set((process.env.VELMOR_READ_BOUNDS_PARTS || PARTS.join(',')).split(',').map((part) => part.trim()));
for (const part of parts) {
  if (!PARTS.includes(part)) throw new Error(`VELMOR_READ_BOUNDS_PARTS: no part "${part}" (parts: ${PARTS.join(', ')}).`);
}

const SALES = 80000;
const DAYS = 730;
const BUSY_TODAY = 150;

// Part "history": a window over every sale against no window, page by page.
const WALKS = 3;
async function historyPart(shops, now) {
  const walks = [
    ['window over all sales', `from=${midnight(now, DAYS + 1)}&to=${midnight(now, -1)}&limit=5000`],
    ['no window', 'limit=5000'],
  ];
  const reader = client('127.0.0.3');
  const times = new Map(shops.map((shop) => [shop, new Map(walks.map(([name]) => [name, []]))]));
  const counts = new Map();
  await inTurns(shops, WALKS, async (shop) => {
    for (const [name, query] of walks) {
      const walk = await historyWalk(shop.port, shop.token, query, reader);
      times.get(shop).get(name).push(walk.ms);
      const count = `${walk.orders} orders, ${walk.pages} pages, ${MB(walk.bytes)}`;
      if (counts.has(name) && counts.get(name) !== count) console.log(`  (${shop.label}: ${name} gave ${count})`);
      counts.set(name, count);
    }
  });
  reader.agent.destroy();
  row(`history walks, ${WALKS} each: median / max`, []);
  for (const [name] of walks) {
    row(
      `  ${name}`,
      shops.map((shop) => {
        const walk = times.get(shop).get(name);
        return `${ms(median(walk))} / ${ms(Math.max(...walk))}`;
      }),
    );
    console.log(`      (${counts.get(name)} a walk)`);
  }
}

// Part "orders": order latency alone, beside the figures' readers and beside exports.
function exporting(shop) {
  return readersFrom(['127.0.0.6'], async (from) => {
    const reply = await call(shop.port, 'GET', '/api/backup/export', { token: shop.token, gzip: false, ...from });
    if (reply.status !== 200) throw new Error(`export failed with ${reply.status}`);
  });
}

async function ordersPart(shops, now) {
  await submitLatencies(shops, [
    ['alone', null],
    ['while 2 clients reload the figures', (shop) => reloading(shop, now)],
    ['while a client exports the backup', exporting],
  ]);
}

// Part "wal": the write-ahead log beside All Time readers and one writer.
const WAL_SECONDS = 60;
const WAL_AFTER_SECONDS = 10;

function walSize(shop) {
  try {
    return statSync(`${databaseOf(shop.home)}-wal`).size;
  } catch (error) {
    if (error.code === 'ENOENT') return 0;
    throw error;
  }
}

// Orders from 127.0.0.5 one after another (or `perSecond` a second), until
// stopped or for `seconds` at most.
function ordering(shop, seconds, perSecond) {
  const start = performance.now();
  const until = start + seconds * 1000;
  const submitter = client('127.0.0.5');
  let stopped = false;
  let orders = 0;
  const running = (async () => {
    while (!stopped && orders < 1000000 && performance.now() < until) {
      if (perSecond) {
        const due = start + (orders * 1000) / perSecond - performance.now();
        if (due > 0) await pause(due);
      }
      const reply = await submitOrder(shop, submitter);
      if (reply.status !== 200) throw new Error(`submit failed with ${reply.status}: ${reply.body}`);
      orders += 1;
    }
    submitter.agent.destroy();
  })();
  return async () => {
    stopped = true;
    await running;
    return orders;
  };
}

// As fast as one client submits, and at a busy shop's 10 sales a second.
const WAL_RATES = [null, 10];

async function walPart(shops, now) {
  for (const rate of WAL_RATES) await walAtRate(shops, now, rate);
}

async function walAtRate(shops, now, rate) {
  const { allTime } = figureQueries(now);
  const seen = new Map();
  await inTurns(shops, 1, async (shop) => {
    const before = walSize(shop);
    const stopReaders = twoReaders((from) => summary(shop, allTime, from), { seconds: WAL_SECONDS + 5 });
    const stopOrders = ordering(shop, WAL_SECONDS + 5, rate);
    let peak = before;
    for (let second = 0; second < WAL_SECONDS; second += 1) {
      await pause(1000);
      peak = Math.max(peak, walSize(shop));
    }
    const reads = await stopReaders();
    const orders = await stopOrders();
    // The size once the last read and order in flight are done.
    const last = walSize(shop);
    peak = Math.max(peak, last);
    await pause(WAL_AFTER_SECONDS * 1000);
    seen.set(shop, { before, peak, last, after: walSize(shop), reads, orders });
  });
  const pace = rate ? `${rate} orders a second` : 'orders one after another';
  row(`brasvel.db-wal, All Time read by 2 clients, ${pace} for ${WAL_SECONDS} s`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line('before', (s) => MB(s.before));
  line('peak during (sampled each second)', (s) => MB(s.peak));
  line('when they stop', (s) => MB(s.last));
  line(`${WAL_AFTER_SECONDS} s after they stop`, (s) => MB(s.after));
  line('orders / All Time reads meanwhile', (s) => `${s.orders} / ${s.reads}`);
}

// Part "flood": refused connections from one other address.
const FLOOD_CONNECTIONS = 3000;
const FLOOD_CONNECTING = 256;
const FLOOD_OPEN_SECONDS = 30;
const FLOOD_SEND_SECONDS = 3;
const FLOOD_CONNECT_TIMEOUT = 10000;
const FLOOD_SOURCE = '127.0.0.2';
const FLOOD_AFTER_SECONDS = 15;
const FLOOD_CHUNK = Buffer.alloc(16 * 1024, 'x');

// A sign-in declaring 100 MB of body: refused from its head (413), the rest
// of what it sends read and dropped, or the connection closed.
const refusedHead = (port) =>
  `POST /api/auth HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
  'Content-Length: 104857600\r\n\r\n';

// One connection of the flood: `connecting` settles once it is connected or
// has failed; `ended` resolves to how it ended: "held" (sent for the whole
// time), "cut" (the host closed it first) or "not connected".
function floodConnection(port) {
  let settleConnecting = null;
  const connecting = new Promise((settled) => {
    settleConnecting = settled;
  });
  const ended = new Promise((done) => {
    const socket = connect({ host: '127.0.0.1', port, localAddress: FLOOD_SOURCE });
    let outcome = 'not connected';
    let sender = null;
    let stopper = null;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearInterval(sender);
      clearTimeout(stopper);
      socket.destroy();
      settleConnecting();
      done(outcome);
    };
    socket.setTimeout(FLOOD_CONNECT_TIMEOUT, finish);
    // An error or a close before the end of the sending time: the host cut it.
    const cut = () => {
      if (outcome === 'held') outcome = 'cut';
      finish();
    };
    socket.on('error', cut);
    socket.once('close', cut);
    socket.once('connect', () => {
      settleConnecting();
      socket.setTimeout(0);
      outcome = 'held';
      socket.pause();
      socket.write(refusedHead(port));
      sender = setInterval(() => {
        if (!socket.writableNeedDrain) socket.write(FLOOD_CHUNK);
      }, 200);
      stopper = setTimeout(finish, FLOOD_SEND_SECONDS * 1000);
    });
  });
  return { connecting, ended };
}

// The flood: FLOOD_CONNECTIONS connections, at most FLOOD_CONNECTING being
// opened at once, no new one after FLOOD_OPEN_SECONDS.
async function flood(port) {
  const until = performance.now() + FLOOD_OPEN_SECONDS * 1000;
  const outcomes = { held: 0, cut: 0, 'not connected': 0 };
  const ends = [];
  const opener = async () => {
    while (ends.length < FLOOD_CONNECTIONS && performance.now() < until) {
      const { connecting, ended } = floodConnection(port);
      ends.push(ended.then((outcome) => {
        outcomes[outcome] += 1;
      }));
      await connecting;
    }
  };
  await Promise.all(Array.from({ length: FLOOD_CONNECTING }, opener));
  await Promise.all(ends);
  return { opened: ends.length, ...outcomes };
}

// GET /api/health from the counter (127.0.0.1), a new connection each time,
// until stopped (or 120 s, 10,000 requests).
function counterChecks(port) {
  const until = performance.now() + 120000;
  let stopped = false;
  const answered = [];
  const failures = [];
  const running = (async () => {
    while (!stopped && answered.length + failures.length < 10000 && performance.now() < until) {
      try {
        const reply = await call(port, 'GET', '/api/health', { agent: false, source: '127.0.0.1', timeout: 5000 });
        if (reply.status === 200) answered.push(reply.ms);
        else failures.push(`status ${reply.status}`);
      } catch (error) {
        failures.push(error.code ?? error.message);
      }
      await pause(100);
    }
  })();
  return async () => {
    stopped = true;
    await running;
    return { answered, failures };
  };
}

async function floodPart(shops) {
  const seen = new Map();
  await inTurns(shops, 1, async (shop) => {
    const before = memory(shop.pid);
    const peak = { ...before };
    const sampler = setInterval(() => {
      const now = memory(shop.pid);
      peak.rss = Math.max(peak.rss, now.rss);
      peak.anon = Math.max(peak.anon, now.anon);
    }, 100);
    const stopChecks = counterChecks(shop.port);
    const started = performance.now();
    const connections = await flood(shop.port);
    const took = performance.now() - started;
    clearInterval(sampler);
    const checks = await stopChecks();
    await pause(FLOOD_AFTER_SECONDS * 1000);
    seen.set(shop, { before, peak, after: memory(shop.pid), connections, took, checks });
  });
  const memoryCell = ({ rss, anon }) => `${MB(rss)} / ${MB(anon)}`;
  row(`${FLOOD_CONNECTIONS} refused connections from ${FLOOD_SOURCE}`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line('VmRSS / RssAnon before', (s) => memoryCell(s.before));
  line('  at the peak (sampled every 100 ms)', (s) => memoryCell(s.peak));
  line(`  ${FLOOD_AFTER_SECONDS} s after the last closed`, (s) => memoryCell(s.after));
  line('connections opened, in', (s) => `${s.connections.opened} in ${ms(s.took)}`);
  line(`  held ${FLOOD_SEND_SECONDS} s / cut by the host / not connected`, (s) =>
    `${s.connections.held} / ${s.connections.cut} / ${s.connections['not connected']}`);
  line('counter /api/health answered / failed', (s) => `${s.checks.answered.length} / ${s.checks.failures.length}`);
  line('  p50 / max', (s) =>
    s.checks.answered.length > 0
      ? `${msFine(percentile(s.checks.answered, 0.5))} / ${msFine(Math.max(...s.checks.answered))}`
      : '-');
  for (const shop of shops) {
    const { failures } = seen.get(shop).checks;
    if (failures.length > 0) console.log(`  (${shop.label}: counter failures: ${[...new Set(failures)].join(', ')})`);
  }
}

const { shops, written } = await shopsOfBuilds(builds, { orders: SALES - BUSY_TODAY, days: DAYS, busyDay: BUSY_TODAY });
try {
  console.log(
    `\nBounded reads: ${SALES.toLocaleString('en')} paid sales over ${DAYS} days (written in ${ms(written)})` +
      (builds.length > 1 ? `\n  this build: ${builds[0].executable}\n  baseline:   ${builds[1].executable}` : ''),
  );
  row('', shops.map((shop) => shop.label));
  const now = new Date();
  if (parts.has('history')) await historyPart(shops, now);
  if (parts.has('orders')) await ordersPart(shops, now);
  if (parts.has('wal')) await walPart(shops, now);
  if (parts.has('flood')) await floodPart(shops);
} finally {
  for (const shop of shops) await shop.stop();
}
