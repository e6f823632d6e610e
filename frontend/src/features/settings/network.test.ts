import { describe, expect, it, vi } from 'vitest';
import { addressDetector, detectAddress, hostPort, tableCodeCount, tableUrls, type AddressSources } from './network';

const sources = (over: Partial<AddressSources> = {}): AddressSources => ({
  desktop: false,
  hostname: '127.0.0.1',
  localIpCommand: () => Promise.resolve('192.168.1.20'),
  localIpRequest: () => Promise.resolve(new Response(JSON.stringify({ ip: '192.168.1.9' }))),
  ...over,
});

describe('network addresses', () => {
  it.each([
    [80, 50],
    [null, 1],
    [0, 1],
    [-3, 1],
    [12, 12],
    [12.9, 12],
  ])('a typed count of %j gives %d codes', (typed, count) => {
    expect(tableCodeCount(typed)).toBe(count);
  });

  it('table codes carry the staff address, /t/ and the numbers', () => {
    expect(tableUrls('10.0.0.2', 7470, 10).at(-1)).toBe('http://10.0.0.2:7470/t/10');
    expect(tableUrls('10.0.0.2', 7470, 10)[0]).toBe('http://10.0.0.2:7470/t/1');
  });

  it.each([
    [false, null, '', 7470],
    [false, null, '8080', 8080],
    [true, 7471, '1420', 7471],
    [true, null, '1420', 7470],
  ])('desktop %s, status port %s, page port %j: %d', (desktop, statusPort, pagePort, port) => {
    expect(hostPort(desktop, statusPort, pagePort)).toBe(port);
  });

  it.each([
    ['a LAN host name is used as it is', sources({ hostname: '192.168.1.5' }), '192.168.1.5'],
    ['at 127.0.0.1 the host is asked', sources(), '192.168.1.9'],
    ['at localhost the host is asked', sources({ hostname: 'localhost' }), '192.168.1.9'],
    ['a refusal keeps the address', sources({ localIpRequest: () => Promise.resolve(new Response('', { status: 500 })) }), null],
    ['a reply that is not JSON clears it', sources({ localIpRequest: () => Promise.resolve(new Response('<html>')) }), ''],
    ['a failed request clears it', sources({ localIpRequest: () => Promise.reject(new TypeError('down')) }), ''],
    ['the desktop window asks its command', sources({ desktop: true }), '192.168.1.20'],
    ['a failed command clears it', sources({ desktop: true, localIpCommand: () => Promise.reject(new Error('x')) }), ''],
  ])('%s', async (_, given, address) => {
    expect(await detectAddress(given)).toBe(address);
  });

  it('no second request starts while one is running', async () => {
    let answer: (r: Response) => void = () => {};
    const localIpRequest = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    const found = vi.fn();
    const detect = addressDetector(sources({ localIpRequest }), found);
    detect();
    detect();
    expect(localIpRequest).toHaveBeenCalledTimes(1);
    answer(new Response(JSON.stringify({ ip: '10.1.1.1' })));
    await vi.waitFor(() => expect(found).toHaveBeenCalledWith('10.1.1.1'));
    detect();
    expect(localIpRequest).toHaveBeenCalledTimes(2);
  });
});
