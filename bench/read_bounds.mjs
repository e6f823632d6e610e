#!/usr/bin/env node
// What the long reads leave behind them, for each build side by side. On a
// shop of 80,000 paid sales (the year shop's pace: two years):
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
//   turns    one device (127.0.0.7) keeps 60 figures reads of wide windows in
//            flight for 20 s, each window a different one (most of the two
//            years), sending the next as each answers, while another
//            (127.0.0.8) asks today's figures one after another: that
//            device's latency (median / p90 / max) and reads, the wide reads
//            answered, and today's figures alone for reference; 2 turns
//   same     thirty screens (127.0.0.20 to .49) ask All Time at once: the
//            time until all 30 are answered and each screen's answer
//            (median / max of 5 rounds), and one All Time read alone
//   sorted   eight devices (127.0.0.2 to .9) reload wide figures reads one
//            after another, while two more whose addresses sort first and
//            last as text (127.0.0.10 and 127.0.0.99) each ask 4 such reads:
//            each one's latency (median / max), a probe given up after a
//            read with no reply in 60 s, and a wide read alone
//   shared   as in turns, 127.0.0.7 keeps 60 wide reads in flight, and asks
//            today's figures as 127.0.0.8 does, 50 ms before it: that
//            tablet's latency when it asks the same query (one read shared
//            with 127.0.0.7) and when it asks another one for the same day
//            (not shared); 2 turns of 20 s each
//   walshort two devices reload All Time without pause, a third (127.0.0.8)
//            asks today's figures every 50 ms and orders are submitted one
//            after another for 60 s: brasvel.db-wal (sampled every 100 ms:
//            the peak, the size once they stop, 10 s after) and those
//            figures' latency; also on the 300,000-sale shop
//   gone     200 devices (127.0.1.1 to .200) each send a wide figures read
//            and close their connection 100 ms later without reading; then
//            127.0.0.8 (which sorts before them as text) asks today's
//            figures twice, then 3 wide reads at once
//            until they are answered about as fast as before the 200 (at
//            most 1.5 times, plus 0.1 s): the latencies and how long that took
//
// On a shop of 80,000 paid sales of its own, in Chromium:
//
//   rush     a sale every 0.5 s for 60 s at the counter (recorded through the
//            API from 127.0.0.1): for each, the time from its reply until
//            the Orders screen's Total Orders and Analytics' All Time orders
//            include it (median / max, and those not shown 10 s after the
//            last sale); then the same rush with 15 tabs of one browser on
//            Analytics All Time: the times the offline banner showed, per
//            tab and in all, the tabs showing every sale 10 s after the
//            last, and how long the host stays busy once they close
//
// On a shop of 300,000 paid sales (at the same pace):
//
//   export   one device exports the backup while another uploads 18 MB of
//            floor pictures (9 of 2 MB, one after another) and a third asks
//            today's figures every 250 ms, at least 3 times: the export's
//            time and size, each of those figures' latency, and the size of
//            brasvel.db-wal before, at the peak (sampled every 100 ms) and
//            5 s after; 2 rounds, the pictures removed after each, and
//            before each the log brought back to the 4 MiB the host keeps
//            (an order every 500 ms until it is, 10 s at most)
//   walshort as on the 80,000-sale shop
//   lease    bench/bench_reads (built with the program; VELMOR_BENCH_READS
//            names another) on a copy of the shop: the longest time a read
//            connection was lent while All Time and period windows are read
//            by 8 devices for 15 s; a build without one (no lease figure)
//            shows only the longest of 5 All Time reads alone, printed for
//            every build
//
// On a ten-year shop of 400,000 paid sales:
//
//   years    the oldest year and the newest year paged by 1,000 sales
//            (from/to, following `next`): the time of the first page, of
//            any page and of the last (median / max), over 3 walks each
//
// The other clients come from loopback addresses of their own (127.0.0.3 and
// up), as other devices of the shop; every loop stops by itself after a
// bounded count and time. The builds take turns going first. A shop is
// written once and copied for each build; the larger ones are written only
// for the parts that use them.
//
//   node bench/read_bounds.mjs
//     BRASVEL_EXECUTABLE: the program's launcher (build-bench/brasvel)
//     BRASVEL_BASELINE: another build's launcher, measured next to it on a copy of the same shop
//     VELMOR_READ_BOUNDS_PARTS: the parts to run, comma-separated
//       (default: history,orders,wal,flood,turns,same,sorted,shared,walshort,gone,rush,export,lease,years)
//
// Prints figures; never fails on a time or a size.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

import {
  MB, benchBuilds, call, client, databaseOf, figureQueries, historyWalk, inTurns, median, memory, midnight, ms,
  msFine, pause, percentile, readersFrom, reloading, repoRoot, row, shopsOfBuilds, submitLatencies, submitOrder,
  summary, twoReaders,
} from './shop_bench.mjs';

const { ADMIN_PIN, launchBrowser } = await import(join(repoRoot, 'frontend', 'browser-tests', 'harness.mjs'));
const { signIn } = await import(join(repoRoot, 'frontend', 'browser-tests', 'shop.mjs'));
const { goTo } = await import(join(repoRoot, 'frontend', 'browser-tests', 'backoffice-support.mjs'));

const builds = benchBuilds();

const PARTS = [
  'history', 'orders', 'wal', 'flood', 'turns', 'same', 'sorted', 'shared', 'walshort', 'gone', 'rush', 'export',
  'lease', 'years',
];
const parts = new Set((process.env.VELMOR_READ_BOUNDS_PARTS || PARTS.join(',')).split(',').map((part) => part.trim()));
for (const part of parts) {
  if (!PARTS.includes(part)) throw new Error(`VELMOR_READ_BOUNDS_PARTS: no part "${part}" (parts: ${PARTS.join(', ')}).`);
}

