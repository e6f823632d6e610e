// What the shop benchmarks share (year_shop.mjs, read_bounds.mjs): the
// builds to measure (BRASVEL_EXECUTABLE, and BRASVEL_BASELINE beside it), the
// real program started headless on a temporary home while the bench holds
// the shop's port 7470, a shop written with SQL and opened for each build,
// requests from loopback clients of their own, the queries the screens send,
// the host program's memory, and the figures' formatting.
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';

export const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const { ADMIN_PIN, spawnHost } = await import(join(repoRoot, 'frontend', 'browser-tests', 'harness.mjs'));
const { writeYearShop } = await import(join(repoRoot, 'frontend', 'browser-tests', 'year-shop.mjs'));

// The launcher under test, and the baseline's when BRASVEL_BASELINE names one.
export function benchBuilds() {
  const executable = resolve(repoRoot, process.env.BRASVEL_EXECUTABLE ?? 'build-bench/brasvel');
  if (!existsSync(executable)) throw new Error(`No host program at ${executable}: set BRASVEL_EXECUTABLE.`);
  const builds = [{ label: 'this build', executable }];
  if (process.env.BRASVEL_BASELINE) {
    const baseline = resolve(process.env.BRASVEL_BASELINE);
    if (!existsSync(baseline)) throw new Error(`No launcher at ${baseline} (BRASVEL_BASELINE).`);
    builds.push({ label: 'baseline', executable: baseline });
  }
  return builds;
}

export const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
export const MB = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
export const ms = (value) => `${value.toFixed(0)} ms`;
export const msFine = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor(p * (values.length - 1))];
export const pause = (millis) => new Promise((done) => setTimeout(done, millis));

const PROGRAM_NAME = 'brasvel-pos';
const commandOf = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

// The pid of the host program a launcher started: the launcher becomes the
// program (exec, same pid); were it to start it as a child instead, the child.
export function programPid(launcherPid) {
  if (commandOf(launcherPid) === PROGRAM_NAME) return launcherPid;
  for (const task of readdirSync(`/proc/${launcherPid}/task`)) {
    const children = readFileSync(`/proc/${launcherPid}/task/${task}/children`, 'utf8').trim().split(/\s+/);
    const program = children.find((child) => child && commandOf(child) === PROGRAM_NAME);
    if (program) return Number(program);
  }
  throw new Error(`process ${launcherPid} (${commandOf(launcherPid)}) is not ${PROGRAM_NAME} and has no such child`);
}

// The host's resident memory and, of it, the part that is its own rather
// than pages of mapped files (the database, when reads map it, is the
// system's file cache and shared with it), in bytes.
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const bytes = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)[1]) * 1024;
  return { rss: bytes('VmRSS'), anon: bytes('RssAnon') };
}

export function rss(pid) {
  const { rss: resident, anon } = memory(pid);
  return `${MB(resident)} (anonymous ${MB(anon)})`;
}

