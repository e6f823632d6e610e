import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ADMIN_PIN, hostContext, launchBrowser, startHost } from './harness.mjs';
import { signIn, typePin } from './shop.mjs';

const NEW_ADMIN_PIN = '2468';
const NEW_CASHIER = { name: 'Yasmine', pin: '1357', role: 'cashier' };

let host;
let browser;
let page;
let outside;
const pageErrors = [];

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const pageContext = await hostContext(browser, host.origin);
  outside = pageContext.outside;
  page = await pageContext.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
});

const at = (path) => `${host.origin}${path}`;
const docAttr = (name) => page.evaluate((n) => document.documentElement.getAttribute(n), name);

async function waitForDoc(name, value) {
  await page.waitForFunction(([n, v]) => document.documentElement.getAttribute(n) === v, [name, value]);
}

async function adminApi() {
  const { context } = await hostContext(browser, host.origin);
  const auth = await context.request.post(at('/api/auth'), { data: { user_id: 'u1', pin: NEW_ADMIN_PIN } });
  assert.equal(auth.status(), 200);
  const { token } = await auth.json();
  const headers = { Authorization: `Bearer ${token}` };
  return {
    context,
    post: (path, data) => context.request.post(at(path), { data, headers }),
    patch: (path, data) => context.request.patch(at(path), { data, headers }),
  };
}

test('a fresh shop shows the wizard, and finishing it shows the login screen', async () => {
  await page.goto(at('/t/5'));
  await page.locator('[data-screen="CustomerTable"]').waitFor();
  assert.equal(await page.getByText('Langue et cafe').count(), 0);

  await page.goto(at('/'));
  await page.getByText('Langue et cafe').waitFor();
  // The stored name is offered once the host's settings arrive, even when the wizard showed first.
  const name = page.getByPlaceholder('Cafe Atlas');
  await page.waitForFunction(() => document.querySelector('input[placeholder="Cafe Atlas"]')?.value === 'Café Zellige');
  // The fonts are the page's own files, allowed by its content security policy.
  const faces = await page.evaluate(() =>
    Promise.all(
      ['600 16px Gabarito', '600 16px "Playfair Display"', '16px "Libre Barcode 39"'].map(
        async (font) => (await document.fonts.load(font, 'A')).length,
      ),
    ),
  );
  assert.deepEqual(faces, [1, 1, 1]);
  await page.locator('[data-language="Arabic"]').click();
  await waitForDoc('dir', 'rtl');
  await waitForDoc('lang', 'ar');

  await name.fill('  Cafe Atlas Test ');
  await page.getByRole('button', { name: /Continuer/ }).click();
  await page.getByRole('button', { name: 'Passer' }).click();

  const completions = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/onboarding/complete')) completions.push(request);
  });
  await page.getByPlaceholder('Nouveau code').fill(NEW_ADMIN_PIN);
  await page.getByPlaceholder('Confirmer').fill('2469');
  await page.getByRole('button', { name: /Terminer/ }).click();
  await page.getByText('Les PIN ne correspondent pas').waitFor();
  assert.equal(completions.length, 0);

  await page.getByPlaceholder('Confirmer').fill(NEW_ADMIN_PIN);
  await page.getByRole('button', { name: /Terminer/ }).click();
  await page.getByRole('heading', { name: 'Cafe Atlas Test' }).waitFor();
  assert.equal(completions.length, 1);
  await page.getByRole('button', { name: /Admin/ }).waitFor();
  await page.waitForFunction(() => !document.body.innerText.includes('Tamsel'));
});

test('a wrong PIN is refused, the right one opens the staff area, a reload signs out', async () => {
  await page.getByRole('button', { name: /Admin/ }).click();
  await typePin(page, ADMIN_PIN);
  await page.getByText('Wrong PIN').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="pin-dots"] .bg-\\[\\#111\\]').length === 0);
  await typePin(page, NEW_ADMIN_PIN);
  await page.locator('[data-screen="Sell"]').waitFor();

  await page.reload();
  await page.getByRole('heading', { name: 'Cafe Atlas Test' }).waitFor();
  assert.equal(await page.locator('[data-screen="Sell"]').count(), 0);
});

test('users and language changes from another device arrive without a reload', async () => {
  const api = await adminApi();
  try {
    const created = await api.post('/api/users', NEW_CASHIER);
    assert.equal(created.status(), 200);
    await page.getByRole('button', { name: new RegExp(NEW_CASHIER.name) }).waitFor();

    await signIn(page, 'Admin', NEW_ADMIN_PIN);
    await page.locator('[data-screen="Sell"]').waitFor();

    assert.equal((await api.patch('/api/settings', { settings: { language: 'Tamazight' } })).status(), 200);
    await waitForDoc('lang', 'shi-Latn');
    assert.equal(await docAttr('dir'), 'ltr');
    await page.getByTestId('category-tabs').getByRole('button', { name: 'Akkw', exact: true }).waitFor();

    assert.equal((await api.patch('/api/settings', { settings: { language: 'Arabic' } })).status(), 200);
    await waitForDoc('dir', 'rtl');
    assert.equal(await docAttr('lang'), 'ar');
    await page.getByTestId('category-tabs').getByRole('button', { name: 'الكل', exact: true }).waitFor();
  } finally {
    await api.context.close();
  }
});

test('a cashier on the kitchen path gets the admin-only page; a stopped host shows the banner', async () => {
  await page.goto(at('/kitchen'));
  await signIn(page, NEW_CASHIER.name, NEW_CASHIER.pin);
  await page.getByRole('heading', { name: 'للمدير فقط' }).waitFor();
  assert.equal(await page.locator('[data-screen="Kitchen"]').count(), 0);
  assert.deepEqual(pageErrors, []);

  await host.stop();
  await page.getByTestId('offline-banner').waitFor({ timeout: 20000 });
  assert.match(await page.getByTestId('offline-banner').innerText(), /Writes are disabled until the connection is restored\.$/);
});

test('the page asked nothing of any address but its host', () => {
  assert.deepEqual(outside, []);
});