const SALES = 80000;
const DAYS = 730;
const BUSY_TODAY = 150;
// The year shop's pace, for the larger shops' days.
const SALES_A_YEAR = 40000;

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

// A time for a cell: whole milliseconds from a second up, so that two fit.
const msCell = (value) => (value >= 1000 ? ms(value) : msFine(value));

// Part "turns": today's figures from one device while another keeps many wide reads in flight.
const TURNS_IN_FLIGHT = 60;
const TURNS_SECONDS = 20;
const TURNS_MOST = 20000;
const TURNS_ALONE = 20;
const READ_TIMEOUT = 60000;

// The k-th wide window: from the shop's first day (k minutes later each
// time, so no two are the same) to today's midnight or up to 59 hours
// before it.
function wideWindow(now, k) {
  const from = midnight(now, DAYS) + k * 60000;
  const to = midnight(now) - (k % TURNS_IN_FLIGHT) * 3600000;
  return `from=${from}&to=${to}`;
}

// One device keeping TURNS_IN_FLIGHT wide reads in flight, the next as each
// answers, for `seconds` (less once `going()` turns false); resolves to the
// reads answered and failed.
async function wideReads(shop, now, seconds, going = () => true) {
  const until = performance.now() + seconds * 1000;
  const device = { source: '127.0.0.7', agent: new Agent({ keepAlive: true, maxSockets: TURNS_IN_FLIGHT }) };
  const seen = { sent: 0, answered: 0, failed: new Set(), failures: 0 };
  const lane = async () => {
    while (seen.sent < TURNS_MOST && performance.now() < until && going()) {
      const query = wideWindow(now, seen.sent);
      seen.sent += 1;
      try {
        const reply = await call(shop.port, 'GET', `/api/orders/summary?${query}`, {
          token: shop.token, timeout: READ_TIMEOUT, ...device,
        });
        if (reply.status === 200) seen.answered += 1;
        else {
          seen.failures += 1;
          seen.failed.add(`status ${reply.status}`);
        }
      } catch (error) {
        seen.failures += 1;
        seen.failed.add(error.code ?? error.message);
      }
    }
  };
  await Promise.all(Array.from({ length: TURNS_IN_FLIGHT }, lane));
  device.agent.destroy();
  return seen;
}

// Today's figures one after another from `from` while `running(reads so
// far)` holds (at most `most` reads and `seconds`), `gap` ms apart: their times.
async function todayReads(shop, today, from, running, { seconds = 120, most = 10000, gap = 0 } = {}) {
  const until = performance.now() + seconds * 1000;
  const times = [];
  while (running(times.length) && times.length < most && performance.now() < until) {
    const reply = await call(shop.port, 'GET', `/api/orders/summary?${today}`, {
      token: shop.token, timeout: READ_TIMEOUT, ...from,
    });
    if (reply.status !== 200) throw new Error(`today's figures failed with ${reply.status}: ${reply.body}`);
    times.push(reply.ms);
    if (gap > 0) await pause(gap);
  }
  return times;
}

