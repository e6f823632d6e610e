// The floor plan against a real host: drawing it (the first area, a photo
// shrunk in the page, pins placed and dragged, saves that survive syncs), then
// the live plan: table colours from the open orders and the table actions;
// pins that keep their place on the photo at every window size, and edits the
// host refuses.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { deflateSync, crc32 } from 'node:zlib';
import { goTo } from './backoffice-support.mjs';
import { ADMIN_PIN, hostContext, launchBrowser, shotPath } from './harness.mjs';
import { signIn, staffApi, startShop, tablePin } from './shop.mjs';

let shop;
let browser;
let api;
let page;
let outside;
const pageErrors = [];

before(async () => {
  shop = await startShop();
  browser = await launchBrowser();
  api = await staffApi(shop.origin);
  const opened = await hostContext(browser, shop.origin);
  outside = opened.outside;
  page = await opened.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${shop.origin}/floor`);
  await signIn(page, 'Admin', ADMIN_PIN);
});

after(async () => {
  await browser?.close();
  await shop?.stop();
});

// A plain RGB PNG of the given size.
function png(width, height) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, 'latin1'), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3, 0xc8);
  row[0] = 0;
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The width and height in a JPEG's frame header.
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'not a JPEG');
  for (let at = 2; at < bytes.length; ) {
    const marker = bytes.readUInt16BE(at);
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xffc0 && marker <= 0xffc3) return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + length;
  }
  throw new Error('no frame header');
}

const areaPath = (id) => `/api/floor/areas/${id}`;
const isPut = (id) => (request) => request.method() === 'PUT' && (id === undefined || new URL(request.url()).pathname === areaPath(id));
const stateLoaded = () => page.waitForResponse((r) => new URL(r.url()).pathname === '/api/state' && r.ok());

// Every area save sent from now on.
function watchSaves() {
  const saves = [];
  const listener = (request) => {
    if (isPut()(request)) saves.push({ path: new URL(request.url()).pathname, body: request.postDataJSON() });
  };
  page.on('request', listener);
  return { saves, stop: () => page.off('request', listener) };
}

let firstArea;

test('editing: the first area is saved at once; a large photo is sent as a 1920 x 1440 JPEG', async () => {
  await page.getByText('Aucune salle.').waitFor();
  const created = page.waitForRequest(isPut());
  await page.getByRole('button', { name: 'Creer la salle' }).click();
  const put = await created;
  firstArea = put.postDataJSON().id;
  assert.equal(put.postDataJSON().name, 'Floor');
  await page.getByText('Upload a photo first').waitFor();

  const upload = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/floor/images'));
  const uploaded = page.waitForResponse((r) => r.url().endsWith('/api/floor/images'));
  const saved = page.waitForRequest((r) => isPut(firstArea)(r) && r.postDataJSON().imageId !== null);
  await page.locator('input[type="file"]:not([capture])').setInputFiles({ name: 'salle.png', mimeType: 'image/png', buffer: png(4000, 3000) });
  const sent = await upload;
  const headers = await sent.allHeaders();
  assert.equal(headers['content-type'], 'image/jpeg');
  assert.equal(headers['x-area-id'], firstArea);
  assert.deepEqual(jpegSize(sent.postDataBuffer()), { width: 1920, height: 1440 });
  const { imageId } = await (await uploaded).json();
  assert.equal((await saved).postDataJSON().imageId, imageId);
  await page.getByTestId('toast').getByText('Photo saved').waitFor();
  await page.getByText('Click image to add tables · drag to move').waitFor();
});

test('editing: a pin dragged past the right edge stops at 0.98 with one save after release', async () => {
  const plan = page.getByTestId('floor-plan');
  const placed = page.waitForRequest(isPut(firstArea));
  await plan.click({ position: { x: 200, y: 150 } });
  assert.equal((await placed).postDataJSON().pins[0].tableNumber, 1);
  await stateLoaded();

  const watch = watchSaves();
  const box = await plan.boundingBox();
  const pin = await page.locator('[data-pin="1"]').boundingBox();
  await page.mouse.move(pin.x + pin.width / 2, pin.y + pin.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 150, pin.y + pin.height / 2, { steps: 6 });
  await page.mouse.up();
  await page.waitForRequest(isPut(firstArea));
  await stateLoaded();
  watch.stop();
  assert.equal(watch.saves.length, 1);
  assert.equal(watch.saves[0].body.pins[0].x, 0.98);
});

test('editing: edits in two areas both reach the host though a sync lands between them', async () => {
  const tabs = page.getByTestId('area-tabs');
  const created = page.waitForRequest(isPut());
  await tabs.getByRole('button', { name: 'Area' }).click();
  const secondArea = (await created).postDataJSON().id;
  await stateLoaded();
  const placed = page.waitForRequest(isPut(secondArea));
  await page.getByTestId('floor-plan').click({ position: { x: 100, y: 100 } });
  assert.equal((await placed).postDataJSON().pins[0].tableNumber, 2);
  await stateLoaded();

  // The second area's next save stays on its way until the first area's save and sync have landed.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route(`**${areaPath(secondArea)}`, async (route) => {
    if (route.request().method() === 'PUT') await held;
    await route.continue();
  });
  const seats = () => page.getByTestId('pin-editor').locator('[data-stepper="Seats"]');
  const heldSave = page.waitForRequest(isPut(secondArea));
  await page.getByRole('button', { name: 'Seats +' }).click();
  await heldSave;

  await tabs.getByRole('button', { name: 'Floor' }).first().click();
  await page.locator('[data-pin="1"]').click();
  const firstSave = page.waitForRequest(isPut(firstArea));
  const firstSync = stateLoaded();
  await page.getByRole('button', { name: 'Seats +' }).click();
  await firstSave;
  await firstSync;

  await tabs.getByRole('button', { name: 'Floor' }).last().click();
  await page.locator('[data-pin="2"]').click();
  await seats().getByText('5', { exact: true }).waitFor();
  const lastSync = stateLoaded();
  release();
  await lastSync;

  const { areas } = await api.get('/api/floor');
  assert.deepEqual(
    areas.map((a) => [a.id, a.pins.map((p) => p.seatCapacity)]),
    [
      [firstArea, [5]],
      [secondArea, [5]],
    ],
  );
  await page.unroute(`**${areaPath(secondArea)}`);
  await page.getByRole('button', { name: 'Live' }).click();
});

test('live: pin colours follow the open orders; the bill, the card and a free table', async () => {
  const pin = (tableNumber, x, reserved = false) =>
    tablePin({ id: `live-${tableNumber}`, areaId: 'live', tableNumber, x, reserved });
  await api.put('/api/floor/areas/live', {
    id: 'live',
    name: 'Terrasse',
    imageId: null,
    pins: [pin(11, 0.1), pin(12, 0.25), pin(13, 0.4), pin(14, 0.55), pin(15, 0.7, true), pin(16, 0.85)],
  });
  const through = async (table, ...statuses) => {
    const order = await api.order(table);
    for (const status of statuses) await api.status(order.id, status);
    return order;
  };
  await through(12);
  const served = await through(13, 'ready', 'served');
  const billed = await through(14, 'ready', 'served', 'need_payment');
  await through(15);
  await through(16, 'ready', 'served', 'need_payment');
  await api.order(16, [{ product_id: 'p2', qty: 1 }], 'staff');

  await page.getByTestId('area-tabs').getByRole('button', { name: 'Terrasse' }).click();
  const colours = {
    11: ['free', 'rgb(74, 222, 128)'],
    12: ['ordering', 'rgb(249, 115, 22)'],
    13: ['eating', 'rgb(59, 130, 246)'],
    14: ['need_payment', 'rgb(239, 68, 68)'],
    15: ['reserved', 'rgb(156, 163, 175)'],
    16: ['need_payment', 'rgb(239, 68, 68)'],
  };
  await page.waitForFunction(() => document.querySelector('[data-pin="16"]')?.dataset.state === 'need_payment');
  for (const [table, [state, colour]] of Object.entries(colours)) {
    const found = page.locator(`[data-pin="${table}"]`);
    assert.equal(await found.getAttribute('data-state'), state, `table ${table}`);
    assert.equal(await found.evaluate((el) => getComputedStyle(el).backgroundColor), colour, `table ${table}`);
  }

  const payRequests = [];
  page.on('request', (r) => r.method() === 'POST' && r.url().includes('/pay') && payRequests.push(r));

  const bill = page.waitForRequest(isPostTo(`/api/orders/${served.id}/status`));
  await page.locator('[data-pin="13"]').click();
  await page.getByRole('button', { name: 'Addition' }).click();
  assert.deepEqual((await bill).postDataJSON(), { status: 'need_payment' });
  await page.waitForFunction(() => document.querySelector('[data-pin="13"]')?.dataset.state === 'need_payment');

  // The table asks for the bill (its older order) while its newer order is still cooking.
  await page.locator('[data-pin="16"]').click();
  await page.getByRole('button', { name: 'Carte' }).click();
  const outcome = await Promise.race([
    page.getByTestId('toast').getByText('Echec paiement').waitFor().then(() => 'refused'),
    page.waitForRequest((r) => r.url().endsWith('/pay')).then(() => 'paid'),
  ].map((p) => p.catch(() => 'timeout')));
  assert.equal(outcome, 'refused');
  assert.equal(payRequests.length, 0);

  const pay = page.waitForRequest(isPostTo(`/api/orders/${billed.id}/pay`));
  await page.locator('[data-pin="14"]').click();
  await page.getByRole('button', { name: 'Carte' }).click();
  assert.deepEqual((await pay).postDataJSON(), { payment_method: 'card', user_id: 'u1' });
  await page.waitForFunction(() => document.querySelector('[data-pin="14"]')?.dataset.state === 'free');

  await page.locator('[data-pin="11"]').click();
  await page.waitForURL(`${shop.origin}/`);
  await page.locator('[data-screen="Sell"]').waitFor();
  await page.getByRole('button', { name: 'Table 11' }).first().waitFor();
});

function isPostTo(path) {
  return (request) => request.method() === 'POST' && new URL(request.url()).pathname === path;
}

// The rectangle the photo is drawn in, from its element and its natural size.
const photoRect = () =>
  page.evaluate(() => {
    const img = document.querySelector('[data-testid="floor-plan"] img');
    const box = img.getBoundingClientRect();
    const scale = getComputedStyle(img).objectFit === 'contain' ? Math.min(box.width / img.naturalWidth, box.height / img.naturalHeight) : null;
    const width = scale === null ? box.width : img.naturalWidth * scale;
    const height = scale === null ? box.height : img.naturalHeight * scale;
    return { x: box.x + (box.width - width) / 2, y: box.y + (box.height - height) / 2, width, height };
  });

// How far each pin's centre lies from its place on the photo, in pixels.
async function pinOffsets(placed) {
  const photo = await photoRect();
  const offsets = [];
  for (const { table, at } of placed) {
    const pin = await page.locator(`[data-pin="${table}"]`).boundingBox();
    offsets.push({
      table,
      dx: pin.x + pin.width / 2 - (photo.x + at[0] * photo.width),
      dy: pin.y + pin.height / 2 - (photo.y + at[1] * photo.height),
    });
  }
  return offsets;
}

test('a pin keeps its place on the photo at every window size, wide or tall photo, live or edit', async (t) => {
  const photos = [
    ['wide', 1600, 800],
    ['tall', 700, 1400],
  ];
  const spots = [
    [0.5, 0.5],
    [0.2, 0.8],
  ];
  for (const [name, width, height] of photos) {
    const imageId = await api.photo(name, png(width, height));
    await api.put(areaPath(name), { id: name, name, imageId, pins: [] });
  }
  await page.setViewportSize({ width: 1024, height: 768 });
  await goTo(page, '/floor');
  const tabs = page.getByTestId('area-tabs');
  let worst = 0;
  try {
    for (const [name] of photos) {
      await tabs.getByRole('button', { name, exact: true }).click();
      await page.getByRole('button', { name: 'Edit' }).click();
      await page.getByText('Click anywhere to add a table').waitFor();
      const placed = [];
      for (const at of spots) {
        const photo = await photoRect();
        const saved = page.waitForRequest(isPut(name));
        const synced = stateLoaded();
        await page.mouse.click(photo.x + at[0] * photo.width, photo.y + at[1] * photo.height);
        const pin = (await saved).postDataJSON().pins.at(-1);
        await synced;
        assert.ok(Math.abs(pin.x - at[0]) < 0.01 && Math.abs(pin.y - at[1]) < 0.01, `${name}: placed at ${at}, saved at ${[pin.x, pin.y]}`);
        placed.push({ table: pin.tableNumber, at });
      }
      for (const [w, h] of [
        [390, 844],
        [1600, 1000],
        [1024, 768],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        for (const mode of ['edit', 'live']) {
          if (mode === 'live') await page.getByRole('button', { name: 'Live' }).click();
          await page.locator(`[data-pin="${placed[0].table}"]`).waitFor();
          const offsets = await pinOffsets(placed);
          await page.screenshot({ path: shotPath('floor', `pins-${name}-${w}x${h}-${mode}`) });
          for (const { table, dx, dy } of offsets) {
            worst = Math.max(worst, Math.abs(dx), Math.abs(dy));
            t.diagnostic(`${name} photo, ${w}x${h}, ${mode}: table ${table} off by (${dx.toFixed(2)}, ${dy.toFixed(2)}) px`);
            assert.ok(Math.abs(dx) <= 2 && Math.abs(dy) <= 2, `${name} photo at ${w}x${h} in ${mode} mode: table ${table} off by ${dx}, ${dy}`);
          }
          if (mode === 'live') await page.getByRole('button', { name: 'Edit' }).click();
        }
      }
      await page.getByRole('button', { name: 'Live' }).click();
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  t.diagnostic(`largest pin offset: ${worst.toFixed(2)} px`);
});

test('an edit or a new area the host refuses gives way to the host plan at the sync after it', async () => {
  const tabs = page.getByTestId('area-tabs');
  const before = await api.get('/api/floor');
  const pinsOf = (areas, id) => areas.find((a) => a.id === id).pins.length;
  await page.route('**/api/floor/areas/*', (route) =>
    route.request().method() === 'PUT'
      ? route.fulfill({ status: 403, contentType: 'application/json', body: '{"error":"Admin required"}' })
      : route.continue(),
  );
  try {
    await tabs.getByRole('button', { name: 'wide', exact: true }).click();
    await page.getByRole('button', { name: 'Edit' }).click();
    const shown = await page.locator('[data-pin]').count();
    let synced = stateLoaded();
    await page.getByTestId('floor-plan').click({ position: { x: 30, y: 30 } });
    assert.equal(await page.locator('[data-pin]').count(), shown + 1);
    await synced;
    await page.waitForFunction((n) => document.querySelectorAll('[data-pin]').length === n, shown);

    const areaTabs = await tabs.getByRole('button').count();
    synced = stateLoaded();
    await tabs.getByRole('button', { name: 'Area', exact: true }).click();
    await tabs.getByRole('button', { name: 'Floor' }).nth(1).waitFor();
    await synced;
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="area-tabs"] button').length === n, areaTabs);
  } finally {
    await page.unroute('**/api/floor/areas/*');
  }
  const after = await api.get('/api/floor');
  assert.deepEqual(after.areas.map((a) => [a.id, a.pins.length]), before.areas.map((a) => [a.id, pinsOf(before.areas, a.id)]));
  await page.getByRole('button', { name: 'Live' }).click();
});

test('the page asked nothing of any address but its host, and threw nothing', () => {
  assert.deepEqual(outside, []);
  assert.deepEqual(pageErrors, []);
});
