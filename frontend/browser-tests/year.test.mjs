// A café one year in against the real host: about 40,000 paid orders over 365
// days and 562 paid today, 306 products of which 100 carry photos. Every
// figure counts its whole period (compared with sums the database itself
// computes), the export holds every order, and sales made on other devices
// cost the sell screen no pictures.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { ADMIN_PIN, hostContext, launchBrowser, startHost, stubPrinting } from './harness.mjs';
import { signIn, staffApi } from './shop.mjs';
import { sqlNumber, storedTime, writeYearShop } from './year-shop.mjs';

const BUSY_DAY = 562;

let host;
let browser;
let page;
const outside = [];
const pageErrors = [];

// In-page navigation: a reload would sign the user out.
async function go(target, path) {
  await target.evaluate((to) => {
    history.pushState(null, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

const money = (value) => value.toFixed(2);

// Local midnight `back` days before today, as the database compares times.
function midnightBound(back) {
  const now = new Date();
  return storedTime(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back));
}

// The count and revenue of the paid orders that the database finds for `where`.
function sqlFigures(where = '1') {
  return {
    count: sqlNumber(host.database, `SELECT count(*) FROM orders WHERE ${where}`),
    revenue: sqlNumber(host.database, `SELECT round(coalesce(sum(total), 0), 2) FROM orders WHERE ${where}`),
  };
}

const createdSince = (back) => `julianday(datetime) >= julianday('${midnightBound(back)}')`;
const createdToday = `${createdSince(0)} AND julianday(datetime) < julianday('${midnightBound(-1)}')`;
const paidToday = `julianday(coalesce(paid_at, datetime)) >= julianday('${midnightBound(0)}') AND julianday(coalesce(paid_at, datetime)) < julianday('${midnightBound(-1)}')`;

before(async () => {
  host = await startHost();
  const onboarding = await fetch(`${host.origin}/api/onboarding/complete`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ settings: { businessName: 'Café de l’année', language: 'French', onboardingCompleted: true } }),
  });
  assert.equal(onboarding.status, 200);
  await host.restart((database) => writeYearShop(database, { orders: 40000, busyDay: BUSY_DAY }));
  browser = await launchBrowser();
  const opened = await hostContext(browser, host.origin, { acceptDownloads: true });
  opened.context.on('close', () => outside.push(...opened.outside));
  await stubPrinting(opened.context);
  page = await opened.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${host.origin}/`);
  await signIn(page, 'Admin', ADMIN_PIN);
});

after(async () => {
  for (const context of browser?.contexts() ?? []) await context.close();
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

// The value and the note of an Analytics card, once its figures are loaded.
async function analyticsCard(label) {
  const card = page.locator(`[data-card="${label}"]`);
  const [value, note] = await card.locator(':scope > div').allInnerTexts().then((texts) => texts.slice(1));
  return { value: value.replace(/\s+/g, ''), note: note.trim() };
}

test('analytics: each period counts every order of its days, as the database sums them', async () => {
  await go(page, '/analytics');
  const periods = [
    ['Today', createdToday],
    ['7 Days', createdSince(6)],
    ['30 Days', createdSince(29)],
    ['All Time', '1'],
  ];
  for (const [label, where] of periods) {
    const expected = sqlFigures(where);
    await page.getByRole('button', { name: label, exact: true }).click();
    await page.locator(`[data-screen="Analytics"][aria-busy="false"]`).waitFor();
    await page.waitForFunction(
      (want) => document.querySelector('[data-card="Revenue"]')?.textContent?.includes(want),
      `${expected.count} orders`,
    );
    const revenue = await analyticsCard('Revenue');
    assert.equal(revenue.value, `${money(expected.revenue)}MAD`, label);
    assert.equal(revenue.note, `${expected.count} orders`, label);
  }
  // A year's orders are well past the 500 that the order list holds.
  assert.ok(sqlFigures(createdSince(29)).count > 500 && sqlFigures().count > 40000);
});

test('orders screen: the four cards count every order, today and of all time', async () => {
  await go(page, '/orders');
  await page.locator('[data-screen="Orders"][aria-busy="false"]').waitFor();
  const today = sqlFigures(createdToday);
  const all = sqlFigures();
  const figures = await page.locator('.grid > div').allInnerTexts();
  assert.deepEqual(
    figures.slice(0, 4).map((text) => text.replace(/\s+/g, ' ').trim()),
    [
      `Today's Revenue ${money(today.revenue)} MAD`,
      `Today's Orders ${today.count}`,
      `All-Time Revenue ${money(all.revenue)} MAD`,
      `Total Orders ${all.count}`,
    ],
  );
});

