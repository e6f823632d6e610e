// A shop ready for service: a host with a print spool folder whose one printer
// is the default, onboarding done, staff signed in through the API or the
// login screen, and a page whose sound and vibration are recorded, not played.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ADMIN_PIN, CASHIER_PIN, hostContext, startHost } from './harness.mjs';

export const PRINTER = 'Kitchen';

export function printSpool() {
  const dir = mkdtempSync(join(tmpdir(), 'brasvel-spool-'));
  const plug = () => {
    mkdirSync(join(dir, PRINTER), { recursive: true });
    writeFileSync(join(dir, 'default'), `${PRINTER}\n`);
  };
  plug();
  return {
    dir,
    jobs: () => readdirSync(join(dir, PRINTER)).filter((name) => name.startsWith('job-')),
    // No printer at all: the folder stays, so the host still prints to the spool, and fails.
    unplug() {
      rmSync(join(dir, PRINTER), { recursive: true, force: true });
      rmSync(join(dir, 'default'), { force: true });
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// A host with its own spool, past onboarding.
export async function startShop() {
  const spool = printSpool();
  const host = await startHost({ env: { VELMOR_PRINT_SPOOL: spool.dir } });
  const reply = await fetch(`${host.origin}/api/onboarding/complete`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ settings: { businessName: 'Cafe Service', language: 'French', onboardingCompleted: true } }),
  });
  assert.equal(reply.status, 200);
  return {
    host,
    spool,
    origin: host.origin,
    async stop() {
      await host.stop();
      host.cleanup();
      spool.remove();
    },
  };
}

// The host's API as a signed-in user, from the test itself.
export async function staffApi(origin, userId = 'u1', pin = userId === 'u1' ? ADMIN_PIN : CASHIER_PIN) {
  const auth = await fetch(`${origin}/api/auth`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ user_id: userId, pin }),
  });
  assert.equal(auth.status, 200);
  const { token } = await auth.json();
  const send = async (method, path, body) => {
    const response = await fetch(`${origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    assert.ok(response.ok, `${method} ${path} failed with ${response.status}: ${text}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    get: (path) => send('GET', path),
    post: (path, body) => send('POST', path, body),
    put: (path, body) => send('PUT', path, body),
    patch: (path, body) => send('PATCH', path, body),
    // A customer's order from a table, or a staff order at the counter.
    async order(tableNumber, items = [{ product_id: 'p1', qty: 1 }], source = 'table') {
      const reply = await send('POST', '/api/orders/submit', { table_number: tableNumber, items, source });
      return reply.order;
    },
    status: (id, status) => send('POST', `/api/orders/${id}/status`, { status }),
    // A floor photo stored for an area, sent as its raw bytes; its image id.
    async photo(areaId, bytes, type = 'image/png') {
      const response = await fetch(`${origin}/api/floor/images`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': type, 'x-area-id': areaId },
        body: bytes,
      });
      assert.ok(response.ok, `photo upload failed with ${response.status}`);
      return (await response.json()).imageId;
    },
  };
}

// A table pin as the floor routes take it, with the defaults of a new pin.
export function tablePin({ id, areaId = '', tableNumber, x = 0.5, y = 0.5, reserved = false }) {
  return {
    id,
    areaId,
    tableNumber,
    x,
    y,
    seatCapacity: 4,
    zone: '',
    notes: '',
    smoking: false,
    vip: false,
    wheelchair: false,
    reserved,
  };
}

// Types a PIN on the login screen's pad, key by key, `delay` ms apart. A PIN
// shorter than six digits is sent after the pad's pause, or at once with OK
// when `ok` is true: only where the page's clock is stopped, since a pause
// that ends first (a slow machine) sends it and takes OK away.
export async function typePin(page, pin, { delay = 0, ok = false } = {}) {
  for (const [n, digit] of [...pin].entries()) {
    if (n > 0 && delay > 0) await page.waitForTimeout(delay);
    await page.getByRole('button', { name: digit, exact: true }).click();
  }
  if (ok && pin.length < 6) await page.getByRole('button', { name: 'OK', exact: true }).click();
}

// Signs in on the login screen; returns once the screen of the page's path
// (or the page saying it is for administrators) has replaced it.
export async function signIn(page, name, pin) {
  await page.getByRole('button', { name: new RegExp(name) }).click();
  await typePin(page, pin);
  await page.locator('[data-screen], .native-page').first().waitFor();
}

// Records every beep and vibration in window.__alerts instead of playing them.
export function recordAlerts() {
  const alerts = { contexts: 0, beeps: [], vibrations: [] };
  window.__alerts = alerts;
  class Param {
    constructor(value) {
      this.value = value;
    }
    setValueAtTime(value) {
      this.value = value;
    }
  }
  class RecordingAudioContext {
    constructor() {
      alerts.contexts += 1;
      this.state = 'suspended';
      this.currentTime = 4.25;
      this.destination = {};
    }
    resume() {
      this.state = 'running';
      return Promise.resolve();
    }
    close() {
      this.state = 'closed';
      return Promise.resolve();
    }
    createGain() {
      return { gain: new Param(1), connect() {} };
    }
    createOscillator() {
      const oscillator = {
        type: 'sine',
        frequency: new Param(440),
        output: null,
        connect(node) {
          oscillator.output = node;
        },
        start(at = 0) {
          oscillator.startedAt = at;
        },
        stop(at = 0) {
          alerts.beeps.push({
            type: oscillator.type,
            frequency: oscillator.frequency.value,
            gain: oscillator.output?.gain.value,
            start: oscillator.startedAt,
            stop: at,
          });
        },
      };
      return oscillator;
    }
  }
  window.AudioContext = RecordingAudioContext;
  Object.defineProperty(Navigator.prototype, 'vibrate', {
    configurable: true,
    value: (pattern) => {
      alerts.vibrations.push(pattern);
      return true;
    },
  });
}

// A page signed in as the administrator, on the sell screen. `outside` (the
// requests that would have left the host) and `errors` (the page's uncaught
// errors) are for a test to expect empty.
export async function adminPage(browser, origin) {
  const { context, outside } = await hostContext(browser, origin);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(`${origin}/`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.locator('[data-screen="Sell"]').waitFor();
  return { page, outside, errors };
}

// A product with a required single-choice group and an optional multiple-choice
// one, as the host takes it: tapped, it opens the modifier picker.
export const tea = { id: 'tea', name: 'Atay', price: 8, category: 'Drinks', image: '' };
export const teaGroups = [
  {
    id: 'tea-size',
    name: 'Size',
    type: 'single',
    required: true,
    options: [
      { id: 'small', name: 'Small', price_delta: 0 },
      { id: 'large', name: 'Large', price_delta: 2 },
    ],
  },
  {
    id: 'tea-extras',
    name: 'Extras',
    type: 'multi',
    required: false,
    options: [
      { id: 'mint', name: 'Mint', price_delta: 1 },
      { id: 'honey', name: 'Honey', price_delta: 0 },
    ],
  },
];
