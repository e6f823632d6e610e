import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyHostStatus } from '../../../lib/api';
import type { Product } from '../../../state/defaults';
import { patchState } from '../../../state/store';
import { fakeDesktopBridge, fakeShopHost, resetAll, settle } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import { productsTexts } from '../texts';
import { ProductEditor } from './ProductEditor';

// jsdom draws no pictures: a chosen file becomes a fixed data URL.
vi.mock('../picture', async (load) => ({
  ...(await load<typeof import('../picture')>()),
  shrinkPicture: async () => 'data:image/webp;base64,TkVX',
}));

const screen = useScreen();

// The next test's reset leaves the page out of the desktop window again.
afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
});

const address = '/api/products/tea/image/00112233445566ff';
const tea: Product = { id: 'tea', name: 'Tea', price: 8, category: 'Drinks', image: address, trackStock: false, stockQty: 0, lowStockAt: 0 };

function open(product: Product) {
  patchState({ products: [product] });
  const host = fakeShopHost({});
  screen.render(<ProductEditor product={product} texts={productsTexts.byLanguage.English} onClose={() => {}} onMessage={() => {}} />);
  return host;
}

// The editor is a dialog, drawn over the page.
const save = () =>
  act(async () => {
    [...document.body.querySelectorAll('button')].find((b) => b.textContent === 'Save changes')!.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

const sentImage = (host: ReturnType<typeof fakeShopHost>) =>
  (host.calls.find((c) => c.path.endsWith('/api/products/full'))?.body as { product: { image: string } }).product.image;

describe('the product editor and a stored picture', () => {
  it('shows the picture from the host and sends its address back when it was not changed', async () => {
    fakeDesktopBridge();
    resetAll();
    applyHostStatus({ status: 'listening', local_url: 'http://127.0.0.1:7471' });
    const host = open(tea);
    expect(document.body.querySelector('[data-testid="picture"] img')!.getAttribute('src')).toBe(`http://127.0.0.1:7471${address}`);
    await save();
    expect(sentImage(host)).toBe(address);
  });

  it('a new picture goes as the picture itself', async () => {
    const host = open(tea);
    const input = document.body.querySelector<HTMLInputElement>('input[type="file"]')!;
    await act(async () => {
      Object.defineProperty(input, 'files', { value: [new File(['x'], 'new.png', { type: 'image/png' })], configurable: true });
      input.dispatchEvent(new Event('change', { bubbles: true }));
      await settle();
    });
    await save();
    expect(sentImage(host)).toBe('data:image/webp;base64,TkVX');
  });
});
