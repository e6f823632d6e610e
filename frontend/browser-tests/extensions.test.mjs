import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import {
  adminApi,
  completeOnboarding,
  goTo,
  hostProgramWithBundle,
  startFakeBotApi,
  startFakeGateway,
} from './backoffice-support.mjs';
import { ADMIN_PIN, hostContext, launchBrowser, startHost } from './harness.mjs';
import { signIn } from './shop.mjs';

let bot;
let gateway;
let program;
let host;
let browser;
let page;
let api;
const outside = [];
const pageErrors = [];

// A context of the page: the host and the fake gateway, nothing else.
async function pageContext() {
  const made = await hostContext(browser, host.origin);
  await made.context.route(`${gateway.base}/**`, (route) => route.continue());
  made.context.on('close', () => outside.push(...made.outside));
  return made.context;
}

before(async () => {
  bot = await startFakeBotApi();
  gateway = await startFakeGateway();
  process.env.VELMOR_TELEGRAM_BOT_TOKEN = '123456:test-token';
  process.env.VELMOR_TELEGRAM_BOT_USERNAME = 'VelmorTestBot';
  process.env.VELMOR_TELEGRAM_API_BASE = bot.base;
  program = await hostProgramWithBundle({ VELMOR_WHATSAPP_API_BASE: gateway.base });
  host = await startHost();
  browser = await launchBrowser();
  const context = await pageContext();
  await completeOnboarding(context, host.origin);
  api = await adminApi(context, host.origin, ADMIN_PIN);
  page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.goto(`${host.origin}/extensions/telegram`);
  await signIn(page, 'Admin', ADMIN_PIN);
});

after(async () => {
  await browser?.close();
  await host?.stop();
  host?.cleanup();
  program?.cleanup();
  await bot?.close();
  await gateway?.close();
});

const settingsPatch = () =>
  page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'PATCH' && r.ok());

test('Telegram: link with a code through the bot, one merged switch change, a test message, disconnect', async () => {
  await page.getByRole('button', { name: 'Connect Telegram' }).click();
  const link = page.getByRole('link', { name: 'Open @VelmorTestBot in Telegram' });
  await link.waitFor();
  const code = await page.locator('.font-mono').innerText();
  assert.match(code, /^[A-HJ-NP-Z2-9]{8}$/);
  assert.equal(await link.getAttribute('href'), `https://t.me/VelmorTestBot?start=${code}`);
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.deepEqual((await link.getAttribute('rel')).split(' ').sort(), ['noopener', 'noreferrer']);
  await page.locator('.font-mono').click();
  await page.getByLabel('Copied').waitFor();

  bot.queueUpdate({ update_id: 7, message: { text: `/start ${code}`, chat: { id: 4242 }, from: { first_name: 'alice' } } });
  await page.getByRole('status').getByText('Connected as alice').waitFor();

  let patched = settingsPatch();
  await page.getByRole('switch', { name: 'Telegram notifications' }).click();
  await patched;
  patched = settingsPatch();
  const clickedAt = Date.now();
  await page.getByRole('switch', { name: 'Order Ready' }).click();
  const response = await patched;
  assert.ok(Date.now() - clickedAt >= 1200);
  const { telegram } = response.request().postDataJSON().settings;
  assert.deepEqual(telegram.events, {
    orderCreated: true,
    orderReady: false,
    paymentReceived: true,
    orderCancelled: true,
    lowStock: true,
    dailyReport: true,
  });

  await page.getByRole('button', { name: 'Send Test' }).click();
  const message = await bot.waitForMessage((m) => m.text.startsWith('✅'));
  assert.equal(message.chat_id, '4242');
  assert.equal(message.text, '✅ <b>Velmor POS — Connected</b>\nBusiness: Cafe Atlas');
  await page.getByText('Test message sent').waitFor();

  await page.getByRole('button', { name: 'Disconnect' }).click();
  await page.getByText('Telegram disconnected').waitFor();
  await page.getByRole('button', { name: 'Connect Telegram' }).waitFor();
});

