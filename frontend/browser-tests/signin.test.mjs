// The login screen against a real host, typed as staff type: one sign-in
// request per PIN, whatever its length and the typist's pace, on the pad and
// on the keyboard; and the host's lock-out told as such.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hostContext, launchBrowser } from './harness.mjs';
import { staffApi, startShop } from './shop.mjs';

// How long the pad waits for a further digit before it sends a 4- or 5-digit
// entry, and a typist's stop longer than that.
const PIN_PAUSE = 700;
const SLOW_PAUSE = 900;

let shop;
let browser;
let api;
const outside = [];
const pageErrors = [];

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  api = await staffApi(shop.origin);
});

after(async () => {
  await browser?.close();
  await shop?.stop();
});

async function cashier(name, pin) {
  await api.post('/api/users', { name, pin, role: 'cashier' });
  return { name, pin };
}

// A fresh page on the login screen, and the PINs of the sign-ins it sends.
// The page's clock stands still from the start and moves only as a test
// types: the typist's pauses are the page's own time, so a slow machine
// never stretches them past the pad's wait.
async function loginPage() {
  const made = await hostContext(browser, shop.origin);
  outside.push(made.outside);
  const page = await made.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  const signIns = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/api/auth') signIns.push(request.postDataJSON().pin);
  });
  const now = Date.now();
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
  await page.goto(shop.origin);
  await page.getByRole('heading', { name: 'Cafe Service' }).waitFor();
  // Counts each time "Wrong PIN" comes up.
  await page.evaluate(() => {
    window.__wrongPin = 0;
    let shown = false;
    new MutationObserver(() => {
      const now = document.body.textContent.includes('Wrong PIN');
      if (now && !shown) window.__wrongPin += 1;
      shown = now;
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  const choose = (user) => page.getByRole('button', { name: new RegExp(user.name) }).click();
  const signedIn = () => page.locator('[data-screen="Sell"]').waitFor();
  const wrongPinShown = () => page.evaluate(() => window.__wrongPin);
  // Types `digits` key by key on the pad or the keyboard, `gap` ms of the
  // page's time after each but the last.
  const type = async (digits, { via = 'pad', gap = 400 } = {}) => {
    for (const [n, digit] of [...digits].entries()) {
      if (via === 'pad') await page.getByRole('button', { name: digit, exact: true }).click();
      else await page.keyboard.press(digit);
      if (n < digits.length - 1) await page.clock.runFor(gap);
    }
  };
  return { page, signIns, choose, signedIn, wrongPinShown, type };
}

test('each way of typing a PIN sends one sign-in, and signs in', async () => {
  const six = await cashier('Nadia', '482613');
  const four = await cashier('Karim', '7391');
  const cases = [
    ['six digits on the pad, 400 ms a digit', six, (page, type) => type(six.pin)],
    ['six digits on the keyboard, 400 ms a digit', six, (page, type) => type(six.pin, { via: 'keyboard' })],
    [
      'four digits on the keyboard, then the pause',
      four,
      async (page, type) => {
        await type(four.pin, { via: 'keyboard', gap: 300 });
        await page.clock.runFor(PIN_PAUSE);
      },
    ],
    [
      'four digits on the pad, then OK',
      four,
      async (page, type) => {
        await type(four.pin, { gap: 300 });
        await page.getByRole('button', { name: 'OK', exact: true }).click();
      },
    ],
    [
      'four digits on the keyboard, then Enter',
      four,
      async (page, type) => {
        await type(four.pin, { via: 'keyboard', gap: 300 });
        await page.keyboard.press('Enter');
      },
    ],
  ];
  for (const [what, user, typing] of cases) {
    const { page, signIns, choose, signedIn, type } = await loginPage();
    await choose(user);
    await typing(page, type);
    await signedIn();
    // Time running on sends nothing more.
    await page.clock.runFor(5000);
    assert.deepEqual(signIns, [user.pin], what);
    await page.context().close();
  }
});

test('a wrong four-digit PIN shows "Wrong PIN" once after one sign-in; the right one then signs in', async () => {
  const user = await cashier('Salma', '2580');
  const { page, signIns, choose, signedIn, wrongPinShown, type } = await loginPage();
  await choose(user);
  await type('2581', { gap: 300 });
  // Nothing is sent before the pause has run out.
  await page.clock.runFor(PIN_PAUSE - 100);
  assert.deepEqual(signIns, []);
  await page.clock.runFor(100);
  await page.getByText('Wrong PIN').waitFor();
  // The failed entry is emptied after the shake.
  await page.clock.runFor(400);
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="pin-dots"] .bg-\\[\\#111\\]').length === 0);
  assert.deepEqual(signIns, ['2581']);
  assert.equal(await wrongPinShown(), 1);

  await type(user.pin, { via: 'keyboard', gap: 300 });
  await page.keyboard.press('Enter');
  await signedIn();
  assert.deepEqual(signIns, ['2581', user.pin]);
  assert.equal(await wrongPinShown(), 1);
  await page.context().close();
});

test('a slow typist of a six-digit PIN signs in at the sixth digit after prefixes that failed', async () => {
  const user = await cashier('Youssef', '731946');
  // The typist stops after the digits listed, long enough for the entry to be
  // sent, sees it fail, and types on within the shake.
  const cases = [
    { stops: [4], via: 'keyboard' },
    { stops: [4, 5], via: 'pad' },
  ];
  for (const { stops, via } of cases) {
    const { page, signIns, choose, signedIn, wrongPinShown, type } = await loginPage();
    await choose(user);
    let typed = 0;
    for (const stop of [...stops, user.pin.length]) {
      await type(user.pin.slice(typed, stop), { via });
      typed = stop;
      if (stop === user.pin.length) break;
      await page.clock.runFor(SLOW_PAUSE);
      await page.getByText('Wrong PIN').waitFor();
      await page.clock.runFor(200);
    }
    await signedIn();
    assert.deepEqual(
      signIns,
      [...stops.map((length) => user.pin.slice(0, length)), user.pin],
      `stops after ${stops} on the ${via}`,
    );
    assert.equal(await wrongPinShown(), stops.length);
    await page.context().close();
  }
});

// Last: it locks this machine's address out for a minute.
test("after five wrong PINs the pad shows the host's lock-out text, also for the right PIN", async () => {
  const user = await cashier('Idir', '1357');
  const { page, signIns, choose, wrongPinShown, type } = await loginPage();
  await choose(user);
  for (let n = 1; n <= 5; n += 1) {
    await type('2468', { via: 'keyboard', gap: 100 });
    await page.keyboard.press('Enter');
    await page.waitForFunction((shown) => window.__wrongPin === shown, n);
    await page.clock.runFor(400);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="pin-dots"] .bg-\\[\\#111\\]').length === 0);
  }
  const refused = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/auth');
  await type(user.pin, { via: 'keyboard', gap: 100 });
  await page.keyboard.press('Enter');
  assert.equal((await refused).status(), 429);
  await page.getByRole('status').getByText('Too many failed attempts. Please wait 60 seconds.').waitFor();
  assert.equal(await wrongPinShown(), 5);
  assert.deepEqual(signIns, ['2468', '2468', '2468', '2468', '2468', user.pin]);
  assert.equal(await page.getByTestId('offline-banner').count(), 0);
  await page.context().close();
});

test('no page error and no request beyond the host', () => {
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside.flat(), []);
});
