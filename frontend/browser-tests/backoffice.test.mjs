import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { adminApi, completeOnboarding, goTo, installFakeBridge } from './backoffice-support.mjs';
import { ADMIN_PIN, CASHIER_PIN, hostContext, launchBrowser, shotPath, startHost } from './harness.mjs';
import { signIn } from './shop.mjs';

let host;
let browser;
let context;
let page;
let outside;
let api;
const pageErrors = [];
// Every request of the page to the host, as "METHOD /path".
const sent = [];

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ context, outside } = await hostContext(browser, host.origin));
  await completeOnboarding(context, host.origin);
  api = await adminApi(context, host.origin, ADMIN_PIN);
  page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname.startsWith('/api/')) sent.push({ what: `${request.method()} ${url.pathname}`, request });
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

const at = (path) => `${host.origin}${path}`;
const count = (what) => sent.filter((s) => s.what === what).length;
const settingsPatch = () =>
  page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PATCH' && r.ok());

const adminRoutes = [
  '/products',
  '/analytics',
  '/orders',
  '/users',
  '/business',
  '/checkout',
  '/payment-details',
  '/extensions',
  '/extensions/telegram',
  '/extensions/excel',
  '/extensions/whatsapp',
  '/receipt-settings',
  '/backup',
  '/network',
  '/kitchen',
];

test('the menu by role, logout, and the admin guard on every admin screen', async () => {
  await page.goto(at('/settings'));
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.locator('[data-screen="Settings"]').waitFor();
  assert.equal(await page.locator('[data-menu]').count(), 17);

  await page.getByRole('button', { name: 'Déconnexion' }).click();
  await page.getByRole('button', { name: /Tamsel/ }).waitFor();
  await signIn(page, 'Tamsel', CASHIER_PIN);
  assert.deepEqual(await page.locator('[data-menu]').allInnerTexts(), ['Serveur', 'Affichage', 'Langue']);

  for (const path of adminRoutes) {
    await goTo(page, path);
    await page.getByRole('heading', { name: 'Admin seulement' }).waitFor();
    assert.equal(await page.locator('[data-screen]').count(), 0, path);
  }

  // A cashier may change the shop's language.
  await goTo(page, '/language');
  let patched = settingsPatch();
  await page.locator('[data-language="Arabic"]').click();
  await page.waitForFunction(() => document.documentElement.getAttribute('dir') === 'rtl');
  assert.equal((await (await patched).request().postDataJSON()).settings.language, 'Arabic');
  assert.equal((await api.get('/api/state')).settings.language, 'Arabic');
  patched = settingsPatch();
  await page.locator('[data-language="French"]').click();
  await patched;
  await goTo(page, '/settings');
  await page.getByRole('button', { name: 'Déconnexion' }).click();
  await page.getByRole('button', { name: /Admin/ }).waitFor();
});

test('without a bot token the Telegram screen says the shared bot is not configured', async () => {
  await signIn(page, 'Admin', ADMIN_PIN);
  await goTo(page, '/extensions/telegram');
  await page.getByText('Shared bot not configured — contact support to activate Telegram notifications.').waitFor();
});

test('users: a short PIN is refused before any request, a role change sends no PIN, only others can be deleted', async () => {
  await goTo(page, '/users');
  await page.getByRole('button', { name: '+ Add user' }).click();
  await page.getByPlaceholder('Name').fill('Yasmine');
  await page.getByPlaceholder('4-6 digits').fill('12a');
  assert.equal(await page.getByPlaceholder('4-6 digits').inputValue(), '12');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByText('PIN must be 4-6 digits').waitFor();
  assert.equal(count('POST /api/users'), 0);
  await page.getByPlaceholder('4-6 digits').fill('1357');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  const row = page.locator('[data-user]', { hasText: 'Yasmine' });
  await row.waitFor();

  await row.getByRole('button', { name: 'Edit' }).click();
  await page.getByRole('combobox').selectOption('admin');
  const patched = page.waitForRequest((r) => r.method() === 'PATCH' && r.url().includes('/api/users/'));
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  assert.deepEqual((await patched).postDataJSON(), { name: 'Yasmine', role: 'admin' });
  await row.getByText('Admin · PIN ••••').waitFor();

  assert.equal(await page.locator('[data-user="u1"]').getByRole('button', { name: 'Delete' }).isDisabled(), true);
  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), 'Delete Yasmine?');
    void dialog.accept();
  });
  await row.getByRole('button', { name: 'Delete' }).click();
  await row.waitFor({ state: 'detached' });
});

