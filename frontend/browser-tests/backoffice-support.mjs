// Support for the back-office browser tests: moving between screens without
// a reload, a fake desktop bridge, a fake Telegram Bot API and a fake WhatsApp
// gateway on loopback, and a page bundle built for that gateway and served by
// a copy of the host program.
import { spawn } from 'node:child_process';
import { EventEmitter } from 'node:events';
import { copyFileSync, linkSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const frontendDir = fileURLToPath(new URL('..', import.meta.url));
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

// Another screen without a reload, which would end the session.
export async function goTo(page, path) {
  await page.evaluate((p) => {
    window.history.pushState(null, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

export async function completeOnboarding(context, origin, settings = {}) {
  const reply = await context.request.post(`${origin}/api/onboarding/complete`, {
    data: { settings: { onboardingCompleted: true, businessName: 'Cafe Atlas', language: 'French', ...settings } },
  });
  if (reply.status() !== 200) throw new Error(`onboarding failed with ${reply.status()}`);
}

// An administrator's session on the host's API, for arranging what a test needs.
export async function adminApi(context, origin, pin) {
  const auth = await context.request.post(`${origin}/api/auth`, { data: { user_id: 'u1', pin } });
  if (auth.status() !== 200) throw new Error(`sign-in failed with ${auth.status()}`);
  const { token } = await auth.json();
  const call = async (method, path, data) => {
    const response = await context.request.fetch(`${origin}${path}`, {
      method,
      data,
      headers: { Authorization: `Bearer ${token}` },
    });
    if (response.status() !== 200) throw new Error(`${method} ${path} failed with ${response.status()}`);
    return response.json();
  };
  return {
    get: (path) => call('GET', path),
    post: (path, data = {}) => call('POST', path, data),
    patch: (path, data) => call('PATCH', path, data),
  };
}

// The desktop window's bridge, answering from the page itself: the host's
// status names the test host, two printers are listed, and every command is
// noted in window.__bridgeCalls. A command named in window.__bridgeFailures
// fails with that text, as the program's commands do (an Error). Dialogs are
// cancelled; the window's other operations answer null.
// From 23:00 the page asks for the daily report as it opens, before the
// status names the test host, so at the window's default address: today's is
// marked done, and the test holds at any hour.
export async function installFakeBridge(context, origin) {
  await context.addInitScript(() => {
    const now = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    localStorage.setItem('brasvel_telegram_daily_report_sent_on', today);
  });
  await context.addInitScript((hostOrigin) => {
    const port = Number(new URL(hostOrigin).port);
    const status = { status: 'listening', port, message: null, local_url: hostOrigin, lan_url: hostOrigin };
    window.__bridgeCalls = [];
    window.__bridgeFailures = {};
    window.__BRASVEL_BRIDGE__ = {
      async invoke(command, args = {}) {
        window.__bridgeCalls.push({ command, args: JSON.parse(JSON.stringify(args)) });
        if (Object.prototype.hasOwnProperty.call(window.__bridgeFailures, command)) {
          throw new Error(window.__bridgeFailures[command]);
        }
        if (command === 'ensure_pos_server_started' || command === 'get_pos_server_status') return status;
        if (command === 'list_printers') {
          return [
            { name: 'Counter 80', is_default: true },
            { name: 'Kitchen 58', is_default: false },
          ];
        }
        return null;
      },
      async shell(operation) {
        if (operation === 'window.isMaximized') return true;
        return null;
      },
      autostart: { isEnabled: async () => true, enable: async () => {} },
      onWindowState: () => () => {},
      onBeforeClose: () => () => {},
    };
  }, origin);
}

async function readBody(request) {
  let body = '';
  for await (const chunk of request) body += chunk;
  return body;
}

function listen(server) {
  return new Promise((resolveListen) => {
    server.listen(0, '127.0.0.1', () => resolveListen(`http://127.0.0.1:${server.address().port}`));
  });
}

// Records requests and lets a test wait for one that matches.
function recorder() {
  const requests = [];
  const events = new EventEmitter();
  return {
    requests,
    note(request) {
      requests.push(request);
      events.emit('request', request);
    },
    waitFor(match, what = 'request') {
      const found = requests.find(match);
      if (found) return Promise.resolve(found);
      return new Promise((resolveWait, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${what} within 30 s`)), 30000);
        const onRequest = (request) => {
          if (!match(request)) return;
          clearTimeout(timer);
          events.off('request', onRequest);
          resolveWait(request);
        };
        events.on('request', onRequest);
      });
    },
  };
}

// A Telegram Bot API: getUpdates hands out the queued updates from the asked
// offset on, sendMessage accepts every message.
export async function startFakeBotApi() {
  const record = recorder();
  const updates = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://bot');
    const body = await readBody(request);
    record.note({ method: request.method, path: url.pathname, query: url.searchParams, body });
    response.setHeader('Content-Type', 'application/json');
    if (url.pathname.endsWith('/getUpdates')) {
      const offset = Number(url.searchParams.get('offset') ?? 0);
      response.end(JSON.stringify({ ok: true, result: updates.filter((u) => u.update_id >= offset) }));
    } else if (url.pathname.endsWith('/sendMessage')) {
      response.end(JSON.stringify({ ok: true, result: { message_id: record.requests.length } }));
    } else {
      response.statusCode = 404;
      response.end(JSON.stringify({ ok: false, description: 'Not Found' }));
    }
  });
  const base = await listen(server);
  return {
    base,
    requests: record.requests,
    queueUpdate: (update) => updates.push(update),
    // The body of the first sendMessage that matches.
    waitForMessage: async (match = () => true) =>
      JSON.parse((await record.waitFor((r) => r.path.endsWith('/sendMessage') && match(JSON.parse(r.body)), 'Telegram message')).body),
    close: () => new Promise((done) => server.close(done)),
  };
}

// A WhatsApp gateway that answers CORS preflights (the page calls it from
// another origin) and answers every method as `answer` says.
export async function startFakeGateway() {
  const record = recorder();
  const answers = { getStateInstance: { status: 200, body: { stateInstance: 'authorized' } }, sendMessage: { status: 200, body: { idMessage: 'm1' } } };
  const server = createServer(async (request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    if (request.method === 'OPTIONS') {
      response.setHeader('Access-Control-Allow-Methods', 'GET, POST');
      response.setHeader('Access-Control-Allow-Headers', 'Content-Type');
      response.statusCode = 204;
      response.end();
      return;
    }
    const body = await readBody(request);
    const method = request.url.split('/')[2] ?? '';
    record.note({ method: request.method, path: request.url, gatewayMethod: method, body });
    const answer = answers[method] ?? { status: 404, body: null };
    response.statusCode = answer.status;
    if (answer.body !== null) {
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify(answer.body));
    } else {
      response.end();
    }
  });
  const base = await listen(server);
  return {
    base,
    requests: record.requests,
    answer(method, status, body = null) {
      answers[method] = { status, body };
    },
    waitFor: (match) => record.waitFor(match, 'gateway request'),
    close: () => new Promise((done) => server.close(done)),
  };
}

function run(command, args, options) {
  return new Promise((done, reject) => {
    const child = spawn(command, args, { ...options, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? done() : reject(new Error(`${command} ${args.join(' ')} failed:\n${errors}`))));
  });
}

// The page built with `env` into a private folder, beside a copy of the host
// program (the launcher and the program it starts beside it), which serves
// the dist folder beside itself first. Sets BRASVEL_EXECUTABLE for
// startHost; `cleanup` removes the folder.
export async function hostProgramWithBundle(env) {
  const folder = mkdtempSync(join(tmpdir(), 'brasvel-bundle-'));
  await run(process.execPath, [join(frontendDir, 'node_modules/vite/bin/vite.js'), 'build', '--outDir', join(folder, 'dist'), '--emptyOutDir', '--logLevel', 'error'], {
    cwd: frontendDir,
    env: { ...process.env, ...env },
  });
  const source = resolve(repoRoot, process.env.BRASVEL_EXECUTABLE ?? 'build/test/brasvel');
  for (const [from, to] of [
    [source, join(folder, 'brasvel')],
    [join(dirname(source), 'brasvel-pos'), join(folder, 'brasvel-pos')],
  ]) {
    try {
      linkSync(from, to);
    } catch {
      copyFileSync(from, to);
    }
  }
  process.env.BRASVEL_EXECUTABLE = join(folder, 'brasvel');
  return { cleanup: () => rmSync(folder, { recursive: true, force: true }) };
}
