// The service screens against a real host: the kitchen board with its alert
// and tickets, the waiter's phone screen, the orders and analytics figures
// with the printed report, the network screen's address and QR codes, and
// orders sent again after a reply that never came.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import jsQR from 'jsqr';
import { ADMIN_PIN, CASHIER_PIN, builtScript, hostContext, launchBrowser } from './harness.mjs';
import { recordAlerts, signIn, staffApi, startShop, tablePin } from './shop.mjs';

let shop;
let browser;
let api;
let admin;
const outside = [];
const pageErrors = [];

async function newPage(target = browser, origin = shop.origin) {
  const opened = await hostContext(target, origin);
  opened.context.on('close', () => outside.push(...opened.outside));
  await opened.context.addInitScript(recordAlerts);
  const page = await opened.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  return page;
}

// In-page navigation: a reload would sign the user out.
async function go(page, path) {
  await page.evaluate((to) => {
    history.pushState(null, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

const isPost = (path) => (request) => request.method() === 'POST' && new URL(request.url()).pathname === path;

before(async () => {
  shop = await startShop();
  browser = await launchBrowser({ hostNames: ['caisse.test'] });
  api = await staffApi(shop.origin);
  admin = await newPage();
  await admin.goto(`${shop.origin}/kitchen`);
  await signIn(admin, 'Admin', ADMIN_PIN);
});

after(async () => {
  for (const context of browser?.contexts() ?? []) await context.close();
  await browser?.close();
  await shop?.stop();
});

test('kitchen: orders arrive with one beep, go ready together, and tickets print on the host', async () => {
  const page = admin;
  await page.locator('[data-screen="Kitchen"]').waitFor();
  await page.getByText('—', { exact: true }).waitFor();
  await page.getByText('Rien', { exact: true }).waitFor();

  const first = await api.order(4);
  await page.locator(`[data-order="${first.id}"]`).getByText('Table 4').waitFor();
  assert.deepEqual(await page.evaluate(() => window.__alerts.beeps), []);

  const second = await api.order(5);
  await page.locator(`[data-order="${second.id}"]`).waitFor();
  await page.waitForFunction(() => window.__alerts.beeps.length > 0);
  const alerts = await page.evaluate(() => window.__alerts);
  assert.equal(alerts.beeps.length, 1);
  const [beep] = alerts.beeps;
  assert.equal(beep.frequency, 880);
  assert.equal(beep.gain, 0.035);
  assert.ok(Math.abs(beep.stop - beep.start - 0.16) < 1e-9, JSON.stringify(beep));
  assert.deepEqual(alerts.vibrations, [[80, 40, 80]]);

  await page.getByRole('button', { name: 'Tout prêt' }).click();
  const strip = page.getByTestId('ready-strip');
  await strip.locator(`[data-order="${first.id}"]`).waitFor();
  await strip.locator(`[data-order="${second.id}"]`).waitFor();

  const ticket = page.waitForRequest(isPost(`/api/orders/${first.id}/kitchen-ticket`));
  const printed = page.waitForResponse((r) => r.url().endsWith(`/api/orders/${first.id}/kitchen-ticket`));
  await strip.locator(`[data-order="${first.id}"]`).getByRole('button', { name: 'Ticket' }).click();
  assert.equal((await ticket).postData(), '{}');
  assert.equal((await printed).status(), 200);
  assert.equal(shop.spool.jobs().length, 1);

  shop.spool.unplug();
  await strip.locator(`[data-order="${second.id}"]`).getByRole('button', { name: 'Ticket' }).click();
  await page.getByTestId('toast').getByText("Échec de l'envoi en cuisine").waitFor();
  assert.equal(await page.evaluate(() => window.__alerts.beeps.length), 1);
});

test('kitchen: a ticket whose printer fails shows no banner, and "Prêt" right after marks the order ready', async () => {
  const page = admin;
  shop.spool.unplug();
  const order = await api.order(6);
  const card = page.locator(`[data-order="${order.id}"]`);
  await card.getByText('Table 6').waitFor();

  const printed = page.waitForResponse((r) => r.url().endsWith(`/api/orders/${order.id}/kitchen-ticket`));
  await card.getByRole('button', { name: 'Ticket' }).click();
  assert.equal((await printed).status(), 500);
  await page.getByTestId('toast').getByText("Échec de l'envoi en cuisine").waitFor();
  assert.equal(await page.getByTestId('offline-banner').count(), 0);

  const marked = page.waitForResponse((r) => r.url().endsWith(`/api/orders/${order.id}/status`));
  await card.getByRole('button', { name: 'Prêt', exact: true }).click();
  assert.equal((await marked).status(), 200);
  await page.getByTestId('ready-strip').locator(`[data-order="${order.id}"]`).waitFor();
  const { orders } = await api.get('/api/orders/active');
  assert.equal(orders.find((o) => o.id === order.id).status, 'ready');
  assert.equal(await page.getByTestId('offline-banner').count(), 0);
});

test('kitchen: a cashier gets the admin-only page', async () => {
  const page = await newPage();
  await page.goto(`${shop.origin}/kitchen`);
  await signIn(page, 'Tamsel', CASHIER_PIN);
  await page.getByRole('heading', { name: 'Admin seulement' }).waitFor();
  assert.equal(await page.locator('[data-screen="Kitchen"]').count(), 0);
  await page.context().close();
});

test('waiter: table choices, stock, a staff order for table 3, then served', async () => {
  const pin = (id, tableNumber) => tablePin({ id, tableNumber });
  await api.put('/api/floor/areas/salle', { id: 'salle', name: 'Salle', imageId: null, pins: [pin('w3', 3), pin('w1', 1)] });
  await api.put('/api/floor/areas/terrasse', { id: 'terrasse', name: 'Terrasse', imageId: null, pins: [pin('w3b', 3)] });
  await api.post('/api/products/full', {
    product: { id: 'px-out', name: 'Msemen', price: 5, category: 'Snacks', image: '', trackStock: true, stockQty: 0, lowStockAt: 0 },
    modifier_groups: [],
  });

  const page = await newPage();
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(`${shop.origin}/waiter`);
  await signIn(page, 'Tamsel', CASHIER_PIN);
  const choices = page.getByTestId('table-choices').getByRole('button');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="table-choices"] button').length === 3);
  assert.deepEqual(await choices.allInnerTexts(), ['Comptoir', '1', '3']);

  await page.locator('[data-product="px-out"]').click({ force: true });
  assert.equal(await page.getByText('Commande').count(), 0);

  await choices.getByText('3', { exact: true }).click();
  await page.getByTestId('waiter-target').getByText('Table 3').waitFor();
  await page.locator('[data-product="p1"]').click();
  await page.getByRole('button', { name: /Commande/ }).click();
  const submitted = page.waitForRequest(isPost('/api/orders/submit'));
  const answered = page.waitForResponse((r) => r.url().endsWith('/api/orders/submit'));
  await page.getByRole('button', { name: 'Envoyer cuisine' }).click();
  const body = JSON.parse((await submitted).postData());
  assert.equal(body.source, 'staff');
  assert.equal(body.created_by, 'u2');
  assert.equal(body.table_number, 3);
  assert.deepEqual(body.items, [{ product_id: 'p1', qty: 1 }]);
  assert.match(body.client_order_id, /^staff-\d+-[0-9a-z]{1,4}$/);
  const { order } = await (await answered).json();

  const card = page.getByTestId('own-orders').locator(`[data-order="${order.id}"]`);
  await card.getByText('T3 · 1x').waitFor();
  await card.getByText('Cuisine').waitFor();
  await api.status(order.id, 'ready');
  await card.getByText('Pret').waitFor();
  await card.getByRole('button', { name: 'Servi' }).click();
  await card.getByText('Servi', { exact: true }).waitFor();
  assert.equal(await card.getByRole('button').count(), 0);
  await page.context().close();
});

test('orders and analytics: figures, filters, expanded lines and the printed report', async () => {
  const record = (id, datetime, items, payment_method, table_number = null) =>
    api.post('/api/orders/record', { id, datetime, user_id: 'u1', table_number, items, payment_method });
  const now = Date.now();
  // Coca-Cola at 8.00, Cappuccino at 15.00, The a la Menthe at 10.00.
  await record('ord-today', new Date(now).toISOString(), [{ product_id: 'p2', qty: 2 }], 'cash');
  await record('ord-yesterday', new Date(now - 86400000).toISOString(), [{ product_id: 'p4', qty: 1 }], 'card');
  await api.patch('/api/settings', { settings: { taxRate: 10 } });
  await record('ord-taxed', new Date(now).toISOString(), [{ product_id: 'p6', qty: 1 }], 'card', 7);

  const page = admin;
  await go(page, '/orders');
  await page.getByText('Total Orders').waitFor();
  await page.locator('[data-screen="Orders"][aria-busy="false"]').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-order]').length === 2);
  const figures = await page.locator('.grid > div').allInnerTexts();
  assert.deepEqual(
    figures.map((text) => text.replace(/\s+/g, ' ')),
    ["Today's Revenue 27.00 MAD", "Today's Orders 2", 'All-Time Revenue 42.00 MAD', 'Total Orders 3'],
  );

  await page.getByRole('button', { name: 'All Orders' }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-order]').length === 3);
  await page.getByRole('button', { name: 'Today', exact: true }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-order]').length === 2);

  const taxed = page.locator('[data-order="ord-taxed"]');
  await taxed.getByText('Card · 1 Item · Table 7').waitFor();
  await taxed.getByRole('button').click();
  const lines = (await taxed.getByTestId('order-lines').innerText()).replace(/\s+/g, ' ');
  assert.equal(lines, '1× The a la Menthe 10.00 Sous-total 10.00 Taxe 1.00 Total 11.00 MAD');
  const plain = page.locator('[data-order="ord-today"]');
  await plain.getByRole('button').click();
  assert.equal((await plain.getByTestId('order-lines').innerText()).replace(/\s+/g, ' '), '2× Coca-Cola 16.00');
  assert.equal(await taxed.getByTestId('order-lines').count(), 0);

  await go(page, '/analytics');
  await page.getByRole('button', { name: 'Imprimer rapport' }).click();
  await page.waitForFunction(() =>
    [...document.querySelectorAll('iframe')].some((frame) => frame.contentDocument?.body?.textContent?.includes('DAILY CLOSING REPORT')),
  );
  await page.getByText('Imprimer: OK').waitFor();
});

const localIpRequests = (page) => {
  const seen = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/local-ip') seen.push(request);
  });
  return seen;
};

