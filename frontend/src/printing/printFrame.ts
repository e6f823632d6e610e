// Browser printing: a receipt or a text laid out as a small page of the paper's
// width in a hidden frame, then the frame's print dialog. Loaded on the first
// print outside the desktop window.
//
// The page is built from elements and text nodes only: names, addresses and
// notes come from settings and products, and the frame shares this page's origin.
import barcodeFont from '@fontsource/libre-barcode-39/files/libre-barcode-39-latin-400-normal.woff2?url';
import type { ReceiptPayload } from './receipt';

const EMPTY_PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body></body></html>';
const UNAVAILABLE = 'Print frame document unavailable';
const REMOVE_AFTER_MS = 1500;

const PX_PER_MM = 96 / 25.4;
// The barcode font draws every character, start and stop included, 0.48 em wide.
const BARCODE_ADVANCE_EM = 0.48;
const BARCODE_MAX_PX = 52;
// A text page's characters are 0.6 em wide, as Courier New's are: another
// monospace font is adjusted to that width.
const TEXT_ADVANCE_EM = 0.6;

interface PageSize {
  widthMm: number;
  basePx: number;
  // Inner margins: top, sides, bottom.
  marginsMm: [number, number, number];
  // Characters a line of a text page holds, as the receipt printer's.
  columns: number;
}

export function pageSize(paperWidthMm: number): PageSize {
  return paperWidthMm === 58
    ? { widthMm: 58, basePx: 11, marginsMm: [8, 4, 12], columns: 32 }
    : { widthMm: 80, basePx: 13, marginsMm: [10, 5, 14], columns: 48 };
}

// The largest font size, to a tenth of a pixel below, at which `count`
// characters `advanceEm` wide fit between the page's side margins.
function fittingFontPx({ widthMm, marginsMm: [, side] }: PageSize, count: number, advanceEm: number): number {
  const printablePx = (widthMm - 2 * side) * PX_PER_MM;
  return Math.floor((printablePx / (count * advanceEm)) * 10) / 10;
}

// The barcode's size: its value with the start and stop characters on one line
// within the side margins, and no larger than 52 px.
function barcodeFontPx(size: PageSize, value: string): number {
  return Math.min(BARCODE_MAX_PX, fittingFontPx(size, value.length + 2, BARCODE_ADVANCE_EM));
}

function pageStyle({ widthMm, marginsMm: [top, side, bottom] }: PageSize, fontPx: number): string {
  return `@page { size: ${widthMm}mm auto; margin: 0; }
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; }
body { width: ${widthMm}mm; padding: ${top}mm ${side}mm ${bottom}mm; background: #fff; color: #000;
  font-family: 'Courier New', monospace; font-size: ${fontPx}px; line-height: 1.45; }
`;
}

function receiptStyle(size: PageSize): string {
  const base = size.basePx;
  const fontUrl = new URL(barcodeFont, document.baseURI).href;
  return `${pageStyle(size, base)}@font-face { font-family: 'Libre Barcode 39'; font-style: normal; font-weight: 400;
  src: url("${fontUrl}") format('woff2'); }
.center { text-align: center; }
.serif { font-family: Georgia, 'Times New Roman', serif; }
.divider { border-top: 1px dashed #aaa; margin: 5px 0; }
.row { display: flex; justify-content: space-between; gap: 6px; margin: 2px 0; }
.row-left { flex: 1 1 auto; min-width: 0; overflow-wrap: anywhere; word-break: break-all; }
.row-right { white-space: nowrap; text-align: right; }
.small { font-size: 0.88em; color: #555; }
.title { font-size: ${base + 7}px; letter-spacing: 4px; font-weight: bold; text-align: center; }
.business { font-size: ${base + 4}px; margin: 6px auto 0; max-width: ${size.widthMm}mm; }
.table { font-size: ${base + 1}px; font-weight: 600; }
.total { font-size: ${base + 5}px; font-weight: bold; }
.modifiers { padding-left: 8px; }
.barcode { text-align: center; font-family: 'Libre Barcode 39', monospace; line-height: 1; margin-top: 10px; white-space: nowrap; }
`;
}

// A line of as many characters as the page has columns fills the printable width.
function textStyle(size: PageSize): string {
  return `${pageStyle(size, fittingFontPx(size, size.columns, TEXT_ADVANCE_EM))}pre { margin: 0; font: inherit;
  font-size-adjust: ch-width ${TEXT_ADVANCE_EM}; white-space: pre-wrap; overflow-wrap: anywhere; }
`;
}

// An empty body and a head holding the one style element.
function preparePage(doc: Document, css: string): HTMLElement {
  const root = doc.documentElement ?? doc.appendChild(doc.createElement('html'));
  let head = doc.head;
  if (!head) head = root.insertBefore(doc.createElement('head'), root.firstChild);
  let body = doc.body;
  if (!body) body = root.appendChild(doc.createElement('body'));
  body.replaceChildren();
  const style = doc.createElement('style');
  style.textContent = css;
  head.appendChild(style);
  return body;
}

