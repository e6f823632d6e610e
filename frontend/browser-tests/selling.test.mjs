// The sell screen against a real host: direct sales, table orders, the orders
// panel, printing in the browser (and its layout on 58 and 80 mm paper), the
// waiter QR code, the PIN pad in Arabic and a host restart under a signed-in page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { goTo } from './backoffice-support.mjs';
import { ADMIN_PIN, builtScript, hostContext, launchBrowser, staffApi, startHost, stubPrinting } from './harness.mjs';
import { signIn, tea } from './shop.mjs';

let host;
let browser;
let api;
let page;
const outside = [];
const pageErrors = [];

const at = (path) => `${host.origin}${path}`;
const juice = { id: 'juice', name: 'Orange', price: 12.5, category: 'Drinks', image: '' };

async function context(options) {
  const made = await hostContext(browser, host.origin, options);
  outside.push(made.outside);
  await stubPrinting(made.context);
  return made.context;
}

async function openSell(target) {
  await target.goto(at('/'));
  await signIn(target, 'Admin', ADMIN_PIN);
  await target.locator('[data-screen="Sell"]').waitFor();
}

const completed = async () => (await api.get('/api/orders/list')).orders;
const tile = (target, id) => target.locator(`[data-product-id="${id}"]`);
const toast = (target) => target.getByTestId('toast');

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const setup = await hostContext(browser, host.origin);
  outside.push(setup.outside);
  api = await staffApi(setup.context, host.origin);
  const done = await setup.context.request.post(at('/api/onboarding/complete'), {
    data: { settings: { businessName: 'Cafe Atlas', onboardingCompleted: true }, admin_pin: '' },
  });
  assert.equal(done.status(), 200);
  for (const product of [tea, juice]) await api.post('/api/products/full', { product, modifier_groups: [] });
  page = await (await context()).newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await openSell(page);
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

test('a direct sale records one order with its total, even on a double click', async () => {
  await tile(page, 'tea').click();
  await tile(page, 'juice').click();
  await tile(page, 'juice').click();
  await page.getByTestId('cart-main').dblclick();
  await toast(page).filter({ hasText: '33.00 MAD — Commande enregistrée' }).waitFor();
  const orders = await completed();
  assert.equal(orders.length, 1);
  assert.equal(orders[0].total, 33);
  assert.match(orders[0].id, /^ord-\d+-\d{6}$/);
  assert.equal(await page.getByTestId('cart-panel').getByText('Vide').count(), 1);
});

test('an item added while the sale is recorded stays in the cart and out of the order', async () => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  let reached;
  const recording = new Promise((resolve) => (reached = resolve));
  await page.route('**/api/orders/record', async (route) => {
    reached();
    await held;
    await route.continue();
  });
  await tile(page, 'tea').click();
  await page.getByTestId('cart-main').click();
  await recording;
  await tile(page, 'juice').click();
  release();
  await toast(page).filter({ hasText: '8.00 MAD — Commande enregistrée' }).waitFor();
  await page.unroute('**/api/orders/record');
  const [latest] = await completed();
  assert.equal(latest.total, 8);
  assert.deepEqual(JSON.parse(latest.items_json).map((line) => line.name), ['Atay']);
  await page.getByTestId('cart-panel').getByText('Orange').waitFor();
  assert.equal(await page.getByTestId('cart-total').innerText(), '12.50 MAD');
  await page.getByRole('button', { name: 'Vider' }).click();
});

test('a sale past the stock is refused with no banner, the cart kept; restocked, the same press records it', async () => {
  const sellou = { id: 'sellou', name: 'Sellou', price: 20, category: 'Sweets', image: '', trackStock: true, stockQty: 1, lowStockAt: 0 };
  await api.post('/api/products/full', { product: sellou, modifier_groups: [] });
  await tile(page, 'sellou').click();
  await tile(page, 'sellou').click();
  const pay = page.getByTestId('cart-main');
  const label = await pay.innerText();

  const refused = page.waitForResponse((r) => r.url().endsWith('/api/orders/record'));
  await pay.click();
  const reply = await refused;
  assert.equal(reply.status(), 409);
  assert.deepEqual(await reply.json(), {
    code: 'out_of_stock',
    error: "'Sellou' is out of stock (available: 1, requested: 2)",
  });
  await toast(page).filter({ hasText: "Échec de l'enregistrement" }).waitFor();
  assert.equal(await page.getByTestId('offline-banner').count(), 0);
  assert.equal(await pay.innerText(), label);
  assert.equal(await page.getByTestId('cart-total').innerText(), '40.00 MAD');
  assert.equal((await completed()).filter((order) => order.items_json.includes('Sellou')).length, 0);

  await api.post('/api/stock/adjust', { product_id: 'sellou', delta: 5, reason: 'restock' });
  const recorded = page.waitForResponse((r) => r.url().endsWith('/api/orders/record'));
  await pay.click();
  assert.equal((await recorded).status(), 200);
  await toast(page).filter({ hasText: '40.00 MAD — Commande enregistrée' }).waitFor();
  const [latest] = await completed();
  assert.equal(latest.total, 40);
  assert.deepEqual(JSON.parse(latest.items_json).map((line) => [line.name, line.qty]), [['Sellou', 2]]);
  assert.equal(await page.getByTestId('offline-banner').count(), 0);
});

