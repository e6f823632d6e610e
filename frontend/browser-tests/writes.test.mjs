// Writes the host does not store, against a real host: a change it refuses,
// and changes its database fails to store, made to refuse writes to one table
// as a full disk does. The change is told where it was made with the host's
// text, the screen shows what the host holds, the page never goes offline, and
// once the database takes writes again the next change goes through at once.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { ADMIN_PIN, hostContext, launchBrowser } from './harness.mjs';
import { signIn, staffApi, startShop } from './shop.mjs';

const FULL = 'database or disk is full';

let shop;
let browser;
let api;
const outside = [];
const pageErrors = [];

function sqlite(statements) {
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', shop.host.database, statements]);
}

// Every write to `table` fails inside the host's own statement with the text
// of a full disk, until `takeWrites`.
function refuseWrites(table) {
  sqlite(
    ['INSERT', 'UPDATE']
      .map((write) => `CREATE TRIGGER refuse_${table}_${write} BEFORE ${write} ON ${table} BEGIN SELECT RAISE(ABORT, '${FULL}'); END;`)
      .join('\n'),
  );
}

function takeWrites(table) {
  sqlite(`DROP TRIGGER refuse_${table}_INSERT; DROP TRIGGER refuse_${table}_UPDATE;`);
}

// Counts in window.__offline every change of the page while its offline banner shows.
function watchOfflineBanner() {
  window.__offline = 0;
  new MutationObserver(() => {
    if (document.querySelector('[data-testid="offline-banner"]')) window.__offline += 1;
  }).observe(document, { childList: true, subtree: true });
}

async function adminAt(path) {
  const opened = await hostContext(browser, shop.origin);
  opened.context.on('close', () => outside.push(...opened.outside));
  await opened.context.addInitScript(watchOfflineBanner);
  const page = await opened.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${shop.origin}${path}`);
  await signIn(page, 'Admin', ADMIN_PIN);
  return page;
}

const answered = (page, method, path) =>
  page.waitForResponse((r) => r.request().method() === method && new URL(r.url()).pathname === path);

async function neverOffline(page) {
  assert.equal(await page.evaluate(() => window.__offline), 0);
  assert.equal(await page.getByTestId('offline-banner').count(), 0);
}

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  api = await staffApi(shop.origin);
});

after(async () => {
  for (const context of browser?.contexts() ?? []) await context.close();
  await browser?.close();
  await shop?.stop();
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});

test("a tax rate over 100 is refused with the host's text, and the field shows the stored rate", async () => {
  await api.patch('/api/settings', { settings: { taxRate: 10 } });
  const page = await adminAt('/checkout');
  const rate = page.getByRole('textbox', { name: 'TVA (%)' });
  await rate.waitFor();
  const refused = answered(page, 'PATCH', '/api/settings');
  await rate.fill('150');
  assert.equal((await refused).status(), 400);
  await page.getByTestId('notice').getByText('Non enregistré: Tax rate must be a number from 0 to 100', { exact: true }).waitFor();
  await page.waitForFunction(() => document.activeElement instanceof HTMLInputElement && document.activeElement.value === '10');
  assert.equal((await api.get('/api/state')).settings.taxRate, 10);
  await neverOffline(page);
  await page.context().close();
});

test("a tax rate the database does not store is told with the database's text, the field shows the stored rate, and the next change goes through at once", async () => {
  await api.patch('/api/settings', { settings: { taxRate: 10 } });
  const page = await adminAt('/checkout');
  const rate = page.getByRole('textbox', { name: 'TVA (%)' });
  await rate.waitFor();
  assert.equal(await rate.inputValue(), '10');

  refuseWrites('settings');
  try {
    const refused = answered(page, 'PATCH', '/api/settings');
    await rate.fill('15');
    const reply = await refused;
    assert.equal(reply.status(), 500);
    assert.deepEqual(await reply.json(), { error: FULL });
    await page.getByTestId('notice').getByText(`Non enregistré: ${FULL}`, { exact: true }).waitFor();
    // The host's rate comes back into the field the person is still in.
    await page.waitForFunction(() => {
      const field = document.activeElement;
      return field instanceof HTMLInputElement && field.getAttribute('aria-label') === 'TVA (%)' && field.value === '10';
    });
    assert.equal((await api.get('/api/state')).settings.taxRate, 10);
  } finally {
    takeWrites('settings');
  }

  const stored = answered(page, 'PATCH', '/api/settings');
  await rate.fill('12');
  assert.equal((await stored).status(), 200);
  assert.equal((await api.get('/api/state')).settings.taxRate, 12);
  assert.equal(await rate.inputValue(), '12');
  await neverOffline(page);
  await page.context().close();
});

test('"Tout prêt" the database does not store is told, both orders stay cooking, and the next press goes through at once', async () => {
  const first = await api.order(4);
  const second = await api.order(5);
  const page = await adminAt('/kitchen');
  const strip = page.getByTestId('ready-strip');
  const readyAll = page.getByRole('button', { name: 'Tout prêt' });
  await page.locator(`[data-order="${first.id}"]`).waitFor();
  await page.locator(`[data-order="${second.id}"]`).waitFor();
  const statuses = async () => {
    const { orders } = await api.get('/api/orders/active');
    return [first, second].map((order) => orders.find((o) => o.id === order.id).status);
  };
  const atStart = await statuses();
  assert.ok(atStart.every((status) => status === 'new'), String(atStart));

  refuseWrites('pending_orders');
  try {
    const replies = [answered(page, 'POST', `/api/orders/${first.id}/status`), answered(page, 'POST', `/api/orders/${second.id}/status`)];
    await readyAll.click();
    for (const reply of await Promise.all(replies)) {
      assert.equal(reply.status(), 500);
      assert.deepEqual(await reply.json(), { error: FULL });
    }
    await page.getByTestId('notice').getByText(`Non enregistré: ${FULL}`, { exact: true }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-screen="Kitchen"] button[disabled]'));
    assert.deepEqual(await statuses(), atStart);
    assert.equal(await strip.count(), 0);
    for (const order of [first, second]) assert.equal(await page.locator(`[data-order="${order.id}"]`).count(), 1);
  } finally {
    takeWrites('pending_orders');
  }

  const stored = [answered(page, 'POST', `/api/orders/${first.id}/status`), answered(page, 'POST', `/api/orders/${second.id}/status`)];
  await readyAll.click();
  for (const reply of await Promise.all(stored)) assert.equal(reply.status(), 200);
  await strip.locator(`[data-order="${first.id}"]`).waitFor();
  await strip.locator(`[data-order="${second.id}"]`).waitFor();
  assert.deepEqual(await statuses(), ['ready', 'ready']);
  await neverOffline(page);
  await page.context().close();
});
