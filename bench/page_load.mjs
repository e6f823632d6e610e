#!/usr/bin/env node
// Page loads in Debian's Chromium against the real host: for each of N fresh
// browser profiles (cold cache), the requests and bytes that cross the network
// on a first load of the entry page and on a second load in the same profile,
// and the time from navigation to a usable sign-in screen (the staff buttons
// shown). Medians over the loads.
//
//   node bench/page_load.mjs [loads]        BRASVEL_EXECUTABLE: the host program (build-bench/brasvel)
//
// The shop is fresh with its onboarding done through the API, so the entry
// page opens on the sign-in screen. Uses the front end's playwright-core.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const require = createRequire(join(repoRoot, 'frontend', 'package.json'));
const { chromium } = require('playwright-core');
const { spawnHost } = await import(join(repoRoot, 'frontend', 'browser-tests', 'harness.mjs'));

const loads = Math.max(1, Number(process.argv[2] ?? 10));

async function startHost() {
  const executable = resolve(repoRoot, process.env.BRASVEL_EXECUTABLE ?? 'build-bench/brasvel');
  if (!existsSync(executable)) throw new Error(`No host program at ${executable}: set BRASVEL_EXECUTABLE.`);
  const home = mkdtempSync(join(tmpdir(), 'brasvel-page-load-'));
  const run = await spawnHost(executable, home);
  return {
    origin: `http://127.0.0.1:${run.port}`,
    async stop() {
      await run.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Marks the moment a staff button can be pressed: performance.now() from the
// navigation's start.
const MARK_SIGN_IN = () => {
  const usable = () =>
    [...document.querySelectorAll('button')].some((b) => !b.disabled && /Admin/.test(b.textContent ?? ''));
  const observer = new MutationObserver(() => {
    if (window.__signInUsableAt === undefined && usable()) {
      window.__signInUsableAt = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true, attributes: true });
};

// Requests that reached the network during one load, and their bytes on the
// wire (headers and body as received).
async function measuredLoad(page, url) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', ({ requestId, request }) => {
    if (!requests.has(requestId)) requests.set(requestId, { url: request.url, bytes: 0, cached: false, done: false });
  });
  cdp.on('Network.requestServedFromCache', ({ requestId }) => {
    const r = requests.get(requestId);
    if (r) r.cached = true;
  });
  cdp.on('Network.responseReceived', ({ requestId, response }) => {
    const r = requests.get(requestId);
    if (r && (response.fromDiskCache || response.fromPrefetchCache || response.fromServiceWorker)) r.cached = true;
    if (r) r.status = response.status;
  });
  cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    const r = requests.get(requestId);
    if (r) {
      r.bytes = encodedDataLength;
      r.done = true;
    }
  });
  cdp.on('Network.loadingFailed', ({ requestId }) => {
    const r = requests.get(requestId);
    if (r) r.failed = true;
  });
  const sockets = [];
  cdp.on('Network.webSocketCreated', ({ url: socketUrl }) => sockets.push(socketUrl));
  await page.goto(url);
  await page.waitForFunction(() => window.__signInUsableAt !== undefined, null, { timeout: 30000 });
  const usableMs = await page.evaluate(() => window.__signInUsableAt);
  // Whatever the screen asks for after it is usable is counted too.
  await page.waitForLoadState('networkidle');
  await cdp.detach();
  const network = [...requests.values()].filter((r) => !r.cached && !r.failed && !r.url.startsWith('data:'));
  return {
    usableMs,
    requests: network.length,
    bytes: network.reduce((sum, r) => sum + r.bytes, 0),
    list: network.map((r) => `${r.status ?? '-'} ${new URL(r.url).pathname} ${r.bytes}`),
    sockets: sockets.length,
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const host = await startHost();
  const args = [
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  try {
    const setup = await browser.newContext();
    const done = await setup.request.post(`${host.origin}/api/onboarding/complete`, {
      data: { settings: { businessName: 'Café Bench', language: 'English' } },
    });
    if (done.status() !== 200) throw new Error(`onboarding failed: ${done.status()} ${await done.text()}`);
    await setup.close();

    const first = [];
    const second = [];
    for (let i = 0; i < loads; i++) {
      // A new context is a new profile: its cache starts empty.
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      await context.addInitScript(MARK_SIGN_IN);
      const page = await context.newPage();
      first.push(await measuredLoad(page, `${host.origin}/`));
      const again = await context.newPage();
      await page.close();
      second.push(await measuredLoad(again, `${host.origin}/`));
      await context.close();
    }
    const show = (name, runs) => {
      console.log(
        `${name}: requests ${median(runs.map((r) => r.requests))}, bytes ${median(runs.map((r) => r.bytes))}, ` +
          `sign-in usable ${median(runs.map((r) => r.usableMs)).toFixed(0)} ms ` +
          `(min ${Math.min(...runs.map((r) => r.usableMs)).toFixed(0)}, max ${Math.max(...runs.map((r) => r.usableMs)).toFixed(0)}), ` +
          `WebSockets ${median(runs.map((r) => r.sockets))}`,
      );
      console.log(`  requests of the last one:\n    ${runs.at(-1).list.join('\n    ')}`);
    };
    console.log(`page loads: ${loads} fresh profiles, medians; bytes as received (headers and bodies)`);
    show('first load ', first);
    show('second load', second);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