test('table 5: one order on a double tap, served and paid from another signed-in screen', async () => {
  const submissions = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/orders/submit')) submissions.push(request);
  });
  await tile(page, 'tea').click();
  await page.getByTestId('table-chooser').click();
  await page.getByRole('button', { name: '5', exact: true }).click();
  await page.getByRole('button', { name: 'OK', exact: true }).click();
  await page.getByTestId('cart-main').filter({ hasText: 'Envoyer' }).dblclick();
  await toast(page).filter({ hasText: 'Envoyé en cuisine' }).waitFor();
  assert.equal(submissions.length, 1);
  const [order] = (await api.get('/api/orders/active')).orders;
  assert.equal(order.table_number, 5);

  const other = await (await context()).newPage();
  await openSell(other);
  await api.post(`/api/orders/${order.id}/status`, { status: 'ready' });
  await other.getByText('! 1 pret - toucher').click();
  const card = other.locator(`[data-order-id="${order.id}"]`);
  await card.getByRole('button', { name: 'Servi' }).click();
  await card.getByText('Servi', { exact: true }).first().waitFor();
  await card.getByRole('button', { name: 'Payer' }).click();
  await other.getByTestId('active-orders-panel').getByText('Commande enregistrée').waitFor();
  const paid = (await completed()).find((o) => o.id === `ord-${order.id}`);
  assert.equal(paid.payment_method, 'cash');

  const transfer = (await api.post('/api/orders/submit', { table_number: 7, items: [{ product_id: 'tea', qty: 1 }] })).order;
  for (const status of ['ready', 'served', 'pending_bank_transfer']) {
    await api.post(`/api/orders/${transfer.id}/status`, { status });
  }
  await other.locator(`[data-order-id="${transfer.id}"]`).getByRole('button', { name: 'Payer' }).click();
  await other.locator(`[data-order-id="${transfer.id}"]`).waitFor({ state: 'detached' });
  assert.equal((await completed()).find((o) => o.id === `ord-${transfer.id}`).payment_method, 'bank_transfer');
  await other.context().close();
});

test('receipts and the closing report print in the page frame, every value as text', async () => {
  const name = '<img src=x onerror=alert(1)>';
  await api.patch('/api/settings', { settings: { autoPrintReceipt: true, businessName: name } });
  await page.reload();
  await openSell(page);
  await tile(page, 'juice').click();
  await page.getByTestId('cart-main').click();
  await page.waitForFunction(() => window.__printed.length === 1);
  const [receipt] = await page.evaluate(() => window.__printed);
  for (const text of ['RECEIPT', name, 'Orange', 'Total', '12.50 MAD']) assert.ok(receipt.text.includes(text), text);
  assert.equal(receipt.images, 0);

  await page.getByRole('button', { name: 'Print closing report' }).click();
  await toast(page).filter({ hasText: 'Closing report sent to printer' }).waitFor();
  const report = (await page.evaluate(() => window.__printed))[1].text;
  assert.ok(report.indexOf('DAILY CLOSING REPORT') < report.indexOf('GRAND TOTAL'));
  assert.match(report, /GRAND TOTAL +\d+\.\d\d MAD/);
  assert.deepEqual(await page.evaluate(() => window.__alerts), []);
});

// In the page: once a print after the `after`-th one has run, the layout of the
// newest print frame holding `marker`: the width between its side margins, the
// barcode's and the text's line boxes and widths.
function measurePrint({ marker, after }) {
  if (window.__printed.length <= after) return null;
  const frame = [...document.querySelectorAll('iframe')].reverse().find((f) => f.contentDocument?.body?.textContent.includes(marker));
  if (!frame) return null;
  const doc = frame.contentDocument;
  const view = doc.defaultView;
  const style = view.getComputedStyle(doc.body);
  const layout = { printable: doc.body.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) };
  const barcode = doc.querySelector('.barcode');
  if (barcode) {
    const range = doc.createRange();
    range.selectNodeContents(barcode);
    const fontSize = view.getComputedStyle(barcode).fontSize;
    layout.barcode = {
      text: barcode.textContent,
      fontSize,
      fontLoaded: doc.fonts.check(`${fontSize} "Libre Barcode 39"`),
      width: range.getBoundingClientRect().width,
      lineBoxes: range.getClientRects().length,
    };
  }
  const pre = doc.querySelector('pre');
  if (pre) {
    const lines = pre.textContent.split(/\r\n|\r|\n/);
    layout.text = {
      lines: lines.length,
      widest: Math.max(...lines.map((line) => line.length)),
      lineBoxes: Math.round(pre.getBoundingClientRect().height / parseFloat(view.getComputedStyle(pre).lineHeight)),
      fontSize: view.getComputedStyle(pre).fontSize,
      overflows: pre.scrollWidth > pre.clientWidth,
    };
  }
  return layout;
}

