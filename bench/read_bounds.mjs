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
//       (default: history,orders,wal,flood,turns,same,export,years)
//
// Prints figures; never fails on a time or a size.
import { statSync } from 'node:fs';
import { Agent } from 'node:http';
import { connect } from 'node:net';

import {
  MB, benchBuilds, call, client, databaseOf, figureQueries, historyWalk, inTurns, median, memory, midnight, ms,
  msFine, pause, percentile, readersFrom, reloading, row, shopsOfBuilds, submitLatencies, submitOrder, summary,
  twoReaders,
} from './shop_bench.mjs';

const builds = benchBuilds();

const PARTS = ['history', 'orders', 'wal', 'flood', 'turns', 'same', 'export', 'years'];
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
// answers, for `seconds`; resolves to the reads answered and failed.
async function wideReads(shop, now, seconds) {
  const until = performance.now() + seconds * 1000;
  const device = { source: '127.0.0.7', agent: new Agent({ keepAlive: true, maxSockets: TURNS_IN_FLIGHT }) };
  const seen = { sent: 0, answered: 0, failed: new Set(), failures: 0 };
  const lane = async () => {
    while (seen.sent < TURNS_MOST && performance.now() < until) {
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
];
if (yearShopParts.some(([name]) => parts.has(name))) {
  await onShop(SALES, DAYS, async (shops, now) => {
    for (const [name, part] of yearShopParts) {
      if (!parts.has(name)) continue;
      const started = performance.now();
      await part(shops, now);
      console.log(`  (${name}: ${((performance.now() - started) / 1000).toFixed(0)} s)`);
    }
  });
}
if (parts.has('export')) {
  await onShop(EXPORT_SALES, Math.round((EXPORT_SALES / SALES_A_YEAR) * 365), exportPart);
}
if (parts.has('years')) await onShop(YEARS_SALES, YEARS_DAYS, yearsPart);