function element(doc: Document, className: string, text: string): HTMLDivElement {
  const div = doc.createElement('div');
  div.className = className;
  div.textContent = text;
  return div;
}

function row(doc: Document, left: string, right: string, extraClass = ''): HTMLDivElement {
  const div = doc.createElement('div');
  div.className = extraClass ? `row ${extraClass}` : 'row';
  div.append(element(doc, 'row-left', left), element(doc, 'row-right', right));
  return div;
}

export function fillReceiptPage(doc: Document, payload: ReceiptPayload, paperWidthMm: number): void {
  const size = pageSize(paperWidthMm);
  const body = preparePage(doc, receiptStyle(size));
  const money = (amount: number) => `${amount.toFixed(2)} ${payload.currency}`;
  const divider = () => element(doc, 'divider', '');
  const add = (...nodes: Node[]) => body.append(...nodes);

  add(element(doc, 'title', 'RECEIPT'));
  add(element(doc, 'serif center business', payload.business_name));
  if (payload.table_number) add(element(doc, 'serif center table', `Table ${payload.table_number}`));
  if (payload.address) add(element(doc, 'small center', payload.address));
  if (payload.phone) add(element(doc, 'small center', `Tel: ${payload.phone}`));
  add(divider(), element(doc, 'small', payload.datetime), divider());

  for (const line of payload.items) {
    add(row(doc, line.qty > 1 ? `${line.name} ×${line.qty}` : line.name, money(line.price * line.qty)));
    if (line.modifiers) add(element(doc, 'small modifiers', line.modifiers));
  }

  add(divider());
  if (payload.tax_percent > 0) {
    add(row(doc, 'Subtotal', money(payload.subtotal)));
    add(row(doc, `Tax (${payload.tax_percent}%)`, money(payload.tax)));
  }
  add(row(doc, 'Total', money(payload.total), 'total'));

  const bank = payload.bank_transfer_details;
  if (bank) {
    add(divider());
    add(element(doc, 'small', 'Paiement par virement:'));
    add(element(doc, 'small', `Banque: ${bank.bank_name || '-'}`));
    add(element(doc, 'small', `Titulaire: ${bank.account_holder || '-'}`));
    add(element(doc, 'small', `RIB: ${bank.rib || '-'}`));
    if (bank.payment_note) add(element(doc, 'small', `Note: ${bank.payment_note}`));
    if (bank.show_qr) add(element(doc, 'small', 'QR: activé'));
  }
  if (payload.footer) add(divider(), element(doc, 'small center', payload.footer));
  if (payload.barcode_value) {
    const barcode = element(doc, 'barcode', `*${payload.barcode_value}*`);
    barcode.style.fontSize = `${barcodeFontPx(size, payload.barcode_value)}px`;
    add(barcode);
  }
}

export function fillTextPage(doc: Document, text: string, paperWidthMm: number): void {
  const body = preparePage(doc, textStyle(pageSize(paperWidthMm)));
  const pre = doc.createElement('pre');
  pre.textContent = text;
  // A final line break ends the last line without starting another: the
  // empty line the text ends with gets its own break.
  if (/[\r\n]$/.test(text)) pre.append(doc.createElement('br'));
  body.append(pre);
}

function frameLoaded(frame: HTMLIFrameElement, doc: Document): Promise<void> {
  if (doc.readyState === 'complete') return Promise.resolve();
  return new Promise((resolve) => frame.addEventListener('load', () => resolve(), { once: true }));
}

async function printInFrame(fill: (doc: Document) => void | Promise<void>): Promise<void> {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, {
    position: 'fixed',
    top: '0',
    left: '0',
    width: '1px',
    height: '1px',
    border: '0',
    visibility: 'hidden',
  });
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    throw new Error(UNAVAILABLE);
  }
  // The one document ever written: fixed, empty, holding no value.
  doc.open();
  doc.write(EMPTY_PAGE);
  doc.close();
  try {
    await frameLoaded(frame, doc);
    const page = frame.contentDocument;
    const win = frame.contentWindow;
    if (!page || !win) throw new Error(UNAVAILABLE);
    await fill(page);
    win.focus();
    win.print();
  } catch (error) {
    frame.remove();
    throw error;
  }
  await new Promise((resolve) => setTimeout(resolve, REMOVE_AFTER_MS));
  frame.remove();
}

// The barcode shows only in its own font: printing waits (briefly) for it.
async function barcodeFontReady(doc: Document): Promise<void> {
  const fonts = (doc as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts) return;
  const timeout = new Promise((resolve) => setTimeout(resolve, 1000));
  await Promise.race([fonts.load('52px "Libre Barcode 39"', '*').catch(() => undefined), timeout]);
}

export function printReceiptInBrowser(payload: ReceiptPayload, paperWidthMm: number): Promise<void> {
  return printInFrame(async (doc) => {
    fillReceiptPage(doc, payload, paperWidthMm);
    if (payload.barcode_value) await barcodeFontReady(doc);
  });
}

export function printTextInBrowser(text: string, paperWidthMm: number): Promise<void> {
  return printInFrame((doc) => fillTextPage(doc, text, paperWidthMm));
}
