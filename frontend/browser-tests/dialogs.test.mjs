// Dialogs and sheets against a real host: while one is open the page behind
// it takes no key (Tab stays inside, Enter reaches nothing behind), Escape
// closes it as its close button does, a dialog over another closes alone, and
// focus goes back to the control that opened it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { goTo } from './backoffice-support.mjs';
import { launchBrowser, shotPath } from './harness.mjs';
import { adminPage, staffApi, startShop, tablePin, tea, teaGroups } from './shop.mjs';

let shop;
let browser;
let page;
let outside;
let pageErrors;

const juice = { id: 'juice', name: 'Orange', price: 12, category: 'Drinks', image: '' };

const wide = { width: 1280, height: 800 };
const narrow = { width: 390, height: 844 };

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  const api = await staffApi(shop.origin);
  await api.post('/api/products/full', { product: tea, modifier_groups: teaGroups });
  await api.post('/api/products/full', { product: juice, modifier_groups: [] });
  // An order in service for the orders panel, and a table on the floor.
  await api.order(3);
  await api.put('/api/floor/areas/main', { id: 'main', name: 'Salle', imageId: null, pins: [tablePin({ id: 'pin-3', areaId: 'main', tableNumber: 3 })] });
  ({ page, outside, errors: pageErrors } = await adminPage(browser, shop.origin));
});

after(async () => {
  await browser?.close();
  await shop?.stop();
});

async function open(path, name, size = wide) {
  await page.setViewportSize(size);
  await goTo(page, path);
  await page.locator(`[data-screen="${name}"]`).waitFor();
}

const holdsFocus = (locator) => locator.evaluate((el) => el.contains(document.activeElement));
const isFocused = (locator) => locator.evaluate((el) => el === document.activeElement);
const focused = () => page.evaluate(() => document.activeElement?.outerHTML.slice(0, 100));

test('with the modifier picker open, Tab stays inside it and Enter adds nothing behind it', async () => {
  await open('/', 'Sell');
  const atay = page.locator('[data-product-id="tea"]');
  await atay.focus();
  await page.keyboard.press('Enter');
  const picker = page.getByRole('dialog', { name: 'Atay' });
  await picker.waitFor();
  assert.ok(await holdsFocus(picker), `focus on ${await focused()}`);

  // The juice tile behind it is out of reach of focus, so Enter adds nothing.
  await page.locator('[data-product-id="juice"]').focus();
  await page.keyboard.press('Enter');
  const outsideIt = [];
  for (const key of [...Array(20).fill('Tab'), ...Array(12).fill('Shift+Tab')]) {
    await page.keyboard.press(key, { delay: 30 });
    if (!(await holdsFocus(picker))) outsideIt.push(`${key}: ${await focused()}`);
  }
  assert.deepEqual(outsideIt, []);
  await page.screenshot({ path: shotPath('dialogs', 'picker-after-tabs') });
  assert.equal(await page.getByTestId('cart-panel').getByText('Vide').count(), 1);
  assert.equal(await picker.count(), 1);

  await page.keyboard.press('Escape');
  await picker.waitFor({ state: 'detached' });
  assert.ok(await isFocused(atay), `focus on ${await focused()}`);
  assert.equal(await page.getByTestId('cart-panel').getByText('Vide').count(), 1);
});

// Each kind of dialog: where it opens, what to do first, its opener and itself.
const dialogs = [
  ['modifier picker', '/', 'Sell', wide, null, (p) => p.locator('[data-product-id="tea"]'), (p) => p.getByRole('dialog', { name: 'Atay' })],
  ['table chooser', '/', 'Sell', wide, null, (p) => p.getByTestId('cart-panel').getByTestId('table-chooser'), (p) => p.getByRole('dialog', { name: 'Table' })],
  ['active orders', '/', 'Sell', wide, null, (p) => p.getByTestId('active-orders-button'), (p) => p.getByTestId('active-orders-panel')],
  ['waiter QR', '/', 'Sell', wide, null, (p) => p.getByRole('button', { name: 'Waiter QR' }), (p) => p.getByRole('dialog', { name: 'Waiter QR' })],
  ['cart sheet', '/', 'Sell', narrow, null, (p) => p.getByRole('button', { name: 'Cart' }), (p) => p.getByRole('dialog', { name: 'Cart' })],
  ['product editor', '/products', 'Products', wide, null, (p) => p.getByRole('button', { name: /^\+\s*Ajouter$/ }), (p) => p.getByRole('dialog', { name: 'Nouveau produit' })],
  ['category manager', '/products', 'Products', wide, null, (p) => p.getByRole('button', { name: 'Categories' }), (p) => p.getByRole('dialog', { name: 'Categories' })],
  ["users' editor", '/users', 'Users', wide, null, (p) => p.getByRole('button', { name: '+ Add user' }), (p) => p.getByRole('dialog', { name: 'New user' })],
  ['floor table popup', '/floor', 'Floor', wide, null, (p) => p.locator('[data-pin="3"]'), (p) => p.getByRole('dialog', { name: 'Table 3' })],
  ['waiter picker', '/waiter', 'Waiter', narrow, null, (p) => p.locator('[data-product="tea"]'), (p) => p.getByRole('dialog', { name: 'Atay' })],
  [
    'waiter sheet',
    '/waiter',
    'Waiter',
    narrow,
    (p) => p.locator('[data-product="juice"]').click(),
    (p) => p.getByRole('button', { name: /Commande/ }),
    (p) => p.getByRole('dialog', { name: 'Commande' }),
  ],
  ['customer picker', '/t/5', 'CustomerTable', narrow, null, (p) => p.locator('[data-product-id="tea"]'), (p) => p.getByRole('dialog', { name: 'Atay' })],
  [
    'customer cart sheet',
    '/t/5',
    'CustomerTable',
    narrow,
    (p) => p.locator('[data-product-id="juice"]').click(),
    (p) => p.getByTestId('cart-bar'),
    (p) => p.getByRole('dialog', { name: 'Commande' }),
  ],
];

test('Escape closes each kind of dialog, and focus goes back to the control that opened it', async () => {
  for (const [what, path, name, size, prepare, openerOf, dialogOf] of dialogs) {
    await open(path, name, size);
    await prepare?.(page);
    const opener = openerOf(page);
    await opener.click();
    const dialog = dialogOf(page);
    await dialog.waitFor();
    assert.ok(await holdsFocus(dialog), `${what}: focus on ${await focused()}`);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.ok(await isFocused(opener), `${what}: focus on ${await focused()}`);
  }
});

test('over the cart sheet, the table dialog closes alone, by Escape or by a tap beside it', async () => {
  await open('/', 'Sell', narrow);
  const cartButton = page.getByRole('button', { name: 'Cart' });
  await cartButton.click();
  const sheet = page.getByRole('dialog', { name: 'Cart' });
  const chooser = sheet.getByTestId('table-chooser');
  const tableDialog = page.getByRole('dialog', { name: 'Table' });

  await chooser.click();
  await tableDialog.waitFor();
  await page.keyboard.press('Escape');
  await tableDialog.waitFor({ state: 'detached' });
  assert.ok(await isFocused(chooser), `focus on ${await focused()}`);
  assert.equal(await sheet.count(), 1);

  // Above the sheet, on both backdrops.
  await chooser.click();
  await tableDialog.waitFor();
  await page.mouse.click(narrow.width / 2, 60);
  await tableDialog.waitFor({ state: 'detached' });
  assert.equal(await sheet.count(), 1);

  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  assert.ok(await isFocused(cartButton), `focus on ${await focused()}`);
});

test('the page asked nothing of any address but its host, and threw nothing', () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
