// Settings typed on the back office while another device sells: each sale's
// live message makes the page load the host's whole state again, and what is
// typed must be what the field shows and what the host stores.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { goTo } from './backoffice-support.mjs';
import { ADMIN_PIN, hostContext, launchBrowser } from './harness.mjs';
import { signIn, staffApi, startShop } from './shop.mjs';

let shop;
let browser;
let page;
let outside;
let api;
const pageErrors = [];
// The page's full loads, counted as they leave.
let fullLoads = 0;

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  let context;
  ({ context, outside } = await hostContext(browser, shop.origin));
  api = await staffApi(shop.origin);
  page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/state') fullLoads += 1;
  });
  await page.goto(`${shop.origin}/settings`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.locator('[data-screen="Settings"]').waitFor();
});

after(async () => {
  await browser?.close();
  await shop?.stop();
});

// Sales recorded through the API, one every 0.7 s, until the returned stop is awaited.
function sellEvery700ms(prefix) {
  let selling = true;
  const loop = (async () => {
    for (let n = 0; selling; n += 1) {
      const started = Date.now();
      await api.post('/api/orders/record', {
        id: `${prefix}-${n}`,
        datetime: new Date().toISOString(),
        user_id: 'u1',
        table_number: null,
        items: [{ product_id: 'p1', qty: 1 }],
        payment_method: 'cash',
      });
      await delay(Math.max(0, 700 - (Date.now() - started)));
    }
  })();
  return async () => {
    selling = false;
    await loop;
  };
}

// Every value the field shows, noted by the page as it changes.
async function watchField(label) {
  await page.evaluate((name) => {
    const seen = [];
    window.__seen = seen;
    const input = [...document.querySelectorAll('input')].find(
      (el) => el.getAttribute('aria-label') === name || el.closest('label')?.textContent?.trim() === name,
    );
    window.__watch = setInterval(() => {
      const value = input?.value;
      if (value !== undefined && seen.at(-1) !== value) seen.push(value);
    }, 5);
  }, label);
}

async function seenValues() {
  return page.evaluate(() => {
    clearInterval(window.__watch);
    return window.__seen;
  });
}

const cases = [
  { path: '/business', label: 'Nom', key: 'businessName', typed: 'Le Jardin de Fes' },
  { path: '/receipt-settings', label: 'Message bas de ticket', key: 'receiptFooter', typed: 'Merci et a bientot' },
];

for (const { path, label, key, typed } of cases) {
  test(`${key} typed at 250 ms a key while a sale is recorded every 0.7 s is shown and stored exactly`, async () => {
    await goTo(page, path);
    const field = page.getByRole('textbox', { name: label, exact: true });
    await field.waitFor();
    const stopSelling = sellEvery700ms(`sale-${key}`);
    const loadsBefore = fullLoads;
    try {
      await field.fill('');
      await watchField(label);
      await field.pressSequentially(typed, { delay: 250 });
      // The merged PATCH leaves 1.2 s after the last key.
      const patch = await page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PATCH');
      assert.deepEqual(patch.request().postDataJSON(), { settings: { [key]: typed } });
      assert.equal(patch.status(), 200);
      // Sales go on past the answer: two loads land after it.
      for (let n = 0; n < 2; n += 1) await page.waitForResponse((r) => new URL(r.url()).pathname === '/api/state');
    } finally {
      await stopSelling();
    }

    const seen = await seenValues();
    const wrong = seen.filter((value) => !typed.startsWith(value));
    assert.deepEqual(wrong, [], `the field showed ${JSON.stringify(seen)}`);
    assert.equal(await field.inputValue(), typed);
    assert.equal((await api.get('/api/state')).settings[key], typed);
    assert.ok(fullLoads - loadsBefore >= 6, `only ${fullLoads - loadsBefore} full loads while typing`);
  });
}

test('nothing left the host, and the page raised no error', () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
