// The screens in a LAN browser, left to right and right to left: the web-mode
// pill keeps its corner without covering any control or heading, and amounts,
// counts and Latin words keep their own reading order inside Arabic text.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { goTo } from './backoffice-support.mjs';
import { ADMIN_PIN, hostContext, launchBrowser, shotPath } from './harness.mjs';
import { signIn, staffApi, startShop, tablePin } from './shop.mjs';

let shop;
let browser;
let api;
let page;
let outside;
const pageErrors = [];

const screens = [
  ['/', 'Sell'],
  ['/kitchen', 'Kitchen'],
  ['/waiter', 'Waiter'],
  ['/floor', 'Floor'],
  ['/orders', 'Orders'],
  ['/settings', 'Settings'],
];

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  api = await staffApi(shop.origin);
  // Something on every screen: an order in the kitchen, a table on the floor.
  await api.order(3);
  await api.put('/api/floor/areas/main', {
    id: 'main',
    name: 'Salle',
    imageId: null,
    pins: [tablePin({ id: 'pin-3', areaId: 'main', tableNumber: 3, x: 0.3 })],
  });
  const opened = await hostContext(browser, shop.origin);
  outside = opened.outside;
  page = await opened.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${shop.origin}/`);
  await signIn(page, 'Admin', ADMIN_PIN);
  await page.locator('[data-screen="Sell"]').waitFor();
});

after(async () => {
  await browser?.close();
  await shop?.stop();
});

async function setLanguage(language) {
  await api.patch('/api/settings', { settings: { language } });
  await page.waitForFunction((dir) => document.documentElement.dir === dir, language === 'Arabic' ? 'rtl' : 'ltr');
}

async function open(path, name) {
  await goTo(page, path);
  await page.locator(`[data-screen="${name}"]`).waitFor();
}

const webModePill = () => page.getByText('Web mode · printing opens the browser dialog', { exact: true });

// The pill's box, and every control, heading or piece of text of the screen
// that overlaps it, with what the page finds at the centre of the overlap.
function underPill(element) {
  const pill = element.getBoundingClientRect();
  const screen = document.querySelector('[data-screen]');
  const covered = [];
  for (const el of screen.querySelectorAll('*')) {
    const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.trim() !== '');
    if (!ownText && !el.matches('button, a, input, select, textarea, h1, h2, h3, [role="button"]')) continue;
    const box = el.getBoundingClientRect();
    const left = Math.max(box.left, pill.left);
    const right = Math.min(box.right, pill.right);
    const top = Math.max(box.top, pill.top);
    const bottom = Math.min(box.bottom, pill.bottom);
    if (left >= right || top >= bottom) continue;
    const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
    covered.push({ element: el.outerHTML.slice(0, 90), reachable: el.contains(hit) });
  }
  return { pill: { left: pill.left, top: pill.top, width: pill.width }, covered };
}

test('the web-mode pill stays top left and covers nothing of any screen, left to right and right to left', async () => {
  for (const language of ['French', 'Arabic']) {
    await setLanguage(language);
    for (const [width, height] of [
      [1024, 768],
      [1600, 1000],
    ]) {
      await page.setViewportSize({ width, height });
      for (const [path, name] of screens) {
        await open(path, name);
        const found = await webModePill().evaluate(underPill);
        await page.screenshot({ path: shotPath('layout', `${language}-${width}x${height}-${name}`) });
        const where = `${name} in ${language} at ${width}x${height}`;
        assert.ok(found.pill.width > 0 && found.pill.left <= 8 && found.pill.top <= 8, `${where}: pill at ${JSON.stringify(found.pill)}`);
        assert.deepEqual(found.covered, [], `${where}: under the pill`);
      }
      // A screen of fixed height still fits the window below the pill.
      await open('/kitchen', 'Kitchen');
      assert.equal(await page.evaluate(() => document.documentElement.scrollHeight), height);
    }
  }
  // Narrower than 40rem the pill is hidden and the screens start at the top.
  await page.setViewportSize({ width: 390, height: 844 });
  for (const [path, name] of screens) {
    await open(path, name);
    assert.equal(await webModePill().isVisible(), false);
    assert.equal(await page.locator(`[data-screen="${name}"]`).evaluate((el) => el.getBoundingClientRect().top), 0, name);
  }
  await page.setViewportSize({ width: 1024, height: 768 });
});

// The left edge of each part as drawn, the parts found one after the other in
// the element's text: increasing edges read left to right.
function leftEdges(element, parts) {
  const nodes = [];
  let text = '';
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    nodes.push({ node: walker.currentNode, start: text.length });
    text += walker.currentNode.data;
  }
  let from = 0;
  return parts.map((part) => {
    const at = text.indexOf(part, from);
    if (at < 0) throw new Error(`"${part}" not in "${text}"`);
    from = at + part.length;
    const { node, start } = nodes.findLast((n) => n.start <= at);
    const range = document.createRange();
    range.setStart(node, at - start);
    range.setEnd(node, at - start + part.length);
    return range.getBoundingClientRect().left;
  });
}

async function assertReadsInOrder(locator, parts, what) {
  const edges = await locator.evaluate(leftEdges, parts);
  assert.ok(
    edges.every((edge, i) => i === 0 || edge > edges[i - 1]),
    `${what}: ${JSON.stringify(parts)} drawn at ${JSON.stringify(edges)}`,
  );
}

test('amounts, counts and Latin words keep their reading order in French and in Arabic', async () => {
  const tile = (name) => page.locator('[data-product-id]', { hasText: name });
  for (const language of ['French', 'Arabic']) {
    await setLanguage(language);
    await open('/', 'Sell');
    await tile('Cafe au Lait').click();
    await tile('The a la Menthe').click();
    await tile('The a la Menthe').click();
    const cart = page.getByTestId('cart-panel');
    const cases = [
      [page.getByTestId('cart-total'), ['32.00', 'MAD'], 'cart total'],
      [page.getByTestId('cart-main'), ['32.00', 'MAD'], 'pay button'],
      [cart.getByText('3 items'), ['3', 'items'], 'item count'],
      [tile('Cafe au Lait'), ['12.00', 'MAD'], 'product price'],
    ];
    for (const [locator, parts, what] of cases) await assertReadsInOrder(locator, parts, `${what} in ${language}`);
    await page.screenshot({ path: shotPath('layout', `${language}-reading-sell`) });
    await cart.getByRole('button', { name: 'Vider' }).click();

    await open('/floor', 'Floor');
    await assertReadsInOrder(page.getByText('Pers.', { exact: true }), ['Pers', '.'], `party label in ${language}`);

    // The host stops answering its health check.
    await page.route('**/api/health', (route) => route.abort());
    try {
      await page.evaluate(() => dispatchEvent(new Event('focus')));
      const banner = page.getByTestId('offline-banner');
      await banner.waitFor();
      await assertReadsInOrder(banner, ['Writes', 'restored', '.'], `offline banner in ${language}`);
      await page.screenshot({ path: shotPath('layout', `${language}-reading-offline`) });
    } finally {
      await page.unroute('**/api/health');
    }
    await page.evaluate(() => dispatchEvent(new Event('focus')));
    await page.getByTestId('offline-banner').waitFor({ state: 'detached' });
  }
});

test('the page asked nothing of any address but its host, and threw nothing', () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
