// The open dialogs, bottom to top. Only the top one is live: while any is
// open, every other element of the document's body is inert (no focus, no
// keys, no pointer), Tab and Shift+Tab go round the top dialog's controls,
// and Escape asks it to close.

export interface ModalLayer {
  // The layer's own element, a child of the body.
  node: HTMLElement;
  // The part that holds the controls, focused when nothing inside is.
  panel: HTMLElement;
  close: () => void;
  // Where focus was before the layer opened; it goes back there when the layer closes.
  opener: Element | null;
}

const layers: ModalLayer[] = [];
// The elements made inert here, so that only those are given back.
const madeInert = new Set<Element>();

const tabbableSelector = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]',
  '[contenteditable="true"]',
].join(',');

// The controls Tab reaches inside `root`, in document order: shown, and not taken out of the order.
function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(tabbableSelector)].filter(
    (el) => el.tabIndex >= 0 && el.getClientRects().length > 0,
  );
}

function applyInert(): void {
  for (const el of madeInert) el.removeAttribute('inert');
  madeInert.clear();
  const top = layers.at(-1);
  if (!top) return;
  for (const el of document.body.children) {
    if (el === top.node || el.hasAttribute('inert')) continue;
    el.setAttribute('inert', '');
    madeInert.add(el);
  }
}

function onKeyDown(event: KeyboardEvent): void {
  const top = layers.at(-1);
  if (!top || event.defaultPrevented || event.isComposing) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    top.close();
  } else if (event.key === 'Tab' || event.code === 'Tab') {
    // WebKitGTK names the key of Shift+Tab "Unidentified"; its code is still Tab.
    const controls = tabbables(top.panel);
    const active = document.activeElement;
    const first = controls[0];
    const last = controls.at(-1);
    let next: HTMLElement | undefined;
    if (!first || !last) next = top.panel;
    else if (!(active instanceof HTMLElement) || !top.node.contains(active)) next = event.shiftKey ? last : first;
    else if (event.shiftKey && (active === first || active === top.panel)) next = last;
    else if (!event.shiftKey && active === last) next = first;
    if (next) {
      event.preventDefault();
      next.focus();
    }
  }
}

// Puts `layer` on top, focusing its panel unless focus is already inside it.
export function openLayer(layer: ModalLayer): void {
  if (layers.length === 0) document.addEventListener('keydown', onKeyDown);
  layers.push(layer);
  applyInert();
  if (!layer.node.contains(document.activeElement)) layer.panel.focus({ preventScroll: true });
}

// Takes `layer` away; the page, or the dialog now on top, is live again, and
// focus goes back to the layer's opener when the layer was the top one.
export function closeLayer(layer: ModalLayer): void {
  const at = layers.indexOf(layer);
  if (at < 0) return;
  const wasTop = at === layers.length - 1;
  layers.splice(at, 1);
  applyInert();
  if (layers.length === 0) document.removeEventListener('keydown', onKeyDown);
  if (wasTop && layer.opener instanceof HTMLElement && layer.opener.isConnected) layer.opener.focus({ preventScroll: true });
}
