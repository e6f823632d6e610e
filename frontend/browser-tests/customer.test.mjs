// The customer's table page on a phone, on a fresh host before onboarding and
// without any sign-in; and the daily-report trigger of an open page at 23:05.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hostContext, launchBrowser, staffApi, startHost } from './harness.mjs';
import { tea, teaGroups } from './shop.mjs';

let host;
let browser;
let api;
let phone;
const outside = [];
const pageErrors = [];

const at = (path) => `${host.origin}${path}`;
const phoneSize = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };

const soldOut = { id: 'pastilla', name: 'Pastilla', price: 30, category: 'Plats', image: '', trackStock: true, stockQty: 0, lowStockAt: 0 };

async function newContext(options) {
  const made = await hostContext(browser, host.origin, options);
  outside.push(made.outside);
  return made.context;
}

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  api = await staffApi(await newContext(), host.origin);
  await api.post('/api/products/full', { product: tea, modifier_groups: teaGroups });
  await api.post('/api/products/full', { product: soldOut, modifier_groups: [] });
  phone = await (await newContext(phoneSize)).newPage();
  phone.on('pageerror', (error) => pageErrors.push(error));
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

test('invalid tables say so; a number followed by letters is that table', async () => {
  for (const path of ['/t/0', '/t/-3', '/t/abc']) {
    await phone.goto(at(path));
    await phone.getByRole('heading', { name: 'Table invalide' }).waitFor();
  }
  await phone.goto(at('/t/12abc'));
  await phone.getByRole('heading', { name: 'Table 12' }).waitFor();
});

async function pickTea(options) {
  await phone.locator('[data-product-id="tea"]').click();
  const picker = phone.getByTestId('modifier-picker');
  await picker.getByRole('button', { name: 'Options' }).click();
  for (const option of options) await picker.getByRole('button', { name: option }).click();
  await picker.getByRole('button', { name: /^Ajouter/ }).click();
  await picker.waitFor({ state: 'detached' });
}

test('one order from a double click, without a session, followed to the end', async () => {
  await phone.goto(at('/t/4'));
  await pickTea(['Large', 'Mint', 'Honey']);
  await pickTea(['Honey', 'Large', 'Mint']);
  await phone.getByTestId('cart-bar').click();
  assert.deepEqual(await phone.getByTestId('line-qty').allInnerTexts(), ['2']);

  const posts = [];
  phone.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/api/orders/submit')) posts.push(request);
  });
  await phone.getByTestId('send-order').dblclick();
  await phone.getByTestId('order-status').filter({ hasText: 'Envoye' }).waitFor();
  assert.equal(posts.length, 1);
  const body = posts[0].postDataJSON();
  assert.match(body.client_order_id, /^co-\d+-[0-9a-z]{0,6}$/);
  assert.equal(body.table_number, 4);
  assert.equal('source' in body, false);
  assert.deepEqual(body.items, [{ product_id: 'tea', qty: 2, modifier_option_ids: ['honey', 'large', 'mint'] }]);
  assert.equal((await posts[0].allHeaders()).authorization, undefined);

  const [order] = (await api.get('/api/orders/active')).orders;
  await api.post(`/api/orders/${order.id}/status`, { status: 'ready' });
  await phone.getByTestId('order-status').filter({ hasText: 'Pret' }).waitFor();
  assert.equal(await phone.getByTestId('order-word').innerText(), 'Pret');
  await api.post(`/api/orders/${order.id}/status`, { status: 'served' });
  await phone.getByTestId('order-status').filter({ hasText: 'Servi' }).waitFor();
  await api.post(`/api/orders/${order.id}/pay`, { payment_method: 'cash' });
  await phone.getByTestId('order-status').filter({ hasText: 'Termine' }).waitFor();
  assert.equal(await phone.getByTestId('order-word').innerText(), 'OK');
  await phone.getByRole('button', { name: 'Commander encore' }).click();
});

test('an "Out" product is refused and the cart stays', async () => {
  const card = phone.locator('[data-product-id="pastilla"]');
  await card.getByText('Out', { exact: true }).waitFor();
  await card.click();
  await phone.getByTestId('cart-bar').click();
  await phone.getByTestId('send-order').click();
  await phone.getByText('Could not send order. Keep this cart and try again.').waitFor();
  assert.deepEqual(await phone.getByTestId('line-qty').allInnerTexts(), ['1']);
  assert.equal(await phone.getByTestId('send-order').innerText(), 'Envoyer');
});

test('at 23:05 with yesterday stored a page asks once for the daily report, and not 15 minutes later', async () => {
  const context = await newContext({ timezoneId: 'UTC' });
  await context.clock.install({ time: new Date('2026-03-14T23:05:00Z') });
  await context.addInitScript(() => localStorage.setItem('brasvel_telegram_daily_report_sent_on', '2026-03-13'));
  const page = await context.newPage();
  const reports = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/telegram/daily-report')) reports.push(request);
  });
  const first = page.waitForRequest((request) => request.url().endsWith('/api/telegram/daily-report'));
  await page.goto(at('/t/1'));
  assert.equal((await first).method(), 'POST');
  assert.equal(await page.evaluate(() => localStorage.getItem('brasvel_telegram_daily_report_sent_on')), '2026-03-14');

  await page.clock.fastForward('15:00');
  // Requests are reported in order: once this one is seen, an earlier report would have been.
  const marker = page.waitForRequest((request) => request.url().endsWith('/api/health?marker'));
  await page.evaluate(() => fetch('/api/health?marker'));
  await marker;
  assert.equal(reports.length, 1);
  await context.close();
});

test('no page error and no request beyond the host', () => {
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside.flat(), []);
});