test('products: a large picture is shrunk to WebP, sales made while editing survive, a category in other case is refused', async () => {
  await goTo(page, '/products');
  await page.getByRole('button', { name: /^\+\s*Ajouter$/ }).click();
  const dialog = page.getByRole('dialog');
  const png = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1024;
    canvas.height = 768;
    const g = canvas.getContext('2d');
    g.fillStyle = '#c0392b';
    g.fillRect(0, 0, 1024, 768);
    return canvas.toDataURL('image/png').split(',')[1];
  });
  await dialog.locator('input[type=file]').setInputFiles({ name: 'msemen.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  await dialog.locator('img[src^="data:image/webp"]').waitFor();
  await dialog.getByPlaceholder('Nom produit').fill('Msemen');
  await dialog.getByPlaceholder('Prix').fill('7');
  await dialog.getByRole('combobox').selectOption('Snacks');
  const saved = page.waitForRequest((r) => r.url().endsWith('/api/products/full'));
  await dialog.getByRole('button', { name: 'Ajouter', exact: true }).click();
  const { product } = (await saved).postDataJSON();
  assert.match(product.image, /^data:image\/webp/);
  const size = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  }, product.image);
  assert.deepEqual(size, [512, 384]);
  await page.locator('[data-product]', { hasText: 'Msemen' }).waitFor();

  await api.post('/api/products/full', {
    product: { id: 'harcha', name: 'Harcha', price: 5, category: 'Snacks', image: '', trackStock: true, stockQty: 10, lowStockAt: 7 },
    modifier_groups: [],
  });
  const tile = page.locator('[data-product="harcha"]');
  await tile.click();
  for (const n of [1, 2, 3]) {
    await api.post('/api/orders/record', {
      id: `sale-harcha-${n}`,
      datetime: new Date().toISOString(),
      user_id: 'u1',
      table_number: null,
      items: [{ product_id: 'harcha', qty: 1 }],
      payment_method: 'cash',
    });
  }
  await tile.getByText('Low').waitFor();
  await dialog.getByPlaceholder('Nom produit').fill('Harcha beldi');
  await dialog.getByRole('button', { name: 'Enregistrer' }).click();
  await page.getByText('Produit modifie').waitFor();
  const stored = (await api.get('/api/state')).products.find((p) => p.id === 'harcha');
  assert.deepEqual([stored.name, stored.stockQty], ['Harcha beldi', 7]);

  await page.getByRole('button', { name: 'Categories' }).click();
  await page.getByPlaceholder('New category…').fill('snacks');
  await page.getByRole('button', { name: 'Add category' }).click();
  // Said inside the dialog, above its dimmed backdrop.
  const refusal = page.getByRole('dialog').getByText('Categorie deja existe');
  await refusal.waitFor();
  const shown = await refusal.evaluate((el) => {
    const box = el.getBoundingClientRect();
    return el.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
  });
  assert.equal(shown, true);
  await page.screenshot({ path: shotPath('backoffice', 'category-exists') });
  assert.equal(await page.getByPlaceholder('New category…').inputValue(), 'snacks');
  await page.getByRole('button', { name: 'Close' }).click();
  assert.deepEqual((await api.get('/api/state')).settings.categories ?? ['Drinks', 'Snacks', 'Dessert'], ['Drinks', 'Snacks', 'Dessert']);
});

test('settings: one PATCH for a typed word, a cleared tax rate, browser printing and the bank details', async () => {
  await goTo(page, '/business');
  const name = page.getByRole('textbox', { name: 'Nom' });
  await name.click();
  await page.keyboard.press('End');
  const before = count('PATCH /api/settings');
  const patched = settingsPatch();
  await page.keyboard.type(' Agadir 24');
  const body = (await patched).request().postDataJSON();
  assert.deepEqual(body, { settings: { businessName: 'Cafe Atlas Agadir 24' } });
  assert.equal(count('PATCH /api/settings'), before + 1);

  await api.patch('/api/settings', { settings: { taxRate: 10 } });
  await goTo(page, '/checkout');
  const rate = page.getByRole('textbox', { name: 'TVA (%)' });
  await page.waitForFunction(() => document.querySelector('input[aria-label="TVA (%)"]')?.value === '10');
  const cleared = settingsPatch();
  await rate.fill('');
  assert.deepEqual((await cleared).request().postDataJSON(), { settings: { taxRate: 0 } });
  assert.equal((await api.get('/api/state')).settings.taxRate, 0);

  await goTo(page, '/receipt-settings');
  await page.getByTestId('receipt-target').getByText('Aucune imprimante trouvee.').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Test imprimante' }).first().isDisabled(), true);

  // The details load as the screen opens and then replace the form.
  const loaded = page.waitForResponse((r) => r.url().endsWith('/api/payment-settings') && r.request().method() === 'GET');
  await goTo(page, '/payment-details');
  await loaded;
  await page.getByRole('group', { name: 'Virement' }).getByRole('button', { name: 'Oui' }).click();
  await page.getByRole('textbox', { name: 'Titulaire du compte' }).fill('Atlas SARL');
  await page.getByRole('textbox', { name: 'RIB' }).fill('011 780 0000123456789012 34');
  await page.getByRole('button', { name: 'Enregistrer' }).click();
  await page.getByText('Enregistrement echoue. Verifiez le RIB.').waitFor();
  await page.getByRole('textbox', { name: 'Nom de la banque' }).fill('Banque Populaire');
  await page.getByRole('button', { name: 'Enregistrer' }).click();
  await page.getByText('Banque enregistree.').waitFor();
  const details = (await api.get('/api/payment-settings')).payment_settings;
  assert.deepEqual([details.payment_enabled, details.bank_name, details.account_holder], [true, 'Banque Populaire', 'Atlas SARL']);
});