async function turnsPart(shops, now) {
  const { today } = figureQueries(now);
  const seen = new Map(shops.map((shop) => [shop, { alone: [], beside: [], wide: [], failed: new Set() }]));
  await inTurns(shops, 2, async (shop) => {
    const mine = seen.get(shop);
    const asker = client('127.0.0.8');
    mine.alone.push(...(await todayReads(shop, today, asker, (reads) => reads < TURNS_ALONE)));
    let loaded = true;
    const wide = wideReads(shop, now, TURNS_SECONDS).then((result) => {
      loaded = false;
      return result;
    });
    // The wide reads first fill their 60 lanes.
    await pause(200);
    mine.beside.push(...(await todayReads(shop, today, asker, () => loaded, { seconds: TURNS_SECONDS - 0.2 })));
    const result = await wide;
    mine.wide.push(result);
    for (const failure of result.failed) mine.failed.add(failure);
    asker.agent.destroy();
  });
  row(`today's figures from 127.0.0.8, 2 turns`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  const spread = (label, times) => {
    line(`${label}: median / p90`, (s) =>
      (times(s).length > 0 ? `${msCell(percentile(times(s), 0.5))} / ${msCell(percentile(times(s), 0.9))}` : '-'));
    line('  max', (s) => (times(s).length > 0 ? msCell(Math.max(...times(s))) : '-'));
  };
  spread(`alone (${TURNS_ALONE} a turn)`, (s) => s.alone);
  spread(`beside ${TURNS_IN_FLIGHT} wide reads (${TURNS_SECONDS} s)`, (s) => s.beside);
  line('  answered', (s) => String(s.beside.length));
  line('  wide reads answered / failed, a turn', (s) => s.wide.map((w) => `${w.answered}/${w.failures}`).join(', '));
  for (const shop of shops) {
    const { failed } = seen.get(shop);
    if (failed.size > 0) console.log(`  (${shop.label}: wide reads failed: ${[...failed].join(', ')})`);
  }
}

// Part "same": thirty screens asking All Time at once.
const SAME_SCREENS = 30;
const SAME_ROUNDS = 5;

async function samePart(shops, now) {
  const { allTime } = figureQueries(now);
  const sources = Array.from({ length: SAME_SCREENS }, (_, i) => `127.0.0.${20 + i}`);
  const seen = new Map(shops.map((shop) => [shop, { alone: [], all: [], each: [] }]));
  await inTurns(shops, SAME_ROUNDS, async (shop) => {
    const mine = seen.get(shop);
    const alone = client(sources[0]);
    mine.alone.push((await summary(shop, allTime, alone)).ms);
    alone.agent.destroy();
    const screens = sources.map((source) => client(source));
    const started = performance.now();
    const replies = await Promise.all(
      screens.map((screen) =>
        call(shop.port, 'GET', `/api/orders/summary?${allTime}`, { token: shop.token, timeout: READ_TIMEOUT, ...screen })),
    );
    mine.all.push(performance.now() - started);
    for (const screen of screens) screen.agent.destroy();
    const refused = replies.filter((reply) => reply.status !== 200);
    if (refused.length > 0) throw new Error(`All Time failed with ${refused[0].status}: ${refused[0].body}`);
    mine.each.push(...replies.map((reply) => reply.ms));
  });
  const cell = (times) => `${msCell(median(times))} / ${msCell(Math.max(...times))}`;
  row(`All Time, ${SAME_ROUNDS} rounds: median / max`, []);
  const line = (label, value) => row(`  ${label}`, shops.map((shop) => value(seen.get(shop))));
  line('one read alone', (s) => cell(s.alone));
  line(`${SAME_SCREENS} screens at once, until all answered`, (s) => cell(s.all));
  line('  each screen\'s answer', (s) => cell(s.each));
}

// One figures read from `from`, given up after `limit` ms: its time, or null
// when no reply came in time.
async function timedSummary(shop, query, from, limit = READ_TIMEOUT) {
  try {
    const reply = await call(shop.port, 'GET', `/api/orders/summary?${query}`, { token: shop.token, timeout: limit, ...from });
    if (reply.status !== 200) throw new Error(`summary ${query} failed with ${reply.status}: ${reply.body}`);
    return reply.ms;
  } catch (error) {
    if (error.message.startsWith('no answer within')) return null;
    throw error;
  }
}

// Median / max of `times`, or `none` when there are none.
const spreadCell = (times, none = '-') =>
  (times.length > 0 ? `${msCell(median(times))} / ${msCell(Math.max(...times))}` : none);

// Wide windows no other read of the run asks (wideWindow's k from `first` on).
function wideWindows(now, first) {
  let k = first;
  return () => {
    k += 1;
    return wideWindow(now, k);
  };
}

// Part "sorted": devices whose addresses sort before and after eight that reload wide reads.
const SORTED_LOADERS = Array.from({ length: 8 }, (_, i) => `127.0.0.${2 + i}`);
const SORTED_PROBES = [
  ['127.0.0.10', 'sorts before them'],
  ['127.0.0.99', 'sorts after them'],
];
const SORTED_ASKS = 4;
const SORTED_WAIT = 60000;
const SORTED_ALONE = 3;

async function sortedPart(shops, now) {
  const seen = new Map();
  await inTurns(shops, 1, async (shop) => {
    const next = wideWindows(now, 100000);
    const alone = [];
    const probe = client(SORTED_PROBES[0][0]);
    for (let i = 0; i < SORTED_ALONE; i += 1) alone.push(await timedSummary(shop, next(), probe, SORTED_WAIT));
    probe.agent.destroy();
    const bound = (SORTED_ASKS * SORTED_WAIT) / 1000 + 30;
    const stopLoaders = readersFrom(SORTED_LOADERS, (from) => timedSummary(shop, next(), from, SORTED_WAIT), {
      seconds: bound,
    });
    // Every loader's first read under way.
    await pause(1000);
    const probes = await Promise.all(
      SORTED_PROBES.map(async ([source]) => {
        const asker = client(source);
        const result = { times: [], unanswered: 0 };
        for (let i = 0; i < SORTED_ASKS; i += 1) {
          const time = await timedSummary(shop, next(), asker, SORTED_WAIT);
          if (time === null) {
            result.unanswered += 1;
            break;
          }
          result.times.push(time);
          await pause(250);
        }
        asker.agent.destroy();
        return result;
      }),
    );
    const loads = await stopLoaders();
    seen.set(shop, { alone: alone.filter((t) => t !== null), probes, loads });
  });
  row(`wide figures reads while ${SORTED_LOADERS.length} devices (127.0.0.2 to .9) reload them: median / max`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line(`a wide read alone (${SORTED_ALONE})`, (s) => spreadCell(s.alone));
  SORTED_PROBES.forEach(([source, sorts], i) => {
    line(`from ${source} (${sorts})`, (s) => spreadCell(s.probes[i].times, `no reply in ${SORTED_WAIT / 1000} s`));
    line('  answered / asked', (s) => `${s.probes[i].times.length} / ${s.probes[i].times.length + s.probes[i].unanswered}`);
  });
  line('wide reads of the 8 devices meanwhile', (s) => String(s.loads));
}

// Part "shared": today's figures asked by a tablet and by a device with 60 wide reads in flight.
const SHARED_TURNS = 2;
const SHARED_SECONDS = 20;
const SHARED_LEAD = 50;

async function sharedPart(shops, now) {
  const { today } = figureQueries(now);
  // The same day, ending a millisecond earlier: another query, so read apart.
  const otherDay = `from=${midnight(now)}&to=${midnight(now, -1) - 1}`;
  const ways = [
    ['the same query (shared)', today],
    ['another query for the day (not shared)', otherDay],
  ];
  const seen = new Map(
    shops.map((shop) => [shop, new Map(ways.map(([name]) => [name, { tablet: [], own: [], unanswered: 0, wide: [] }]))]),
  );
  await inTurns(shops, SHARED_TURNS, async (shop) => {
    for (const [name, query] of ways) {
      const mine = seen.get(shop).get(name);
      const tablet = client('127.0.0.8');
      const device = client('127.0.0.7');
      // The wide reads go on until the tablet's last ask is answered.
      let asking = true;
      const wide = wideReads(shop, now, SHARED_SECONDS + READ_TIMEOUT / 1000 + 5, () => asking);
      // They first fill their 60 lanes.
      await pause(200);
      const until = performance.now() + SHARED_SECONDS * 1000;
      let own = null;
      while (performance.now() < until) {
        // 127.0.0.7 asks each time the tablet does (unless its last ask is
        // still unanswered), SHARED_LEAD ms ahead so that it is the first.
        if (!own) {
          own = timedSummary(shop, today, device).then((time) => {
            if (time !== null) mine.own.push(time);
            own = null;
          });
          await pause(SHARED_LEAD);
        }
        const time = await timedSummary(shop, query, tablet);
        if (time === null) mine.unanswered += 1;
        else mine.tablet.push(time);
        // The same read is answered to both: the next round asks both again.
        if (query === today) await own;
      }
      asking = false;
      await own;
      const result = await wide;
      mine.wide.push(`${result.answered}/${result.failures}`);
      tablet.agent.destroy();
      device.agent.destroy();
    }
  });
  row(`today's figures from 127.0.0.8 beside ${TURNS_IN_FLIGHT} wide reads of 127.0.0.7, which asks them too`, []);
  for (const [name] of ways) {
    const line = (label, cell) => row(label, shops.map((shop) => cell(seen.get(shop).get(name))));
    row(`  ${name}`, []);
    line('    median / max', (s) => spreadCell(s.tablet));
    line('    answered / no reply in 60 s', (s) => `${s.tablet.length} / ${s.unanswered}`);
    line("    127.0.0.7's own today's figures", (s) => spreadCell(s.own));
    line('    wide reads answered / failed, a turn', (s) => s.wide.join(', '));
  }
}

// Part "walshort": the log and today's figures beside All Time readers and orders flat out.
const WALSHORT_SECONDS = 60;
const WALSHORT_GAP = 50;
const WALSHORT_SAMPLE = 100;

async function walShortPart(shops, now) {
  const { today, allTime } = figureQueries(now);
  const seen = new Map();
  await inTurns(shops, 1, async (shop) => {
    const before = walSize(shop);
    let peak = before;
    const sampler = setInterval(() => {
      peak = Math.max(peak, walSize(shop));
    }, WALSHORT_SAMPLE);
    const stopReaders = twoReaders((from) => timedSummary(shop, allTime, from), { seconds: WALSHORT_SECONDS + 5 });
    const stopOrders = ordering(shop, WALSHORT_SECONDS + 5, null);
    const until = performance.now() + WALSHORT_SECONDS * 1000;
    const asker = client('127.0.0.8');
    const times = [];
    let unanswered = 0;
    while (performance.now() < until) {
      const time = await timedSummary(shop, today, asker);
      if (time === null) unanswered += 1;
      else times.push(time);
      await pause(WALSHORT_GAP);
    }
    asker.agent.destroy();
    const reads = await stopReaders();
    const orders = await stopOrders();
    clearInterval(sampler);
    const last = walSize(shop);
    peak = Math.max(peak, last);
    await pause(WAL_AFTER_SECONDS * 1000);
    seen.set(shop, { before, peak, last, after: walSize(shop), times, unanswered, reads, orders });
  });
  row(`All Time read by 2 clients, today's figures every ${WALSHORT_GAP} ms, orders one after another for ${WALSHORT_SECONDS} s`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line('brasvel.db-wal before', (s) => MB(s.before));
  line(`  peak (sampled every ${WALSHORT_SAMPLE} ms)`, (s) => MB(s.peak));
  line('  when they stop', (s) => MB(s.last));
  line(`  ${WAL_AFTER_SECONDS} s after they stop`, (s) => MB(s.after));
  line("today's figures: median / max", (s) => spreadCell(s.times));
  line('  answered / no reply in 60 s', (s) => `${s.times.length} / ${s.unanswered}`);
  line('orders / All Time reads meanwhile', (s) => `${s.orders} / ${s.reads}`);
}

// Part "gone": wide reads whose clients went away, then another device's reads.
const GONE_DEVICES = 200;
const GONE_AFTER = 100;
const GONE_AT_ONCE = 3;
const GONE_SECONDS = 120;
const GONE_ROUNDS_ALONE = 3;

// One wide figures read from `source` on a connection of its own, closed
// `after` ms later without reading the reply; resolves once closed.
function abandonedRead(shop, query, source, after) {
  return new Promise((done) => {
    const req = request({
      host: '127.0.0.1', port: shop.port, method: 'GET', path: `/api/orders/summary?${query}`, agent: false,
      localAddress: source, headers: { Authorization: `Bearer ${shop.token}`, 'Accept-Encoding': 'gzip' },
    });
    req.on('error', () => {});
    req.on('close', done);
    req.end();
    setTimeout(() => req.destroy(), after);
  });
}

// GONE_AT_ONCE different wide reads from `from` at once: the time until all
// are answered, or null when one has no reply within the read timeout.
async function wideRound(shop, next, from) {
  const started = performance.now();
  const times = await Promise.all(Array.from({ length: GONE_AT_ONCE }, () => timedSummary(shop, next(), from)));
  return times.includes(null) ? null : performance.now() - started;
}

async function gonePart(shops, now) {
  const { today } = figureQueries(now);
  const seen = new Map();
  await inTurns(shops, 1, async (shop) => {
    const next = wideWindows(now, 200000);
    const device = { source: '127.0.0.8', agent: new Agent({ keepAlive: true, maxSockets: GONE_AT_ONCE }) };
    const alone = [];
    for (let i = 0; i < GONE_ROUNDS_ALONE; i += 1) alone.push(await wideRound(shop, next, device));
    const usual = median(alone.filter((t) => t !== null));
    const closing = performance.now();
    await Promise.all(
      Array.from({ length: GONE_DEVICES }, (_, i) => abandonedRead(shop, next(), `127.0.1.${i + 1}`, GONE_AFTER)),
    );
    const closed = performance.now();
    const todays = [await timedSummary(shop, today, device), await timedSummary(shop, today, device)];
    const rounds = [];
    let quickAfter = null;
    while (performance.now() - closed < GONE_SECONDS * 1000) {
      const round = await wideRound(shop, next, device);
      rounds.push(round);
      if (round !== null && round <= usual * 1.5 + 100) {
        quickAfter = performance.now() - closed;
        break;
      }
      await pause(250);
    }
    device.agent.destroy();
    seen.set(shop, { usual, closing: closed - closing, todays, rounds, quickAfter });
  });
  const cell = (time) => (time === null ? 'no reply in 60 s' : msCell(time));
  row(`${GONE_DEVICES} devices (127.0.1.1 to .${GONE_DEVICES}) each send a wide read and close ${GONE_AFTER} ms later; then 127.0.0.8`, []);
  const line = (label, value) => row(`  ${label}`, shops.map((shop) => value(seen.get(shop))));
  line(`${GONE_AT_ONCE} wide reads at once before, median`, (s) => msCell(s.usual));
  line('the 200 sent and closed in', (s) => msCell(s.closing));
  line("today's figures, first ask", (s) => cell(s.todays[0]));
  line('  second ask', (s) => cell(s.todays[1]));
  line(`${GONE_AT_ONCE} wide reads at once, first round`, (s) => cell(s.rounds[0]));
  line('  answered as before (1.5x + 0.1 s) after', (s) =>
    (s.quickAfter === null ? `not in ${GONE_SECONDS} s` : msCell(s.quickAfter)));
  line('  rounds until then', (s) => String(s.rounds.length));
}

// Part "export": the backup export beside picture uploads and today's figures.
const EXPORT_SALES = 300000;
const PICTURES = 9;
const PICTURE_BYTES = 2000000; // under the 2 MiB body limit
const PICTURE_AREA = 'area-bench';
const EXPORT_ROUNDS = 2;
const EXPORT_AFTER_SECONDS = 5;
const TODAY_GAP = 250;
const EXPORT_SETTLE_SECONDS = 10;

// The size the host cuts its log back to when it starts over (its
// journal_size_limit).
const LOG_KEPT_BYTES = 4 * 1024 * 1024;

// Waits until brasvel.db-wal is back to LOG_KEPT_BYTES at most, `seconds` at
// most, with an order every 500 ms meanwhile (a log written into the file
// starts over at the next commit): each round starts from the same log,
// whatever the one before left. The orders it took.
async function logEmptied(shop, seconds) {
  const until = performance.now() + seconds * 1000;
  const submitter = client('127.0.0.5');
  let orders = 0;
  while (walSize(shop) > LOG_KEPT_BYTES && performance.now() < until) {
    const reply = await submitOrder(shop, submitter);
    if (reply.status !== 200) throw new Error(`submit failed with ${reply.status}: ${reply.body}`);
    orders += 1;
    await pause(500);
  }
  submitter.agent.destroy();
  return orders;
}

// Random bytes, so nothing along the way makes them smaller.
function pictureBytes(seed) {
  const bytes = Buffer.alloc(PICTURE_BYTES);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < bytes.length; i += 4) {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    bytes.writeUInt32LE(state, i);
  }
  // A JPEG's first bytes.
  bytes[0] = 0xff;
  bytes[1] = 0xd8;
  return bytes;
}

async function uploadPictures(shop, pictures) {
  const uploader = client('127.0.0.9');
  const started = performance.now();
  for (const picture of pictures) {
    const reply = await call(shop.port, 'POST', '/api/floor/images', {
      token: shop.token, body: picture, type: 'image/jpeg', headers: { 'x-area-id': PICTURE_AREA },
      timeout: READ_TIMEOUT, ...uploader,
    });
    if (reply.status !== 200) throw new Error(`picture upload failed with ${reply.status}: ${reply.body}`);
  }
  uploader.agent.destroy();
  return performance.now() - started;
}

async function exportPart(shops, now) {
  const { today } = figureQueries(now);
  const pictures = Array.from({ length: PICTURES }, (_, i) => pictureBytes(i + 1));
  const seen = new Map(shops.map((shop) => [shop, []]));
  await inTurns(shops, EXPORT_ROUNDS, async (shop) => {
    const settle = await logEmptied(shop, EXPORT_SETTLE_SECONDS);
    const before = walSize(shop);
    let peak = before;
    const sampler = setInterval(() => {
      peak = Math.max(peak, walSize(shop));
    }, 100);
    const exporter = client('127.0.0.6');
    let exporting = true;
    const exported = call(shop.port, 'GET', '/api/backup/export', {
      token: shop.token, gzip: false, timeout: 300000, ...exporter,
    }).finally(() => {
      exporting = false;
    });
    // The export's read under way first.
    await pause(100);
    const uploaded = uploadPictures(shop, pictures);
    const asker = client('127.0.0.8');
    const times = await todayReads(shop, today, asker, (reads) => exporting || reads < 3, {
      seconds: 300, most: 2000, gap: TODAY_GAP,
    });
    const reply = await exported;
    if (reply.status !== 200) throw new Error(`export failed with ${reply.status}`);
    const upload = await uploaded;
    clearInterval(sampler);
    peak = Math.max(peak, walSize(shop));
    exporter.agent.destroy();
    asker.agent.destroy();
    await pause(EXPORT_AFTER_SECONDS * 1000);
    const after = walSize(shop);
    seen.get(shop).push({ settle, before, peak, after, times, exportMs: reply.ms, exportBytes: reply.bytes, upload });
    // The pictures go again, so that each round exports the same shop.
    const removed = await call(shop.port, 'DELETE', `/api/floor/areas/${PICTURE_AREA}`, { token: shop.token });
    if (removed.status !== 200) throw new Error(`removing the pictures failed with ${removed.status}: ${removed.body}`);
  });
  const rounds = (s, cell) => s.map(cell).join(', ');
  row(`backup export beside ${PICTURES} pictures of ${MB(PICTURE_BYTES)} and today's figures, each round`, []);
  const line = (label, value) => row(`  ${label}`, shops.map((shop) => value(seen.get(shop))));
  line('export time', (s) => rounds(s, (r) => ms(r.exportMs)));
  line('  size', (s) => MB(s[0].exportBytes));
  line('pictures uploaded in', (s) => rounds(s, (r) => ms(r.upload)));
  line(`today's figures (every ${TODAY_GAP} ms), reads`, (s) => rounds(s, (r) => String(r.times.length)));
  line('  median / max', (s) => {
    const times = s.flatMap((r) => r.times);
    return `${msCell(median(times))} / ${msCell(Math.max(...times))}`;
  });
  line('brasvel.db-wal before', (s) => rounds(s, (r) => MB(r.before)));
  line(`  orders to bring it to ${MB(LOG_KEPT_BYTES)} first`, (s) => rounds(s, (r) => String(r.settle)));
  line('  peak (sampled every 100 ms)', (s) => rounds(s, (r) => MB(r.peak)));
  line(`  ${EXPORT_AFTER_SECONDS} s after`, (s) => rounds(s, (r) => MB(r.after)));
  for (const shop of shops) {
    const times = seen.get(shop).map((r) => r.times.map((t) => t.toFixed(0)).join(' '));
    console.log(`  (${shop.label}: today's figures, ms: ${times.join(' | ')})`);
  }
}

// Part "lease": the longest a read connection is lent, from bench_reads on a copy of the shop.
const LEASE_SECONDS = 15;
const LEASE_DEVICES = 8;
const LEASE_ALONE = 5;
const LEASE_LIMIT = 600000;

// The bench_reads built beside a build's launcher (VELMOR_BENCH_READS for
// the build under test), or null.
function leaseProgram(build, first) {
  const named = first ? process.env.VELMOR_BENCH_READS : undefined;
  const program = named ? resolve(named) : join(dirname(build.executable), 'bench', 'bench_reads');
  if (named && !existsSync(program)) throw new Error(`No program at ${program} (VELMOR_BENCH_READS).`);
  return existsSync(program) ? program : null;
}

// bench_reads on a copy of `shop`'s database (read through SQLite's backup,
// so the running host is left alone): its figures, or null with no program.
function leaseOf(program, shop) {
  const folder = mkdtempSync(join(tmpdir(), 'brasvel-lease-'));
  try {
    const copy = join(folder, 'brasvel.db');
    execFileSync('sqlite3', ['-readonly', databaseOf(shop.home), `.backup '${copy}'`], { timeout: LEASE_LIMIT });
    const run = spawnSync(program, [copy, String(LEASE_SECONDS), String(LEASE_DEVICES)], {
      encoding: 'utf8',
      timeout: LEASE_LIMIT,
      killSignal: 'SIGKILL',
      env: { ...process.env, VELMOR_INITIAL_ADMIN_PIN: ADMIN_PIN },
    });
    if (run.status !== 0) throw new Error(`${program} ended with ${run.status ?? run.signal}: ${run.stderr}`);
    const figure = (pattern) => {
      const match = pattern.exec(run.stdout);
      if (!match) throw new Error(`${program} printed no ${pattern}:\n${run.stdout}`);
      return match[1];
    };
    return {
      longest: Number(figure(/^longest lease: ([\d.]+) ms$/m)),
      load: figure(/^under load: (.*)$/m),
      alone: figure(/^All Time alone, \d+ reads \(ms\): (.*)$/m),
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function leasePart(shops, now) {
  const { allTime } = figureQueries(now);
  const seen = new Map(shops.map((shop) => [shop, { alone: [] }]));
  const reader = client('127.0.0.3');
  await inTurns(shops, LEASE_ALONE, async (shop) => {
    seen.get(shop).alone.push((await summary(shop, allTime, reader)).ms);
  });
  reader.agent.destroy();
  shops.forEach((shop, i) => {
    const program = leaseProgram(builds[i], i === 0);
    seen.get(shop).lease = program ? leaseOf(program, shop) : null;
  });
  row(`read connections (bench_reads on a copy: All Time alone, then ${LEASE_DEVICES} devices for ${LEASE_SECONDS} s)`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line('longest lease held', (s) => (s.lease ? msCell(s.lease.longest) : 'no lease figure'));
  line(`longest All Time read alone (${LEASE_ALONE})`, (s) => msCell(Math.max(...s.alone)));
  for (const shop of shops) {
    const { lease } = seen.get(shop);
    if (lease) console.log(`  (${shop.label}: bench_reads: All Time alone, ms: ${lease.alone}; under load: ${lease.load})`);
    else console.log(`  (${shop.label}: no bench_reads beside its launcher; its longest All Time read stands in)`);
  }
}

// Part "rush": sales at the counter every 0.5 s, watched on the Orders and Analytics screens in Chromium.
const RUSH_SECONDS = 60;
const RUSH_EVERY = 500;
const RUSH_CATCH_UP = 10000;
const RUSH_TABS = 15;
const SCREEN_WAIT = 60000;
const RUSH_QUIET_SECONDS = 120;

// Sets window.__readFigure to read the figure `screen` shows of every
// order: the Orders screen's Total Orders, or Analytics' orders under its
// revenue; null while it shows none.
function installFigureReader(screen) {
  window.__readFigure =
    screen === 'orders'
      ? () => {
        const cell = [...document.querySelectorAll('[data-screen="Orders"] .native-surface')].find(
          (element) => element.firstElementChild?.textContent === 'Total Orders',
        );
        const text = cell?.children[1]?.textContent?.trim() ?? '';
        return /^\d+$/.test(text) ? Number(text) : null;
      }
      : () => {
        const note = document.querySelector('[data-screen="Analytics"] [data-card="Revenue"] > div:last-child');
        const match = /^(\d+) orders?$/.exec(note?.textContent?.trim() ?? '');
        return match ? Number(match[1]) : null;
      };
}

const shownFigure = (page) => page.evaluate(() => window.__readFigure());

// Records in window.__figures each value the figure takes, with the time
// (Date.now()) it was first shown.
function watchFigure() {
  window.__figures = [];
  let last = null;
  const check = () => {
    const value = window.__readFigure();
    if (value !== null && value !== last) {
      last = value;
      window.__figures.push([value, Date.now()]);
    }
  };
  new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
  check();
}

// Counts in window.__banners each time the offline banner appears.
function countBanners() {
  window.__banners = 0;
  let shown = false;
  new MutationObserver(() => {
    const now = document.querySelector('[data-testid="offline-banner"]') !== null;
    if (now && !shown) window.__banners += 1;
    shown = now;
  }).observe(document, { subtree: true, childList: true });
}

// A new tab of `context`, signed in as the administrator, on `screen`
// ('orders' or 'analytics', the latter on All Time) with its figures loaded.
async function openScreen(context, shop, screen) {
  const page = await context.newPage();
  page.setDefaultTimeout(SCREEN_WAIT);
  await page.goto(`http://127.0.0.1:${shop.port}/`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await goTo(page, `/${screen}`);
  const name = screen === 'orders' ? 'Orders' : 'Analytics';
  await page.locator(`[data-screen="${name}"][aria-busy="false"]`).waitFor();
  if (screen === 'analytics') {
    await page.getByRole('button', { name: 'All Time', exact: true }).click();
    await page.getByRole('button', { name: 'All Time', exact: true, pressed: true }).waitFor();
  }
  await page.evaluate(installFigureReader, screen);
  await page.waitForFunction(() => window.__readFigure() !== null, null, { timeout: SCREEN_WAIT });
  return page;
}

// A sale at the counter every RUSH_EVERY ms for RUSH_SECONDS, each recorded
// once the last is answered: each one's reply time (Date.now()).
async function rush(shop, label) {
  const counter = client('127.0.0.1');
  const confirmed = [];
  const start = performance.now();
  for (let i = 0; performance.now() - start < RUSH_SECONDS * 1000; i += 1) {
    const due = start + i * RUSH_EVERY - performance.now();
    if (due > 0) await pause(due);
    const reply = await call(shop.port, 'POST', '/api/orders/record', {
      token: shop.token,
      timeout: READ_TIMEOUT,
      body: JSON.stringify({
        id: `rush-${label}-${Date.now()}-${i}`,
        datetime: new Date().toISOString(),
        items: [{ product_id: 'yp-0001', qty: 1 }],
        payment_method: 'cash',
      }),
      ...counter,
    });
    if (reply.status !== 200) throw new Error(`sale failed with ${reply.status}: ${reply.body}`);
    confirmed.push(Date.now());
  }
  counter.agent.destroy();
  return confirmed;
}

// Waits until every page's figure has reached `target`, or `limit` ms.
async function caughtUp(pages, target, limit) {
  const until = performance.now() + limit;
  while (performance.now() < until) {
    const values = await Promise.all(pages.map(shownFigure));
    if (values.every((value) => value !== null && value >= target)) return;
    await pause(100);
  }
}

// For each sale (the n-th after the figure's value `base`), the ms from its
// reply until the figure first showed it; null for those never shown.
function delays(figures, base, confirmed) {
  return confirmed.map((at, i) => {
    const shown = figures.find(([value]) => value >= base + i + 1);
    return shown ? Math.max(0, shown[1] - at) : null;
  });
}

// The host program's CPU time so far, in seconds (utime + stime at 100 ticks a second).
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// Waits until the host uses less than a fifth of a core over a second
// (`seconds` at most): the seconds it took, or null when it never did.
async function hostQuiet(shop, seconds) {
  const started = performance.now();
  let before = cpuSeconds(shop.pid);
  while (performance.now() - started < seconds * 1000) {
    await pause(1000);
    const used = cpuSeconds(shop.pid);
    if (used - before < 0.2) return (performance.now() - started) / 1000;
    before = used;
  }
  return null;
}

async function rushPart(shops) {
  const browser = await launchBrowser();
  const seen = new Map();
  const screens = ['orders', 'analytics'];
  try {
    await inTurns(shops, 1, async (shop) => {
      const label = shop.label.replace(/\W+/g, '-');
      const figures = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const shown = {};
      let confirmed = [];
      try {
        const pages = {};
        for (const screen of screens) pages[screen] = await openScreen(figures, shop, screen);
        const bases = {};
        for (const screen of screens) {
          bases[screen] = await shownFigure(pages[screen]);
          await pages[screen].evaluate(watchFigure);
        }
        confirmed = await rush(shop, label);
        for (const screen of screens) {
          await caughtUp([pages[screen]], bases[screen] + confirmed.length, RUSH_CATCH_UP);
          shown[screen] = delays(await pages[screen].evaluate(() => window.__figures), bases[screen], confirmed);
        }
      } finally {
        await figures.close();
      }

      const tabs = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        await tabs.addInitScript(countBanners);
        const pages = [];
        for (let i = 0; i < RUSH_TABS; i += 1) pages.push(await openScreen(tabs, shop, 'analytics'));
        const base = await shownFigure(pages[0]);
        await Promise.all(pages.map((page) => page.evaluate(() => {
          window.__banners = 0;
        })));
        const sales = await rush(shop, `${label}-tabs`);
        // A health check under way when the rush ends has its answer by then.
        await pause(2000);
        await caughtUp(pages, base + sales.length, RUSH_CATCH_UP);
        const banners = await Promise.all(pages.map((page) => page.evaluate(() => window.__banners)));
        const values = await Promise.all(pages.map(shownFigure));
        seen.set(shop, {
          sales: confirmed.length, shown, tabSales: sales.length, banners,
          upToDate: values.filter((value) => value !== null && value >= base + sales.length).length,
        });
      } finally {
        await tabs.close();
      }
      seen.get(shop).quiet = await hostQuiet(shop, RUSH_QUIET_SECONDS);
    });
  } finally {
    await browser.close();
  }
  row(`a sale every ${RUSH_EVERY} ms at the counter for ${RUSH_SECONDS} s, from its reply until a screen shows it`, []);
  const line = (label, cell) => row(`  ${label}`, shops.map((shop) => cell(seen.get(shop))));
  line('sales', (s) => String(s.sales));
  for (const [screen, name] of [['orders', 'Orders: Total Orders'], ['analytics', 'Analytics All Time: orders']]) {
    line(`${name}: median / max`, (s) => spreadCell(s.shown[screen].filter((t) => t !== null)));
    line(`  not shown ${RUSH_CATCH_UP / 1000} s after the last sale`, (s) =>
      String(s.shown[screen].filter((t) => t === null).length));
  }
  row(`the same rush with ${RUSH_TABS} tabs of one browser on Analytics All Time`, []);
  line('offline banner shown, in all', (s) => String(s.banners.reduce((sum, n) => sum + n, 0)));
  line('  tabs that showed it', (s) => String(s.banners.filter((n) => n > 0).length));
  line(`tabs up to date ${RUSH_CATCH_UP / 1000} s after the last sale`, (s) => String(s.upToDate));
  line('host busy once the tabs closed', (s) =>
    (s.quiet === null ? `over ${RUSH_QUIET_SECONDS} s` : `${s.quiet.toFixed(0)} s`));
  for (const shop of shops) console.log(`  (${shop.label}: banners per tab: ${seen.get(shop).banners.join(' ')})`);
}

// Part "years": the oldest and the newest of ten years, page by page.
const YEARS_SALES = 400000;
const YEARS_DAYS = 3650;
const YEARS_WALKS = 3;
const YEARS_PAGE = 1000;

async function yearsPart(shops, now) {
  const years = [
    ['oldest year', `from=${midnight(now, YEARS_DAYS)}&to=${midnight(now, YEARS_DAYS - 365)}`],
    ['newest year', `from=${midnight(now, 365)}&to=${midnight(now, -1)}`],
  ];
  const reader = client('127.0.0.3');
  const seen = new Map(
    shops.map((shop) => [shop, new Map(years.map(([name]) => [name, { first: [], last: [], pages: [] }]))]),
  );
  const counts = new Map();
  await inTurns(shops, YEARS_WALKS, async (shop) => {
    for (const [name, window] of years) {
      const walk = await historyWalk(shop.port, shop.token, `${window}&limit=${YEARS_PAGE}`, reader);
      const mine = seen.get(shop).get(name);
      mine.first.push(walk.times[0]);
      mine.last.push(walk.times.at(-1));
      mine.pages.push(...walk.times);
      counts.set(name, `${walk.orders} orders, ${walk.pages} pages, ${MB(walk.bytes)}`);
    }
  });
  reader.agent.destroy();
  row(`history by ${YEARS_PAGE.toLocaleString('en')}, ${YEARS_WALKS} walks each`, []);
  for (const [name] of years) {
    const line = (label, times) =>
      row(label, shops.map((shop) => {
        const mine = times(seen.get(shop).get(name));
        return `${msCell(median(mine))} / ${msCell(Math.max(...mine))}`;
      }));
    line(`  ${name}: first page, median / max`, (mine) => mine.first);
    line('    any page', (mine) => mine.pages);
    line('    last page', (mine) => mine.last);
    console.log(`      (${counts.get(name)} a walk)`);
  }
}

// Runs `measure(shops, now)` on a shop of `sales` over `days` written once
// and copied for each build.
async function onShop(sales, days, measure) {
  const started = performance.now();
  const { shops, written } = await shopsOfBuilds(builds, { orders: sales - BUSY_TODAY, days, busyDay: BUSY_TODAY });
  try {
    console.log(
      `\n${sales.toLocaleString('en')} paid sales over ${days.toLocaleString('en')} days ` +
        `(written in ${ms(written)})`,
    );
    row('', shops.map((shop) => shop.label));
    await measure(shops, new Date());
  } finally {
    for (const shop of shops) await shop.stop();
  }
  console.log(`  (${((performance.now() - started) / 1000).toFixed(0)} s with the shop's writing)`);
}

console.log(
  'Bounded reads' +
    (builds.length > 1 ? `\n  this build: ${builds[0].executable}\n  baseline:   ${builds[1].executable}` : ''),
);
const yearShopParts = [
  ['history', historyPart],
  ['orders', ordersPart],
  ['wal', walPart],
  ['flood', floodPart],
  ['turns', turnsPart],
  ['same', samePart],
  ['sorted', sortedPart],
  ['shared', sharedPart],
  ['walshort', walShortPart],
  ['gone', gonePart],
];
// The parts of `list` asked for, one after another on the same shops.
const partsOf = (list) => async (shops, now) => {
  for (const [name, part] of list) {
    if (!parts.has(name)) continue;
    const started = performance.now();
    await part(shops, now);
    console.log(`  (${name}: ${((performance.now() - started) / 1000).toFixed(0)} s)`);
  }
};
if (yearShopParts.some(([name]) => parts.has(name))) await onShop(SALES, DAYS, partsOf(yearShopParts));
// On a shop of its own: the screens load the open orders the other parts leave.
if (parts.has('rush')) await onShop(SALES, DAYS, partsOf([['rush', rushPart]]));
const largeShopParts = [
  ['export', exportPart],
  ['walshort', walShortPart],
  ['lease', leasePart],
];
if (largeShopParts.some(([name]) => parts.has(name))) {
  await onShop(EXPORT_SALES, Math.round((EXPORT_SALES / SALES_A_YEAR) * 365), partsOf(largeShopParts));
}
if (parts.has('years')) await onShop(YEARS_SALES, YEARS_DAYS, yearsPart);
