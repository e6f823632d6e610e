import { afterEach, describe, expect, it } from 'vitest';
import { applyHostStatus } from '../lib/api';
import { fakeDesktopBridge, resetAll } from '../test/support';
import { useScreen } from '../test/screen';
import { pictureSource, ProductImage, productInitial } from './ProductImage';

const screen = useScreen();

// The next test's reset leaves the page out of the desktop window again.
afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
});

describe('product picture placeholder', () => {
  it.each([
    ['  atay ', 'A'],
    ['', '?'],
    ['   ', '?'],
    ['éclair', 'É'],
  ])('%j shows %s', (name, letter) => expect(productInitial(name)).toBe(letter));
});

describe('where a picture is fetched from', () => {
  const address = '/api/products/p%201/image/00112233445566ff';

  // In a browser the page and the host share the origin; the desktop
  // window's page is on its own origin, and the host's address comes from
  // its start-up status.
  it.each([
    ['a browser', false, address],
    ['the desktop window', true, `http://127.0.0.1:7471${address}`],
  ])('in %s a stored picture’s address is the host’s', (_, desktop, fetched) => {
    if (desktop) {
      fakeDesktopBridge();
      resetAll();
      applyHostStatus({ status: 'listening', port: 7471, local_url: 'http://127.0.0.1:7471/' });
    }
    expect(pictureSource(address)).toBe(fetched);
    screen.render(<ProductImage src={address} name="Atay" />);
    const img = screen.container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(fetched);
    expect(img.getAttribute('loading')).toBe('lazy');
  });

  it.each(['/product-images/atay.webp', 'data:image/webp;base64,AA', 'https://example.com/a.png'])(
    '%s is fetched as it is, in the desktop window too',
    (src) => {
      fakeDesktopBridge();
      resetAll();
      expect(pictureSource(src)).toBe(src);
    },
  );
});