test('network at 127.0.0.1: the host is asked for the address; the codes carry it', async () => {
  const { ip } = await (await fetch(`${shop.origin}/api/local-ip`)).json();
  const port = new URL(shop.origin).port;
  const staff = `http://${ip}:${port}`;
  const page = admin;
  const asked = localIpRequests(page);
  await go(page, '/network');
  await page.getByTestId('server-address').getByText(staff, { exact: true }).waitFor();
  assert.ok(asked.length >= 1);

  const codes = page.locator('[data-table-code]');
  await page.waitForFunction(() => document.querySelectorAll('[data-table-code]').length === 10);
  await page.waitForFunction(() => {
    const canvas = document.querySelector('[data-table-code="1"] canvas');
    const pixels = canvas?.getContext('2d')?.getImageData(0, 0, canvas.width, canvas.height).data ?? [];
    return pixels.some((value, i) => i % 4 === 0 && value === 17);
  });
  const image = await page.evaluate(() => {
    const canvas = document.querySelector('[data-table-code="1"] canvas');
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return { data: Array.from(data), width, height };
  });
  const decoded = jsQR(Uint8ClampedArray.from(image.data), image.width, image.height);
  assert.equal(decoded?.data, `${staff}/t/1`);

  const count = page.getByLabel('Tables');
  await count.fill('80');
  await page.waitForFunction(() => document.querySelectorAll('[data-table-code]').length === 50);
  await count.fill('');
  await page.waitForFunction(() => document.querySelectorAll('[data-table-code]').length === 1);
  assert.equal(await codes.count(), 1);
});

