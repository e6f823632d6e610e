// A café one year in, written straight into a stopped host's database with
// Debian's sqlite3: 306 products (the first 100 with ~45 KB photos as data
// URLs), 8 staff, one floor area of 30 tables and about 40,000 paid orders
// spread over the last 365 days, plus `busyDay` more paid today. Values come
// from a seeded generator, so a shop is the same at every run for one `now`.
//
//   writeYearShop(database, { now: new Date(), orders: 40000, busyDay: 562 })
//
// The host must not run while this writes: it keeps its replies until its own
// next write.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CATEGORIES = ['Cafés', 'Thés', 'Jus', 'Viennoiseries', 'Petit-déjeuner', 'Sandwichs', 'Plats', 'Desserts'];
const MODIFIERS = ['Grand', 'Sans sucre', 'Lait d\'avoine', 'Extra chantilly', 'À emporter'];
const PAYMENTS = [
  ['cash', 0.6],
  ['card', 0.35],
  ['bank_transfer', 0.05],
];

// xorshift32: small, fast and the same everywhere.
function generator(seed) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
  return { next, int: (n) => Math.floor(next() * n) };
}

const sqlText = (text) => `'${String(text).replaceAll("'", "''")}'`;
const sqlOrNull = (value) => (value === null || value === undefined ? 'NULL' : typeof value === 'number' ? String(value) : sqlText(value));

// The host's own time form: UTC with "+00:00" and milliseconds.
export function storedTime(date) {
  return date.toISOString().replace('Z', '+00:00');
}

function pictureDataUrl(random, bytes) {
  const raw = Buffer.alloc(bytes);
  for (let i = 0; i < bytes; i += 1) raw[i] = random.int(256);
  return `data:image/jpeg;base64,${raw.toString('base64')}`;
}

export function yearShopProducts({ products = 306, pictures = 100, pictureBytes = 33750, seed = 7 } = {}) {
  const random = generator(seed);
  const list = [];
  for (let i = 1; i <= products; i += 1) {
    const category = CATEGORIES[i % CATEGORIES.length];
    list.push({
      id: `yp-${String(i).padStart(4, '0')}`,
      name: `${category} ${i}`,
      price: 6 + random.int(60) / 2,
      category,
      image: i <= pictures ? pictureDataUrl(random, pictureBytes) : '',
    });
  }
  return list;
}

// One paid order: its lines, amounts, payment, table and cashier.
function makeOrder(random, products, id, created, paid) {
  const lines = [];
  const count = 1 + random.int(5);
  for (let l = 0; l < count; l += 1) {
    const product = products[random.int(products.length)];
    const line = { name: product.name, qty: 1 + random.int(3), price: product.price };
    // Some lines carry choices, priced into the line's unit price.
    if (random.next() < 0.4) {
      line.modifiers = [{ choice: MODIFIERS[random.int(MODIFIERS.length)], price: 2 }];
      line.price += 2;
    }
    line.product_id = product.id;
    lines.push(line);
  }
  const subtotal = lines.reduce((sum, line) => sum + line.qty * line.price, 0);
  const tax = Math.round(subtotal * 10) / 100;
  const pick = random.next();
  let method = PAYMENTS[0][0];
  let edge = 0;
  for (const [name, share] of PAYMENTS) {
    edge += share;
    if (pick < edge) {
      method = name;
      break;
    }
  }
  const place = random.next();
  const table = place < 0.4 ? null : place < 0.6 ? 0 : 1 + random.int(30);
  return {
    id,
    datetime: storedTime(created),
    user_id: `u${1 + random.int(8)}`,
    table_number: table,
    items_json: JSON.stringify(lines),
    subtotal,
    tax,
    total: subtotal + tax,
    payment_method: method,
    paid_at: storedTime(paid),
  };
}

// The SQL that fills the shop, for a database whose schema the host made.
export function yearShopSql({ now = new Date(), orders = 40000, days = 365, busyDay = 0, seed = 1, ...catalogue } = {}) {
  const random = generator(seed);
  const products = yearShopProducts(catalogue);
  const out = ['BEGIN;'];
  for (const p of products) {
    out.push(
      `INSERT OR REPLACE INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at, selection_count) VALUES (${sqlText(p.id)}, ${sqlText(p.name)}, ${p.price}, ${sqlText(p.category)}, ${sqlText(p.image)}, 0, 0, 0, 0);`,
    );
  }
  for (let u = 3; u <= 8; u += 1) {
    out.push(`INSERT OR IGNORE INTO users (id, name, pin, role) VALUES ('u${u}', 'Serveur ${u}', '${String(1000 + u * 111).slice(0, 4)}', 'cashier');`);
  }
  out.push("INSERT OR REPLACE INTO floor_areas (id, name, image_id) VALUES ('area-year', 'Salle', NULL);");
  for (let t = 1; t <= 30; t += 1) {
    out.push(
      `INSERT OR REPLACE INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, zone, notes, smoking, vip, wheelchair, reserved) VALUES ('pin-${t}', 'area-year', ${t}, ${(0.1 + (t % 6) * 0.15).toFixed(2)}, ${(0.1 + Math.floor((t - 1) / 6) * 0.18).toFixed(2)}, 4, '', '', 0, 0, 0, 0);`,
    );
  }
  const insert = (o) =>
    out.push(
      `INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at) VALUES (${sqlText(o.id)}, ${sqlText(o.datetime)}, ${sqlOrNull(o.user_id)}, ${sqlOrNull(o.table_number)}, ${sqlText(o.items_json)}, ${o.subtotal}, ${o.tax}, ${o.total}, ${sqlText(o.payment_method)}, ${sqlText(o.paid_at)});`,
    );
  const end = now.getTime();
  const span = days * 86400000;
  for (let i = 0; i < orders; i += 1) {
    // Spread over the year before today's local midnight, so `busyDay` alone fills today.
    const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
    const created = new Date(midnight - span + Math.floor(random.next() * span));
    const paid = new Date(Math.min(created.getTime() + 60000 * (5 + random.int(40)), midnight - 1));
    insert(makeOrder(random, products, `yo-${String(i + 1).padStart(6, '0')}`, created, paid));
  }
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  for (let i = 0; i < busyDay; i += 1) {
    const created = new Date(midnight + Math.floor(random.next() * Math.max(1, end - midnight)));
    insert(makeOrder(random, products, `yd-${String(i + 1).padStart(6, '0')}`, created, created));
  }
  out.push("UPDATE app_meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'revision';");
  out.push('COMMIT;');
  return out.join('\n');
}

export function writeYearShop(database, options = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'brasvel-year-shop-'));
  try {
    const file = join(folder, 'shop.sql');
    writeFileSync(file, yearShopSql(options));
    execFileSync('sqlite3', ['-cmd', '.timeout 5000', database, `.read ${file}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// One number from the database, for the sums a test compares with.
export function sqlNumber(database, query) {
  const text = execFileSync('sqlite3', ['-cmd', '.timeout 5000', database, query]).toString().trim();
  return Number(text);
}
