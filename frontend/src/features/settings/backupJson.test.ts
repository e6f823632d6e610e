import { describe, expect, it } from 'vitest';
import { JsonPass, runBackupJob, type BackupJob } from './backupJson';

const bytes = (text: string | number[]) => (typeof text === 'string' ? new TextEncoder().encode(text) : new Uint8Array(text));

// One pass over `input`, given `piece` bytes at a time.
function pass(input: Uint8Array, indent: boolean, piece = input.length || 1) {
  const scan = new JsonPass(indent);
  let ok = true;
  for (let at = 0; at < input.length && ok; at += piece) ok = scan.push(input.subarray(at, at + piece));
  return { ok: ok && scan.end(), scan };
}

const written = async (scan: JsonPass) => new TextDecoder().decode(await scan.output().arrayBuffer());

const escapes = '"a \\"quoted\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e9\\uD83D\\uDE00"';
// Texts that are JSON, as JSON.parse reads them.
const json = [
  '{}',
  '[]',
  ' \t\r\n{ } \n',
  '0',
  '-0',
  '12',
  '-7.25',
  '1e5',
  '2E-3',
  '4.5e+10',
  'true',
  'false',
  'null',
  '""',
  escapes,
  '"é ☕ 😀"',
  '[1,[2,[3,[]]],{}]',
  '{"version":2,"orders":[{"id":"po1","total":12.5,"lines":[{"name":"Atay","qty":2}]},{"id":"po2","lines":[]}],"settings":{}}',
  '  [ 1 , "a" , { "b" : null } ]  ',
];

// Texts that are not, with what JSON.parse says of them.
const notJson = [
  '',
  '   ',
  '{',
  '}',
  '[1,]',
  '[,1]',
  '{"a":1,}',
  '{"a" 1}',
  '{"a":}',
  '{1:2}',
  "{'a':1}",
  '[1 2]',
  '{}{}',
  '[]]',
  '01',
  '1.',
  '.5',
  '-',
  '+1',
  '1e',
  '1e+',
  '0x10',
  'NaN',
  'tru',
  'truex',
  'nul',
  'True',
  '"open',
  '"\\x"',
  '"\\u12g4"',
  '"a\u0001b"',
  '"tab\there"',
  '[1]x',
];

describe('whether a text is one JSON value', () => {
  it.each(json)('%j is JSON, whole or a byte at a time', (text) => {
    expect(() => JSON.parse(text)).not.toThrow();
    expect(pass(bytes(text), false).ok).toBe(true);
    expect(pass(bytes(text), false, 1).ok).toBe(true);
  });

  it.each(notJson)('%j is not, whole or a byte at a time', (text) => {
    expect(() => JSON.parse(text)).toThrow();
    expect(pass(bytes(text), false).ok).toBe(false);
    expect(pass(bytes(text), false, 1).ok).toBe(false);
  });

  // Bytes that are no UTF-8 text: a stray continuation, a lead cut short, an
  // overlong form, a surrogate, past U+10FFFF; and any byte above 0x7f
  // outside a string.
  it.each([
    [[0x22, 0x80, 0x22]],
    [[0x22, 0xc3, 0x22]],
    [[0x22, 0xc0, 0xaf, 0x22]],
    [[0x22, 0xe0, 0x80, 0x80, 0x22]],
    [[0x22, 0xed, 0xa0, 0x80, 0x22]],
    [[0x22, 0xf4, 0x90, 0x80, 0x80, 0x22]],
    [[0x22, 0xff, 0x22]],
    [[0x5b, 0xc3, 0xa9, 0x5d]],
  ])('%j is not JSON text', (input) => {
    expect(pass(bytes(input), false).ok).toBe(false);
  });
});

describe('the export written again', () => {
  it.each(json)('%j is laid out as JSON.stringify with an indent of 2', async (text) => {
    const expected = JSON.stringify(JSON.parse(text), null, 2);
    // Numbers and escapes stay as written, which JSON.stringify writes otherwise in these.
    const same = !['-0', '1e5', '2E-3', '4.5e+10', escapes].includes(text);
    for (const piece of [bytes(text).length || 1, 1, 3]) {
      const { ok, scan } = pass(bytes(text), true, piece);
      expect(ok).toBe(true);
      const out = await written(scan);
      expect(JSON.parse(out)).toEqual(JSON.parse(text));
      if (same) expect(out).toBe(expected);
    }
  });

  it("keeps the host's numbers and escapes exactly as it wrote them", async () => {
    const { scan } = pass(bytes('{"price":12.50,"big":12345678901234567890,"name":"caf\\u00e9"}'), true);
    expect(await written(scan)).toBe('{\n  "price": 12.50,\n  "big": 12345678901234567890,\n  "name": "caf\\u00e9"\n}');
  });
});

describe('a job over a whole file', () => {
  // A shop's year: thousands of orders, several megabytes, so several chunks.
  const orders = Array.from({ length: 30000 }, (_, i) => ({
    id: `po${i}`,
    datetime: '2026-01-05T10:00:00Z',
    items_json: JSON.stringify([{ name: 'Atay ☕', qty: 2, price: 8 }]),
    total: 16.5,
    paid_at: null,
  }));
  const document = { version: 2, settings: { businessName: 'Café' }, orders, floor_areas: [] };
  const compact = JSON.stringify(document);

  it('writes a big export again indented by 2, with its progress', async () => {
    const seen: number[] = [];
    const result = await runBackupJob({ kind: 'indent', input: new Blob([compact]) }, (done, total) => {
      expect(total).toBe(bytes(compact).length);
      seen.push(done);
    });
    expect(compact.length).toBeGreaterThan(3 << 20);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(await result.output.text()).toBe(JSON.stringify(document, null, 2));
    expect(seen.length).toBeGreaterThan(3);
    expect(seen.at(-1)).toBe(bytes(compact).length);
  });

  it.each<[string, BackupJob, string | null]>([
    ['a file', { kind: 'check', input: new Blob(['{"version":2}']) }, '{"version":2}'],
    ['a file with a byte-order mark', { kind: 'check', input: new Blob([bytes([0xef, 0xbb, 0xbf]), '{"version":2}']) }, '{"version":2}'],
    ['a file put together from pieces cut inside a character', { kind: 'check', input: new Blob([bytes('{"name":"Café"}').slice(0, 13), bytes('{"name":"Café"}').slice(13)]) }, '{"name":"Café"}'],
    ['a file that is not JSON', { kind: 'check', input: new Blob(['{"version":2']) }, null],
    ['an export that is not JSON', { kind: 'indent', input: new Blob(['<html>']) }, null],
  ])('%s gives the bytes to send, or nothing', async (_, job, sent) => {
    const result = await runBackupJob(job, () => {});
    expect(result.ok ? await result.output.text() : null).toBe(sent);
  });
});
