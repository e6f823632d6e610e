// Numbers typed into the page as a person types them, key by key, in both page
// languages and under an English and a French browser: what the host stores,
// also when the page goes away right after.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { adminApi, completeOnboarding, goTo } from './backoffice-support.mjs';
import { ADMIN_PIN, hostContext, launchBrowser, shotPath, startHost } from './harness.mjs';
import { signIn } from './shop.mjs';

let host;
let browser;
let api;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const { context } = await hostContext(browser, host.origin);
  await completeOnboarding(context, host.origin);
  api = await adminApi(context, host.origin, ADMIN_PIN);
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

const texts = {
  French: { rate: 'TVA (%)', price: 'Prix', save: 'Enregistrer', saved: 'Produit modifie' },
  English: { rate: 'Tax rate (%)', price: 'Price', save: 'Save changes', saved: 'Product updated' },
};

const KEY_DELAY = 120;

const settingsPatch = (page) =>
  page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PATCH' && r.ok());

for (const locale of ['en-US', 'fr-FR']) {
  for (const language of ['French', 'English']) {
    test(`page in ${language}, browser in ${locale}: the tax rate typed into a cleared field and with a comma, a price with a comma`, async () => {
      const text = texts[language];
      const productId = `harira-${locale}-${language}`;
      await api.patch('/api/settings', { settings: { language, taxRate: 10 } });
      await api.post('/api/products/full', {
        product: { id: productId, name: 'Harira', price: 5, category: 'Snacks', image: '', trackStock: false, stockQty: 0, lowStockAt: 0 },
        modifier_groups: [],
      });
      const { context, outside } = await hostContext(browser, host.origin, { locale });
      const page = await context.newPage();
      const pageErrors = [];
      page.on('pageerror', (error) => pageErrors.push(error));
      await page.goto(`${host.origin}/checkout`);
      await signIn(page, 'Admin', ADMIN_PIN);
      assert.equal(await page.evaluate(() => navigator.language), locale);

      const rate = page.getByLabel(text.rate);
      await page.waitForFunction((label) => document.querySelector(`input[aria-label="${label}"]`)?.value === '10', text.rate);

      // Cleared: 0 is stored, and no 0 comes back under the caret.
      await rate.click();
      await page.keyboard.press('End');
      let patched = settingsPatch(page);
      for (let i = 0; i < 2; i += 1) await page.keyboard.press('Backspace', { delay: KEY_DELAY });
      assert.deepEqual((await patched).request().postDataJSON(), { settings: { taxRate: 0 } });
      assert.equal(await rate.inputValue(), '');

      patched = settingsPatch(page);
      await page.keyboard.type('20', { delay: KEY_DELAY });
      assert.deepEqual((await patched).request().postDataJSON(), { settings: { taxRate: 20 } });
      assert.equal((await api.get('/api/state')).settings.taxRate, 20);

      patched = settingsPatch(page);
      await page.keyboard.press('Control+A');
      await page.keyboard.type('12,5', { delay: KEY_DELAY });
      assert.deepEqual((await patched).request().postDataJSON(), { settings: { taxRate: 12.5 } });
      assert.equal((await api.get('/api/state')).settings.taxRate, 12.5);
      assert.equal(await rate.inputValue(), '12,5');
      // Left, the field shows the value as stored.
      await page.keyboard.press('Tab');
      assert.equal(await rate.inputValue(), '12.5');

      await goTo(page, '/products');
      await page.locator(`[data-product="${productId}"]`).click();
      const dialog = page.getByRole('dialog');
      const price = dialog.getByPlaceholder(text.price);
      assert.equal(await price.inputValue(), '5');
      await price.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('12,50', { delay: KEY_DELAY });
      assert.equal(await price.inputValue(), '12,50');
      const saved = page.waitForResponse((r) => r.url().endsWith('/api/products/full') && r.ok());
      await dialog.getByRole('button', { name: text.save, exact: true }).click();
      assert.equal((await saved).request().postDataJSON().product.price, 12.5);
      await page.getByText(text.saved).waitFor();
      const stored = (await api.get('/api/state')).products.find((p) => p.id === productId);
      assert.equal(stored.price, 12.5);
      await page.screenshot({ path: shotPath('numbers', `products-${language}-${locale}`) });

      await context.close();
      assert.deepEqual(pageErrors, []);
      assert.deepEqual(outside, []);
    });
  }
}

// The administrator signed in on the checkout settings in English, a tax rate
// of 10 stored; `shows` waits until the rate field holds a text.
async function englishCheckout() {
  await api.patch('/api/settings', { settings: { language: 'English', taxRate: 10 } });
  const { context, outside } = await hostContext(browser, host.origin);
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${host.origin}/checkout`);
  await signIn(page, 'Admin', ADMIN_PIN);
  const label = texts.English.rate;
  const shows = (value) =>
    page.waitForFunction(([l, v]) => document.querySelector(`input[aria-label="${l}"]`)?.value === v, [label, value]);
  await shows('10');
  return { context, outside, page, pageErrors, rate: page.getByLabel(label), shows };
}

test('a tax rate left on text that is not a number is put back on the host and in the field', async () => {
  const { context, outside, page, pageErrors, rate } = await englishCheckout();

  // "12,5" reads as a number on the way and reaches the host.
  await rate.click();
  await page.keyboard.press('Control+A');
  let patched = settingsPatch(page);
  await page.keyboard.type('12,5', { delay: KEY_DELAY });
  assert.deepEqual((await patched).request().postDataJSON(), { settings: { taxRate: 12.5 } });
  assert.equal((await api.get('/api/state')).settings.taxRate, 12.5);

  await page.keyboard.type(',0', { delay: KEY_DELAY });
  assert.equal(await rate.inputValue(), '12,5,0');
  assert.equal(await rate.getAttribute('aria-invalid'), 'true');
  patched = settingsPatch(page);
  await page.keyboard.press('Tab');
  assert.equal(await rate.inputValue(), '10');
  assert.deepEqual((await patched).request().postDataJSON(), { settings: { taxRate: 10 } });
  assert.equal((await api.get('/api/state')).settings.taxRate, 10);
  assert.equal(await rate.inputValue(), '10');
  assert.equal(await rate.getAttribute('aria-invalid'), null);

  await context.close();
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside, []);
});

// The host's tax rate once it is `want`, asked again until then (a safety
// limit of 30 s).
async function storedTaxRate(want) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const rate = (await api.get('/api/state')).settings.taxRate;
    if (rate === want || Date.now() > deadline) return rate;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('a tax rate changed just before a reload, or before the page is closed, is stored', async () => {
  const { context, outside, page, pageErrors, rate, shows } = await englishCheckout();

  // Within the pause that would merge it with more changes.
  await rate.fill('14');
  await page.reload();
  assert.equal(await storedTaxRate(14), 14);

  // A reload signs out.
  await signIn(page, 'Admin', ADMIN_PIN);
  await shows('14');
  await rate.fill('16');
  await page.close({ runBeforeUnload: true });
  assert.equal(await storedTaxRate(16), 16);

  await context.close();
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside, []);
});