test('WhatsApp: the instance check, the exact test message, a refusal, and an ID that would leave the gateway', async () => {
  await goTo(page, '/extensions/whatsapp');
  await page.getByPlaceholder('1101234567').fill(' 1101234567 ');
  await page.getByPlaceholder('your-api-token').fill('tok-1');
  assert.equal(await page.getByPlaceholder('your-api-token').getAttribute('autocomplete'), 'off');
  await page.getByPlaceholder('212612345678').fill('+212 612 345 678');
  const saved = settingsPatch();
  await page.getByRole('switch', { name: 'Toggle WhatsApp notifications' }).click();
  assert.deepEqual((await saved).request().postDataJSON().settings.whatsapp, {
    enabled: true,
    instanceId: '1101234567',
    apiToken: 'tok-1',
    recipientPhone: '+212612345678',
    events: { orderCreated: true, paymentReceived: true, orderCancelled: true, dailyReport: true },
  });

  await page.getByRole('button', { name: 'Check' }).click();
  await page.getByText('WhatsApp instance is connected ✓').waitFor();
  gateway.answer('getStateInstance', 200, { stateInstance: 'notAuthorized' });
  await page.getByRole('button', { name: 'Check' }).click();
  await page.getByText('Instance state: notAuthorized — scan the QR code in your Green API dashboard').waitFor();

  await page.getByRole('button', { name: 'Send Test' }).click();
  await page.getByText('Test message sent ✓').waitFor();
  const sentTest = gateway.requests.findLast((r) => r.gatewayMethod === 'sendMessage');
  assert.equal(sentTest.path, '/waInstance1101234567/sendMessage/tok-1');
  assert.equal(
    sentTest.body,
    JSON.stringify({
      chatId: '212612345678@c.us',
      message: '✅ Velmor POS — Connected\nToday: 0 orders · 0.00 MAD\nBusiness: Cafe Atlas',
    }),
  );

  gateway.answer('sendMessage', 401);
  await page.getByRole('button', { name: 'Send Test' }).click();
  await page.getByText('Failed: HTTP 401').waitFor();
  gateway.answer('sendMessage', 200, { idMessage: 'm2' });

  const before = gateway.requests.length;
  await page.getByPlaceholder('1101234567').fill('1@evil.example');
  await page.getByRole('button', { name: 'Check' }).click();
  await page.getByText('Invalid instance ID').waitFor();
  await page.getByRole('button', { name: 'Send Test' }).click();
  await page.getByText('Failed: Invalid instance ID').waitFor();
  assert.equal(gateway.requests.length, before);

  // The bad ID's own change may still be on its way: wait for the one that restores the ID.
  const restored = page.waitForResponse(
    (r) =>
      r.url().endsWith('/api/settings') &&
      r.request().method() === 'PATCH' &&
      r.ok() &&
      r.request().postDataJSON()?.settings?.whatsapp?.instanceId === '1101234567',
  );
  await page.getByPlaceholder('1101234567').fill('1101234567');
  await restored;
});

test('at 23:05 the daily-report trigger sends one WhatsApp report', async () => {
  const context = await pageContext();
  const evening = new Date();
  evening.setHours(22, 50, 0, 0);
  await context.clock.install({ time: evening });
  const reports = [];
  const trigger = await context.newPage();
  trigger.on('pageerror', (error) => pageErrors.push(error));
  trigger.on('request', (request) => {
    if (request.url().endsWith('/api/telegram/daily-report')) reports.push(request);
  });
  try {
    await trigger.goto(`${host.origin}/settings`);
    await signIn(trigger, 'Admin', ADMIN_PIN);
    await context.clock.fastForward('15:00');
    const report = await gateway.waitFor((r) => r.gatewayMethod === 'sendMessage' && r.body.includes("Today's Report"));
    assert.match(JSON.parse(report.body).message, /^📊 Today's Report\n🧾 Orders: 0\n💰 Revenue: 0\.00 MAD\n📈 Average: 0\.00 MAD\n📅 /);
    assert.equal(reports.length, 1);

    await context.clock.fastForward('15:00');
    await trigger.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    assert.equal(gateway.requests.filter((r) => r.body.includes("Today's Report")).length, 1);
    assert.equal(reports.length, 1);
  } finally {
    await context.close();
  }
});

test("CSV: today's export holds a sale paid while the screen was open; the e-mail form survives a reload", async () => {
  await goTo(page, '/extensions/excel');
  await page.getByRole('button', { name: 'Export Today (.csv)' }).waitFor();
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  await api.post('/api/orders/record', {
    id: '=HYPERLINK("x")',
    datetime: `${today}T12:30:00`,
    user_id: 'u1',
    table_number: 3,
    items: [
      { product_id: 'p1', qty: 2 },
      { product_id: 'p3', qty: 1 },
    ],
    payment_method: 'cash',
  });

  const downloaded = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Export Today (.csv)' }).click();
  const download = await downloaded;
  assert.equal(download.suggestedFilename(), `pos-report-${today}.csv`);
  const products = Object.fromEntries((await api.get('/api/state')).products.map((p) => [p.id, p]));
  const [atay, croissa] = [products.p1, products.p3];
  const total = (2 * atay.price + croissa.price).toFixed(2);
  const order = `"'=HYPERLINK(""x"")",${today}T12:30:00,u1,3,cash,${total},0.00,${total}`;
  assert.equal(
    readFileSync(await download.path(), 'utf8'),
    [
      'Order ID,Date,User,Table,Payment,Subtotal,Tax,Total,Item,Qty,Unit Price,Line Total',
      `${order},${atay.name},2,${atay.price.toFixed(2)},${(2 * atay.price).toFixed(2)}`,
      `${order},${croissa.name},1,${croissa.price.toFixed(2)},${croissa.price.toFixed(2)}`,
    ].join('\r\n'),
  );
  await page.getByText('Excel file exported successfully').waitFor();

  await page.getByRole('switch').click();
  await page.getByPlaceholder('manager@example.com').fill('gerant@atlas.ma');
  const hour = page.getByRole('textbox', { name: 'Send after hour (0–23)' });
  await hour.fill('21');
  await page.reload();
  await signIn(page, 'Admin', ADMIN_PIN);
  assert.equal(await page.getByPlaceholder('manager@example.com').inputValue(), 'gerant@atlas.ma');
  assert.equal(await hour.inputValue(), '21');
});

test('no page error, and nothing asked of any address but the host and the gateway', async () => {
  await page.context().close();
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outside, []);
});