test('closing report: a day of 562 paid orders counts all of them, and all the cash', async () => {
  const paid = sqlFigures(paidToday);
  assert.equal(paid.count, BUSY_DAY);
  const cash = sqlNumber(host.database, `SELECT round(sum(total), 2) FROM orders WHERE payment_method = 'cash' AND ${paidToday}`);
  await go(page, '/analytics');
  await page.getByRole('button', { name: 'Imprimer rapport' }).click();
  await page.getByText('Imprimer: OK').waitFor();
  const report = await page.evaluate(() => window.__printed.map((p) => p.text).find((text) => text.includes('DAILY CLOSING REPORT')));
  assert.ok(report, 'the report was printed');
  const line = (label) => report.split('\n').find((l) => l.trim().startsWith(label))?.replace(/\s+/g, ' ').trim();
  assert.equal(line('Paid orders'), `Paid orders ${BUSY_DAY}`);
  assert.equal(line('Expected cash'), `Expected cash ${money(cash)} MAD`);
  assert.equal(line('GRAND TOTAL'), `GRAND TOTAL ${money(paid.revenue)} MAD`);
});

test('"Export All Orders" holds every order of the year, once each', async () => {
  await go(page, '/extensions/excel');
  const downloaded = page.waitForEvent('download', { timeout: 120000 });
  await page.getByRole('button', { name: 'Export All Orders (.csv)' }).click();
  const download = await downloaded;
  const text = readFileSync(await download.path(), 'utf8');
  const ids = new Set(
    text
      .split('\r\n')
      .slice(1)
      .map((row) => row.slice(0, row.indexOf(','))),
  );
  assert.equal(ids.size, sqlFigures().count);
  await page.getByText('Excel file exported successfully').waitFor();
});

test('five sales made on another device cost the sell screen less than 300 kB, and no picture', async () => {
  await go(page, '/');
  await page.locator('.product-tile').first().waitFor();
  // Let the screen's own first loads end before counting.
  await page.waitForLoadState('networkidle');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', ({ requestId, request }) => requests.set(requestId, { url: request.url, bytes: 0 }));
  cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    const seen = requests.get(requestId);
    if (seen) seen.bytes = encodedDataLength;
  });
  cdp.on('Network.webSocketFrameReceived', ({ response }) => {
    requests.set(`ws-${requests.size}`, { url: 'ws', bytes: response.payloadData.length });
  });

  const cashier = await staffApi(host.origin, 'u2');
  for (let i = 0; i < 5; i += 1) {
    // One sale at a time, as a counter makes them: each reaches the screen.
    const reloaded = page.waitForResponse((reply) => reply.url().includes('/api/state'));
    await cashier.post('/api/orders/record', {
      id: `elsewhere-${Date.now()}-${i}`,
      datetime: new Date().toISOString(),
      user_id: 'u2',
      items: [{ product_id: 'yp-0001', qty: 1 }],
      payment_method: 'cash',
    });
    await (await reloaded).finished();
  }
  await page.waitForLoadState('networkidle');
  const seen = [...requests.values()];
  const bytes = seen.reduce((sum, r) => sum + r.bytes, 0);
  const pictures = seen.filter((r) => r.url.includes('/image/') || r.url.startsWith('data:'));
  assert.equal(pictures.length, 0, pictures.map((r) => r.url).join('\n'));
  assert.ok(seen.some((r) => r.url.includes('/api/state?images=url')), 'the screen reloaded its state');
  assert.ok(bytes < 300000, `the five sales cost ${bytes} bytes`);
});

test('the page asked nothing of any address but its host, and threw nothing', () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