test('in the desktop window the test receipt goes to the driver command, and two failures give one message', async () => {
  const desktop = await hostContext(browser, host.origin);
  await installFakeBridge(desktop.context, host.origin);
  const window = await desktop.context.newPage();
  try {
    await window.goto(at('/receipt-settings'));
    await signIn(window, 'Admin', ADMIN_PIN);
    await window.getByRole('combobox', { name: 'Imprimante', exact: true }).waitFor();
    await window.getByTestId('receipt-target').getByText('Imprimante: Counter 80').waitFor();
    await window.getByRole('button', { name: 'Test imprimante' }).first().click();
    await window.getByTestId('print-status').getByText('Test envoye.').waitFor();
    const calls = await window.evaluate(() => window.__bridgeCalls.filter((c) => c.command.startsWith('print')));
    assert.equal(calls.length, 1);
    assert.equal(calls[0].command, 'print_text_fallback');
    assert.equal(calls[0].args.printerName, null);
    assert.equal(calls[0].args.paperWidthMm, 80);
    assert.deepEqual(
      calls[0].args.payload.items.map((i) => i.name),
      ['Article test', 'Test imprimante'],
    );

    await window.evaluate(() => {
      window.__bridgeFailures = { print_text_fallback: 'Could not open printer', print_receipt: 'Raw job refused' };
    });
    await window.getByRole('button', { name: 'Test imprimante' }).first().click();
    await window
      .getByTestId('print-status')
      .getByText('Printing failed. Driver text job: Could not open printer. ESC/POS fallback: Raw job refused.')
      .waitFor();
    assert.deepEqual(desktop.outside, []);
  } finally {
    await desktop.context.close();
  }
});

test("backup: a file over the host's limit is refused at once by its size, and nothing is sent", async () => {
  // 512 MiB and a byte, sparse: no byte of it is on the disk.
  const folder = mkdtempSync(join(tmpdir(), 'brasvel-backup-'));
  const file = join(folder, 'big.json');
  writeFileSync(file, '');
  truncateSync(file, 536870913);
  try {
    await goTo(page, '/backup');
    const imports = count('POST /api/backup/import');
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Importer' }).click();
    await (await chooser).setFiles(file);
    await page
      .getByRole('status')
      .getByText('Sauvegarde trop grande — Backup too large: 536870913 bytes; the limit is 536870912 bytes (512 MiB)', {
        exact: true,
      })
      .waitFor();
    assert.equal(count('POST /api/backup/import'), imports);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('backup: export, import of that file, a file that is not JSON, and a reset back to onboarding', async () => {
  await goTo(page, '/backup');
  const downloaded = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Exporter (.json)' }).click();
  const download = await downloaded;
  assert.equal(download.suggestedFilename(), `velmor-backup-${new Date().toISOString().slice(0, 10)}.json`);
  const text = readFileSync(await download.path(), 'utf8');
  assert.match(text, /\n {2}"version": 2\n\}$/);
  await page.getByText('Sauvegarde telechargee.').waitFor();

  let chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Importer' }).click();
  await (await chooser).setFiles({ name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(text) });
  await page.getByText('Sauvegarde restauree.').waitFor();

  const imports = count('POST /api/backup/import');
  chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Importer' }).click();
  await (await chooser).setFiles({ name: 'notes.json', mimeType: 'application/json', buffer: Buffer.from('not json') });
  await page.getByText('Fichier invalide.').waitFor();
  assert.equal(count('POST /api/backup/import'), imports);

  page.once('dialog', (dialog) => void dialog.accept());
  await page.getByRole('button', { name: 'Tout effacer' }).click();
  await page.getByText('Langue et cafe').waitFor();
});

test('no page error, and nothing asked of any address but the host', () => {
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside, []);
});
