// Starts the POS host once in a private home and drives Debian's Chromium against it.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export const ADMIN_PIN = '4826';
export const CASHIER_PIN = '5937';

// The path of the built script that holds `text`, as the page asks for it.
export function builtScript(text) {
  const assets = join(repoRoot, 'dist', 'assets');
  const name = readdirSync(assets).find((file) => file.endsWith('.js') && readFileSync(join(assets, file), 'utf8').includes(text));
  if (!name) throw new Error(`No script in dist/assets holds ${JSON.stringify(text)}: run npm run build first.`);
  return `/assets/${name}`;
}

// Starts the host on a private home folder. Pages reach it through a loopback
// relay of their own, so its address never changes: `restart` stops the host
// and starts it again on the same data, as a restarted PC would, whatever port
// it takes then; and a stopped host's port taken by another program is never reached.
// `env` adds settings for the host, such as a print spool folder. `database`
// is the path of the host's database file.
export async function startHost({ env = {} } = {}) {
  const executable = resolve(repoRoot, process.env.BRASVEL_EXECUTABLE ?? 'build/test/brasvel');
  if (!existsSync(join(repoRoot, 'dist', 'index.html'))) throw new Error('No dist/index.html: run npm run build first.');
  if (!existsSync(executable)) throw new Error(`No host program at ${executable}: set BRASVEL_EXECUTABLE.`);
  const home = mkdtempSync(join(tmpdir(), 'brasvel-browser-'));
  let run = await spawnHost(executable, home, env);
  let backend = run.port;
  const sockets = new Set();
  const relay = createServer((client) => {
    sockets.add(client);
    client.once('close', () => sockets.delete(client));
    if (backend === null) {
      client.destroy();
      return;
    }
    const upstream = connect(backend, '127.0.0.1');
    sockets.add(upstream);
    upstream.once('close', () => sockets.delete(upstream));
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    client.on('error', end).on('close', end);
    upstream.on('error', end).on('close', end);
    client.pipe(upstream).pipe(client);
  });
  await new Promise((done) => relay.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${relay.address().port}`;
  const stopHost = async () => {
    backend = null;
    for (const socket of sockets) socket.destroy();
    await run.stop();
  };
  return {
    origin,
    database: join(home, 'data', 'com.brasvel.pos', 'brasvel.db'),
    log: () => run.log(),
    stop: async () => {
      await stopHost();
      await new Promise((done) => relay.close(done));
    },
    // `between(database)` runs while the host is down, e.g. to write its file.
    async restart(between) {
      await stopHost();
      await between?.(join(home, 'data', 'com.brasvel.pos', 'brasvel.db'));
      run = await spawnHost(executable, home, env);
      backend = run.port;
    },
    cleanup() {
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The host program on its own, on the data of `home`, straight on its port
// (the benchmarks use it without the relay).
export async function spawnHost(executable, home, env = {}) {
  const child = spawn(executable, [], {
    cwd: repoRoot,
    env: {
      ...process.env,
      HOME: join(home, 'home'),
      XDG_DATA_HOME: join(home, 'data'),
      // The host alone, whatever display the tests run under.
      VELMOR_HEADLESS: '1',
      VELMOR_INITIAL_ADMIN_PIN: ADMIN_PIN,
      VELMOR_INITIAL_CASHIER_PIN: CASHIER_PIN,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  const port = await new Promise((resolvePort, reject) => {
    // A busy 7470 is retried for about 15 s before the host falls back to another port.
    const timer = setTimeout(() => reject(new Error(`host did not listen within 60 s:\n${log}`)), 60000);
    const onData = (chunk) => {
      log += chunk.toString();
      const match = /listening on http:\/\/[^:\s]+:(\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`host exited with ${code}:\n${log}`));
    });
  });
  const exited = new Promise((done) => child.once('exit', done));
  return {
    port,
    pid: child.pid,
    log: () => log,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// `hostNames` resolve to 127.0.0.1, so a page can open the host under a LAN-like name.
export async function launchBrowser({ hostNames = [] } = {}) {
  const mapped = hostNames.map((name) => `MAP ${name} 127.0.0.1, `).join('');
  const args = [
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--host-resolver-rules=${mapped}MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

// A browser context whose requests never leave the host: any other address is
// refused and noted in `outside`, which a test expects to stay empty.
export async function hostContext(browser, origin, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  const host = new URL(origin).host;
  const outside = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (new URL(url).host === host) return route.continue();
    outside.push(url);
    return route.abort();
  });
  // Routes do not see WebSocket connections.
  context.on('page', (page) =>
    page.on('websocket', (socket) => {
      if (new URL(socket.url()).host !== host) outside.push(socket.url());
    }),
  );
  return { context, outside };
}

// A staff session on the host's API, for arranging what a test needs.
export async function staffApi(context, origin, userId = 'u1', pin = ADMIN_PIN) {
  const auth = await context.request.post(`${origin}/api/auth`, { data: { user_id: userId, pin } });
  if (auth.status() !== 200) throw new Error(`sign-in failed with ${auth.status()}`);
  const { token } = await auth.json();
  const headers = { Authorization: `Bearer ${token}` };
  const call = async (method, path, data) => {
    const response = await context.request.fetch(`${origin}${path}`, { method, data, headers });
    if (response.status() !== 200) throw new Error(`${method} ${path} failed with ${response.status()}: ${await response.text()}`);
    return response.json();
  };
  return {
    get: (path) => call('GET', path),
    post: (path, data = {}) => call('POST', path, data),
    patch: (path, data) => call('PATCH', path, data),
  };
}

// Headless Chromium has no print dialog: every frame's print records the
// frame's text instead, and alert records its message.
export async function stubPrinting(context) {
  await context.addInitScript(() => {
    const top = window.top ?? window;
    if (window === top) {
      window.__printed = [];
      window.__alerts = [];
    }
    window.print = () => {
      top.__printed.push({ text: document.body?.innerText || document.body?.textContent || '', images: document.images.length });
    };
    window.alert = (message) => {
      top.__alerts.push(String(message));
    };
  });
}

// Where a test keeps screenshots for people to look at (never compared):
// build/browser-shots/<group>/<name>.png.
export function shotPath(group, name) {
  const dir = join(repoRoot, 'build', 'browser-shots', group);
  mkdirSync(dir, { recursive: true });
  return join(dir, `${name}.png`);
}