// Waits for a condition that a page event makes true.
async function until(condition) {
  while (!condition()) await new Promise((resolve) => setImmediate(resolve));
}

test('network: a reply held back past 5 s starts no second request', async () => {
  const page = await newPage();
  await page.clock.install();
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route('**/api/local-ip', async (route) => {
    await held;
    await route.fulfill({ json: { ip: '10.20.30.40' } });
  });
  const asked = localIpRequests(page);
  await page.goto(`${shop.origin}/network`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.getByTestId('server-address').getByText('Detection...').waitFor();
  await until(() => asked.length === 1);
  await page.clock.runFor(11000);
  assert.equal(asked.length, 1);

  release();
  await page.getByTestId('server-address').getByText(`http://10.20.30.40:${new URL(shop.origin).port}`).waitFor();
  await page.clock.runFor(5000);
  await until(() => asked.length === 2);
  await page.context().close();
});

test('network under a LAN host name: that name is the address, the host is not asked', async () => {
  const origin = shop.origin.replace('127.0.0.1', 'caisse.test');
  const page = await newPage(browser, origin);
  const asked = localIpRequests(page);
  await page.goto(`${origin}/network`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.getByTestId('server-address').getByText(origin, { exact: true }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-table-code] canvas').length === 10);
  assert.equal(asked.length, 0);
  await page.context().close();
});

test('network: when the QR generator cannot be loaded, or fails, every code square says so', async () => {
  const cases = [
    ['cannot be loaded', (page) => page.route(`**${builtScript('too big to be stored in a QR Code')}`, (route) => route.abort())],
    // No QR code holds an address this long.
    ['fails', (page) => page.route('**/api/local-ip', (route) => route.fulfill({ json: { ip: 'x'.repeat(3000) } }))],
  ];
  for (const [what, arrange] of cases) {
    const page = await newPage();
    await arrange(page);
    await page.goto(`${shop.origin}/network`);
    await signIn(page, 'Admin', ADMIN_PIN);
    const squares = page.getByTestId('qr-fallback');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="qr-fallback"]').length === 11);
    assert.deepEqual(new Set(await squares.allInnerTexts()), new Set(['QR indisponible']), what);
    assert.equal(await page.locator('[data-screen="Network"] canvas').count(), 0, what);
    await page.context().close();
  }
});

// A customer's order, a staff order from the sell screen to a table, and a
// waiter's order: the first reply is held back until the page gives up, after
// the host has stored the order; the page sends the same cart again.
const lostReplyCases = [
  {
    screen: 'customer page',
    path: '/t/6',
    async fill(page) {
      await page.locator('[data-product-id="p1"]').click();
      await page.getByTestId('cart-bar').click();
    },
    send: (page) => page.getByTestId('send-order'),
    failed: (page) => page.getByText('Could not send order. Keep this cart and try again.'),
    sent: (page) => page.getByTestId('order-status').getByText('Envoye'),
  },
  {
    screen: 'sell screen, table 8',
    path: '/',
    user: ['Admin', ADMIN_PIN],
    async fill(page) {
      await page.locator('[data-product-id="p1"]').click();
      await page.getByTestId('table-chooser').click();
      await page.getByRole('button', { name: '8', exact: true }).click();
      await page.getByRole('button', { name: 'OK', exact: true }).click();
    },
    send: (page) => page.getByTestId('cart-main'),
    failed: (page) => page.getByRole('status').getByText("Échec de l'envoi en cuisine"),
    sent: (page) => page.getByRole('status').getByText('Envoyé en cuisine'),
  },
  {
    screen: 'waiter, counter',
    path: '/waiter',
    user: ['Tamsel', CASHIER_PIN],
    async fill(page) {
      await page.locator('[data-product="p1"]').click();
      await page.getByRole('button', { name: /Commande/ }).click();
    },
    send: (page) => page.getByRole('button', { name: 'Envoyer cuisine' }),
    failed: (page) => page.getByRole('status').getByText("Échec de l'envoi en cuisine"),
    sent: (page) => page.getByRole('status').getByText('Envoyé en cuisine'),
  },
];

test('a reply that never came: sending the same cart again stores one order, shown as sent', async () => {
  for (const { screen, path, user, fill, send, failed, sent } of lostReplyCases) {
    const page = await newPage();
    await page.clock.install();
    const bodies = [];
    let stored;
    const first = new Promise((resolve) => (stored = resolve));
    await page.route('**/api/orders/submit', async (route) => {
      bodies.push(route.request().postDataJSON());
      if (bodies.length > 1) return route.continue();
      // The host stores the order; its reply never reaches the page.
      const response = await route.fetch();
      stored((await response.json()).order);
    });
    await page.goto(`${shop.origin}${path}`);
    if (user) await signIn(page, ...user);
    await fill(page);
    await send(page).click();
    const order = await first;
    // The page's time limit for a write runs out.
    await page.clock.runFor(7000);
    await failed(page).waitFor();
    // The time-out marked the host offline; the next host check finds it again.
    await page.clock.runFor(10000);
    await send(page).click();
    await sent(page).waitFor();

    assert.equal(bodies.length, 2, screen);
    assert.equal(bodies[1].client_order_id, bodies[0].client_order_id, screen);
    const { orders } = await api.get('/api/orders/active');
    const kept = orders.filter((o) => o.client_order_id === bodies[0].client_order_id);
    assert.deepEqual(kept.map((o) => o.id), [order.id], screen);
    await page.context().close();
  }
});

test('the pages asked nothing of any address but their host, and threw nothing', async () => {
  for (const context of browser.contexts()) await context.close();
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