async function printedLayout(marker, print) {
  const after = await page.evaluate(() => window.__printed.length);
  await print();
  return (await page.waitForFunction(measurePrint, { marker, after })).jsonValue();
}

test('at 58 and 80 mm the receipt barcode keeps to one line within the paper, and the closing report to its columns', async (t) => {
  const module = builtScript('Print frame document unavailable');
  const receipt = (id) => ({
    business_name: 'Cafe Atlas',
    address: '',
    phone: '',
    datetime: 'now',
    items: [{ name: 'Atay', qty: 1, price: 8 }],
    subtotal: 8,
    tax: 0,
    total: 8,
    tax_percent: 0,
    currency: 'MAD',
    footer: '',
    barcode_value: id,
  });
  for (const width of [58, 80]) {
    // A sale's id as the sell screen makes it, and the longest id a receipt may carry.
    for (const id of ['ord-1767225600000-123456', 'ord-1767225600000-123456-7890ABC']) {
      const { printable, barcode } = await printedLayout(`*${id}*`, () =>
        page.evaluate(([url, payload, paper]) => {
          import(url).then((frame) => frame.printReceiptInBrowser(payload, paper));
        }, [module, receipt(id), width]),
      );
      t.diagnostic(`${width} mm, id of ${id.length}: barcode ${barcode.width.toFixed(2)} px at ${barcode.fontSize}, printable ${printable.toFixed(2)} px`);
      assert.deepEqual([barcode.text, barcode.lineBoxes, barcode.fontLoaded], [`*${id}*`, 1, true]);
      assert.ok(barcode.width <= printable, `${barcode.width} > ${printable}`);
    }

    await goTo(page, '/receipt-settings');
    // The host stores the width before the report is printed: a refresh of the
    // store in between would otherwise bring back the width stored before.
    const stored = page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PATCH');
    await page.getByRole('group', { name: 'Largeur papier' }).getByRole('button', { name: `${width} mm` }).click();
    assert.equal((await stored).status(), 200);
    await goTo(page, '/');
    const { text } = await printedLayout('DAILY CLOSING REPORT', () => page.getByRole('button', { name: 'Print closing report' }).click());
    t.diagnostic(`${width} mm closing report: ${text.lines} lines, ${text.lineBoxes} line boxes at ${text.fontSize}`);
    assert.equal(text.widest, width === 58 ? 32 : 48);
    assert.equal(text.lineBoxes, text.lines);
    assert.equal(text.overflows, false);
  }
});

test('the waiter QR code at 127.0.0.1 shows the address the host reports', async () => {
  const asked = page.waitForRequest((request) => request.url().endsWith('/api/local-ip'));
  await page.getByRole('button', { name: 'Waiter QR' }).click();
  await asked;
  const { ip } = await api.get('/api/local-ip');
  const port = new URL(host.origin).port;
  await page.getByTestId('waiter-url').filter({ hasText: `http://${ip}:${port}` }).waitFor();
  await page.getByRole('button', { name: 'Close', exact: true }).click();
});

test('the PIN pad reads 1-2-3 left to right in Arabic', async () => {
  await api.patch('/api/settings', { settings: { language: 'Arabic' } });
  const fresh = await (await context()).newPage();
  await fresh.goto(at('/'));
  await fresh.waitForFunction(() => document.documentElement.dir === 'rtl');
  await fresh.getByRole('button', { name: /Admin/ }).click();
  const x = async (label) => (await fresh.getByRole('button', { name: label, exact: true }).boundingBox()).x;
  const [one, two, three, zero, back] = await Promise.all(['1', '2', '3', '0', 'Delete'].map(x));
  assert.ok(one < two && two < three, `${one} ${two} ${three}`);
  assert.ok(zero < back);
  await fresh.context().close();
  await api.patch('/api/settings', { settings: { language: 'French' } });
});

test('a host restart under a signed-in page asks for a new sign-in and keeps the cart', async () => {
  await tile(page, 'tea').click();
  await host.restart();
  await page.getByText('Session expired - sign in again').waitFor({ timeout: 30000 });
  assert.equal(await page.getByTestId('cart-panel').getByText('Atay').count(), 1);
  await page.getByTestId('session-expired').getByRole('button', { name: 'Sign in' }).click();
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.locator('[data-screen="Sell"]').waitFor();
  assert.equal(await page.getByTestId('session-expired').count(), 0);
  assert.equal(await page.getByTestId('cart-panel').getByText('Atay').count(), 1);
});

test('no page error and no request beyond the host', () => {
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside.flat(), []);
});
