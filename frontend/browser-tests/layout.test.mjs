// The screens in a LAN browser, left to right and right to left: the web-mode
// pill keeps its corner without covering any control or heading, however far
// a screen is scrolled, while on paper the screens flow over their sheets; and
// amounts, counts and Latin words keep their own reading order inside Arabic text.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { goTo } from './backoffice-support.mjs';
import { launchBrowser, shotPath } from './harness.mjs';
import { adminPage, staffApi, startShop, tablePin } from './shop.mjs';

let shop;
let browser;
let api;
let page;
let outside;
let pageErrors;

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
  ({ page, outside, errors: pageErrors } = await adminPage(browser, shop.origin));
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
// that overlaps it, with what the page finds at the centre of the overlap. An
// element counts where it is drawn: inside the boxes of the ancestors that clip
// it, such as a scrolled area it has left.
function underPill(element) {
  const pill = element.getBoundingClientRect();
  const screen = document.querySelector('[data-screen]');
  const drawn = (el) => {
    let { left, right, top, bottom } = el.getBoundingClientRect();
    for (let at = el; at.parentElement && getComputedStyle(at).position !== 'fixed'; at = at.parentElement) {
      const style = getComputedStyle(at.parentElement);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const clip = at.parentElement.getBoundingClientRect();
      if (style.overflowX !== 'visible') [left, right] = [Math.max(left, clip.left), Math.min(right, clip.right)];
      if (style.overflowY !== 'visible') [top, bottom] = [Math.max(top, clip.top), Math.min(bottom, clip.bottom)];
    }
    return { left, right, top, bottom };
  };
  const covered = [];
  for (const el of screen.querySelectorAll('*')) {
    const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.trim() !== '');
    if (!ownText && !el.matches('button, a, input, select, textarea, h1, h2, h3, [role="button"]')) continue;
    const box = drawn(el);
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

// What scrolls under the point (x, y): the areas holding it that can scroll,
// the page's own included; how far they are scrolled in all, and whether they
// all are at their top, or at their end. Given `past`, whether they have moved from there.
function scrollingAt({ x, y, past }) {
  const areas = [document.scrollingElement];
  for (let el = document.elementFromPoint(x, y); el; el = el.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(el).overflowY) && el.scrollHeight > el.clientHeight) areas.push(el);
  }
  const scrolled = areas.reduce((sum, el) => sum + el.scrollTop, 0);
  if (past !== undefined) return scrolled !== past;
  return {
    scrolled,
    atTop: areas.every((el) => el.scrollTop <= 0),
    atEnd: areas.every((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1),
    page: document.scrollingElement.scrollTop,
  };
}

// Turns the mouse wheel over (x, y) a notch at a time, as a person does, each
// time until the notch has moved what lies there, until it is `at` its top or end.
async function wheelUntil(x, y, notch, at) {
  let now = await page.evaluate(scrollingAt, { x, y });
  while (!now[at]) {
    await page.mouse.wheel(0, notch);
    await page.waitForFunction(scrollingAt, { x, y, past: now.scrolled });
    now = await page.evaluate(scrollingAt, { x, y });
  }
  return now;
}

// Scrolls what lies under (x, y) to its top, then to its end; how far it went down.
async function wheelToEnd(x, y) {
  await page.mouse.move(x, y);
  const top = await wheelUntil(x, y, -300, 'atTop');
  const end = await wheelUntil(x, y, 300, 'atEnd');
  return end.scrolled - top.scrolled;
}

test('scrolled to the end with the mouse wheel, the sell, orders, settings and other screens leave the pill alone', async () => {
  await setLanguage('French');
  // Enough products and paid orders for the screens to scroll.
  for (let n = 1; n <= 36; n += 1) {
    await api.post('/api/products/full', {
      product: { id: `many-${n}`, name: `Article ${n}`, price: n, category: 'Snacks', image: '' },
      modifier_groups: [],
    });
  }
  for (let n = 1; n <= 14; n += 1) {
    const order = await api.order(20 + n);
    await api.post(`/api/orders/${order.id}/pay`, { payment_method: 'cash' });
  }
  const scrolling = [
    ['/', 'Sell', true],
    ['/orders', 'Orders', true],
    ['/settings', 'Settings', false],
    ['/products', 'Products', true],
    ['/waiter', 'Waiter', true],
    ['/t/4', 'CustomerTable', true],
    ['/floor', 'Floor', false],
    ['/kitchen', 'Kitchen', false],
  ];
  for (const [width, height] of [
    [1366, 768],
    [1024, 768],
  ]) {
    await page.setViewportSize({ width, height });
    for (const [path, name, scrolls] of scrolling) {
      await open(path, name);
      // Over the content, clear of the sell screen's cart on the right.
      const moved = await wheelToEnd(width * 0.3, height * 0.6);
      const where = `${name} at ${width}x${height}`;
      if (scrolls) assert.ok(moved > 0, `${where}: did not scroll`);
      await page.screenshot({ path: shotPath('layout', `scrolled-${width}x${height}-${name}`) });
      assert.deepEqual((await webModePill().evaluate(underPill)).covered, [], `${where}: under the pill`);
      // The screens scroll below the pill, not the page.
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0, where);
    }
  }
  // Where the pill is hidden, the page itself scrolls, as it always has.
  await page.setViewportSize({ width: 390, height: 844 });
  await open('/', 'Sell');
  assert.ok((await wheelToEnd(195, 500)) > 0);
  assert.ok((await page.evaluate(scrollingAt, { x: 195, y: 500 })).page > 0);
  await page.setViewportSize({ width: 1024, height: 768 });
});

test('on paper the screens flow over as many sheets as they need: 40 table codes print on more than one', async () => {
  await page.setViewportSize({ width: 1366, height: 768 });
  await open('/network', 'Network');
  const count = page.getByLabel('Tables');
  await count.click({ clickCount: 3 });
  await page.keyboard.type('40', { delay: 80 });
  await page.waitForFunction(() => document.querySelectorAll('[data-table-code]').length === 40);
  const pdf = (await page.pdf({ format: 'A4' })).toString('latin1');
  const sheets = pdf.match(/\/Type\s*\/Page\b/g) ?? [];
  assert.ok(sheets.length > 1, `${sheets.length} sheet`);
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