// One request: the status, the bytes on the wire (gzip when the host sends
// it), the time to the last byte and the decoded body. `agent` keeps a
// client's connection; `source` is the loopback address it comes from;
// `timeout` (ms) gives up on a host that does not answer; `headers` adds
// headers of its own.
export function call(
  port,
  method,
  path,
  { token, body, gzip = true, type = 'application/json', agent, source, timeout, headers: extra = {} } = {},
) {
  return new Promise((done, fail) => {
    const started = performance.now();
    const headers = { ...extra };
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
    if (timeout) req.setTimeout(timeout, () => req.destroy(new Error(`no answer within ${timeout} ms`)));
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

// Every program started, stopped when the bench ends however it ends (a
// failed measurement throws past the stops).
const startedPids = new Set();
process.once('exit', () => {
  for (const pid of startedPids) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('brasvel')) process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
});

// The programs of `starts` ({ executable, home } each), started together.
const spawnPrograms = async (starts) => {
  const runs = await holdingShopPort(() => Promise.all(starts.map((s) => spawnHost(s.executable, s.home))));
  for (const run of runs) startedPids.add(run.pid);
  return runs;
};

// The database file of a home.
export const databaseOf = (home) => join(home, 'data', 'com.brasvel.pos', 'brasvel.db');

// A new home holding the shop of `options`, written while no program runs
// (`executable` creates the empty store first).
export async function writeShopHome(executable, options) {
  const home = mkdtempSync(join(tmpdir(), 'brasvel-year-bench-'));
  const [run] = await spawnPrograms([{ executable, home }]);
  await run.stop();
  const started = performance.now();
  writeYearShop(databaseOf(home), options);
  return { home, written: performance.now() - started };
}

// The programs of `starts` on their homes, each with its onboarding done and
// the administrator signed in.
export async function openShops(starts) {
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
        pid: programPid(run.pid),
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

export async function startShop(executable, options) {
  const { home, written } = await writeShopHome(executable, options);
  const [shop] = await openShops([{ executable, home }]);
  return { ...shop, written };
}

// One shop of `options` for each of `builds`, the same files copied for
// each, every program running; each shop carries its build's label.
export async function shopsOfBuilds(builds, options) {
  const { home, written } = await writeShopHome(builds[0].executable, options);
  const homes = [home];
  for (let i = 1; i < builds.length; i += 1) {
    homes.push(mkdtempSync(join(tmpdir(), 'brasvel-year-bench-')));
    cpSync(home, homes[i], { recursive: true });
  }
  const shops = await openShops(builds.map((build, i) => ({ executable: build.executable, home: homes[i] })));
  shops.forEach((shop, i) => Object.assign(shop, { label: builds[i].label }));
  return { shops, written };
}

// A table row: the label, then one cell per build.
export function row(label, cells) {
  console.log(`  ${cells.length > 0 ? label.padEnd(44) : label}${cells.map((c) => c.padStart(22)).join('')}`);
}

// Local midnight `back` days before the day of `now` (negative: after it), in Unix ms.
export const midnight = (now, back = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - back).getTime();

// The queries the page sends for each period, from the local calendar
// (frontend/src/features/orders/history.ts, periodQuery).
export function periodQueries(now) {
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

// The summary queries of Analytics' Today and All Time and of the Orders screen's cards.
export function figureQueries(now) {
  const periods = new Map(periodQueries(now));
  return { today: periods.get('Today'), allTime: periods.get('All Time'), cards: ordersCardsQuery(now) };
}

// Every page of the sales history for `query`, following the `next` cursors
// to the end: the orders, pages, bytes on the wire, the time of all pages
// and of each (`times`, in order).
export async function historyWalk(port, token, query, client = {}) {
  let cursor = null;
  const total = { orders: 0, pages: 0, bytes: 0, ms: 0, times: [] };
  do {
    const page = cursor ? `&cursor=${encodeURIComponent(cursor)}` : '';
    const reply = await call(port, 'GET', `/api/orders/history?${query}${page}`, { token, ...client });
    if (reply.status !== 200) throw new Error(`history failed with ${reply.status}: ${reply.body}`);
    const { orders, next } = JSON.parse(reply.body);
    total.orders += orders.length;
    total.pages += 1;
    total.bytes += reply.bytes;
    total.ms += reply.ms;
    total.times.push(reply.ms);
    cursor = next;
  } while (cursor);
  return total;
}

// A client of its own: one kept connection from its own loopback address.
export const client = (source) => ({ source, agent: new Agent({ keepAlive: true, maxSockets: 1 }) });

// A small table order as the benchmarks submit one, sent as staff (orders
// without a session are limited per address).
export const submitOrder = (shop, from) =>
  call(shop.port, 'POST', '/api/orders/submit', {
    token: shop.token,
    body: JSON.stringify({ table_number: 3, items: [{ product_id: 'p2', qty: 1 }, { product_id: 'p3', qty: 2 }] }),
    ...from,
  });

export async function summary(shop, query, from) {
  const reply = await call(shop.port, 'GET', `/api/orders/summary?${query}`, { token: shop.token, ...from });
  if (reply.status !== 200) throw new Error(`summary ${query} failed with ${reply.status}: ${reply.body}`);
  return reply;
}

// Clients from `sources` running `read(from)` over and over without pause
// until the returned function is called (it resolves to the loops done), or
// by themselves after `seconds` or `loops` in all.
export function readersFrom(sources, read, { seconds = 180, loops: most = 100000 } = {}) {
  const until = performance.now() + seconds * 1000;
  let stopped = false;
  let loops = 0;
  const loop = async (from) => {
    while (!stopped && loops < most && performance.now() < until) {
      await read(from);
      loops += 1;
    }
    from.agent.destroy();
  };
  const running = sources.map((source) => loop(client(source)));
  return async () => {
    stopped = true;
    await Promise.all(running);
    return loops;
  };
}

// Two clients (127.0.0.3 and .4) reading as readersFrom does.
export const twoReaders = (read, bounds) => readersFrom(['127.0.0.3', '127.0.0.4'], read, bounds);

// Two clients reloading the figures without pause, each: the Orders
// screen's cards, then Analytics' Today, then All Time, over and over.
export function reloading(shop, now) {
  const { today, allTime, cards } = figureQueries(now);
  return twoReaders(async (from) => {
    for (const query of [cards, today, allTime]) await summary(shop, query, from);
  });
}

// Runs `measure(shop)` for each shop `times` times, the shops taking turns
// going first.
export async function inTurns(shops, times, measure) {
  for (let i = 0; i < times; i += 1) {
    for (const shop of i % 2 === 0 ? shops : [...shops].reverse()) await measure(shop);
  }
}

// Order submit latency under each of `conditions` ([label, load] pairs; `load(shop)`
// starts what runs beside the orders and returns the function that stops it and
// resolves to the loops it did, or is null for orders alone): `orders` orders
// from 127.0.0.5 in blocks of `block`, the shops taking turns so that each sees
// the same conditions. Prints p50 / p99 per condition and the loops beside them.
export async function submitLatencies(shops, conditions, { orders = 300, block = 50 } = {}) {
  const submitter = client('127.0.0.5');
  const measured = new Map(shops.map((shop) => [shop, new Map()]));
  for (const [condition, load] of conditions) {
    await inTurns(shops, orders / block, async (shop) => {
      const stop = load ? load(shop) : null;
      if (!measured.get(shop).has(condition)) measured.get(shop).set(condition, { ms: [], loops: 0 });
      const result = measured.get(shop).get(condition);
      for (let i = 0; i < block; i += 1) {
        const reply = await submitOrder(shop, submitter);
        if (reply.status !== 200) throw new Error(`submit failed with ${reply.status}: ${reply.body}`);
        result.ms.push(reply.ms);
      }
      if (stop) result.loops += await stop();
    });
  }
  submitter.agent.destroy();
  row(`order submit, ${orders} orders: p50 / p99`, []);
  for (const [condition, load] of conditions) {
    row(
      `  ${condition}`,
      shops.map((shop) => {
        const { ms: times } = measured.get(shop).get(condition);
        return `${msFine(percentile(times, 0.5))} / ${msFine(percentile(times, 0.99))}`;
      }),
    );
    if (load) row(`    loops beside them`, shops.map((shop) => String(measured.get(shop).get(condition).loops)));
  }
}
