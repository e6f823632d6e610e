import { describe, expect, it, vi } from 'vitest';
import { setToken } from '../lib/token';
import type { SettingsDocument } from '../state/defaults';
import { getState } from '../state/store';
import { fakeHost, FakeSocket, useFakeShop, type Call, type Reply } from '../test/support';
import { connectLiveUpdates } from './live';
import { syncFullState, syncPublic } from './loads';
import { updateSettings } from './settingsPatch';

useFakeShop();

type TextKey = 'businessName' | 'receiptFooter';

// A host that stores what a PATCH carries once it answers it. A load's reply
// is read as its request arrives; while `holding` says so, a reply waits for
// `release` (a PATCH in flight, a load on its way back).
function shopHost(settings: Partial<SettingsDocument>) {
  const stored: Record<string, unknown> = { language: 'English', ...settings };
  const waiting: Array<{ call: Call; answer: () => void }> = [];
  const host = {
    stored,
    // Every PATCH answered 400, nothing stored.
    refuse: false,
    holding: (_call: Call): boolean => false,
    // Answers the held requests `which` picks (all by default).
    release: (which: (call: Call) => boolean = () => true) => {
      for (const held of waiting.filter((w) => which(w.call))) {
        waiting.splice(waiting.indexOf(held), 1);
        held.answer();
      }
    },
  };
  const reply = (call: Call): (() => Reply) => {
    if (call.method === 'PATCH') {
      return () => {
        if (host.refuse) return { status: 400, json: { error: 'Not stored' } };
        Object.assign(stored, (call.body as { settings: object }).settings);
        return { json: { success: true } };
      };
    }
    const copy = { ...stored };
    switch (call.path) {
      case '/api/state?images=url':
        return () => ({ json: { settings: copy, users: [{ id: 'u1', name: 'Admin', role: 'admin' }] } });
      case '/api/bootstrap':
        return () => ({ json: { settings: copy, business_name: copy.businessName, users: [] } });
      default:
        return () => ({ json: {} });
    }
  };
  const h = fakeHost((call) => {
    const answer = reply(call);
    if (!host.holding(call)) return answer();
    return new Promise<Reply>((resolve) => waiting.push({ call, answer: () => resolve(answer()) }));
  });
  return Object.assign(host, {
    calls: h.calls,
    paths: h.paths,
    patches: () => h.calls.filter((c) => c.method === 'PATCH').map((c) => c.body),
  });
}

// Keys pressed at the end of the field, 250 ms apart, as the input reports
// them: the text it shows (the store's) with the key after it. Before each
// key the field shows what was typed so far.
async function type(key: TextKey, text: string) {
  const start = getState().settings[key];
  for (let i = 0; i < text.length; i += 1) {
    expect(getState().settings[key]).toBe(start + text.slice(0, i));
    updateSettings({ [key]: `${getState().settings[key]}${text[i]}` });
    await vi.advanceTimersByTimeAsync(250);
  }
}

describe('a field typed while another device sells', () => {
  it.each([
    ['businessName', 'Cafe Starts', 'Le Jardin de Fes'],
    ['receiptFooter', 'Merci', 'Merci et a bientot'],
  ] as const)('%s: each sale reloads everything, and the typed text is what shows and what is sent', async (key, before, typed) => {
    setToken('tok');
    const h = shopHost({ [key]: before });
    connectLiveUpdates();
    FakeSocket.all[0].open();
    await vi.advanceTimersByTimeAsync(200);
    expect(getState().settings[key]).toBe(before);

    // A sale every 0.7 s: its message names the products, so a full load follows.
    const sale = () => FakeSocket.all[0].receive({ type: 'state_changed', domains: ['products', 'active_orders'] });
    const sales = setInterval(sale, 700);
    updateSettings({ [key]: '' });
    await type(key, typed);
    expect(getState().settings[key]).toBe(typed);

    // The PATCH leaves and waits for its answer while sales go on.
    h.holding = (c) => c.method === 'PATCH';
    await vi.advanceTimersByTimeAsync(1500);
    expect(h.patches()).toEqual([{ settings: { [key]: typed } }]);
    expect(getState().settings[key]).toBe(typed);
    h.holding = () => false;
    h.release();
    await vi.advanceTimersByTimeAsync(1500);
    clearInterval(sales);

    expect(h.calls.filter((c) => c.path === '/api/state?images=url').length).toBeGreaterThan(7);
    expect(h.patches()).toEqual([{ settings: { [key]: typed } }]);
    expect(h.stored[key]).toBe(typed);
    expect(getState().settings[key]).toBe(typed);
  });
});

describe('a load that lands while a change is on its way keeps the change', () => {
  const load = (signedIn: boolean) => (signedIn ? syncFullState() : syncPublic());

  it.each([true, false])('waiting to be sent (signed in: %s)', async (signedIn) => {
    if (signedIn) setToken('tok');
    const h = shopHost({ businessName: 'Cafe Starts', currency: 'MAD' });
    updateSettings({ businessName: 'Le Ja' });
    h.stored.currency = 'EUR';
    await load(signedIn);
    expect(getState().settings).toMatchObject({ businessName: 'Le Ja', currency: 'EUR' });
    await type('businessName', 'rdin');
    await vi.advanceTimersByTimeAsync(1200);
    expect(h.patches()).toEqual([{ settings: { businessName: 'Le Jardin' } }]);
  });

  it('sent, its answer not yet there; and a load that left before the answer and lands after it', async () => {
    setToken('tok');
    const h = shopHost({ businessName: 'Cafe Starts' });
    updateSettings({ businessName: 'Le Jardin' });
    h.holding = (c) => c.method === 'PATCH';
    await vi.advanceTimersByTimeAsync(1200);
    await syncFullState();
    expect(getState().settings.businessName).toBe('Le Jardin');

    // This load reads the host before the PATCH is stored; its reply comes after the answer.
    h.holding = () => true;
    const early = syncFullState();
    await vi.advanceTimersByTimeAsync(0);
    h.release();
    await early;
    expect(getState().settings.businessName).toBe('Le Jardin');
    expect(h.patches()).toEqual([{ settings: { businessName: 'Le Jardin' } }]);
  });

  it('once the answer came, a load takes the host value again', async () => {
    setToken('tok');
    const h = shopHost({ businessName: 'Cafe Starts' });
    updateSettings({ businessName: 'Le Jardin' });
    await vi.advanceTimersByTimeAsync(1200);
    h.stored.businessName = 'Chez Ali';
    await syncFullState();
    expect(getState().settings.businessName).toBe('Chez Ali');
  });

  it('a refused change gives way to the host value, in a load that left before the refusal too', async () => {
    setToken('tok');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const h = shopHost({ businessName: 'Cafe Starts' });
    h.refuse = true;
    updateSettings({ businessName: 'Le Jardin' });
    h.holding = () => true;
    await vi.advanceTimersByTimeAsync(1200);
    const early = syncFullState();
    await vi.advanceTimersByTimeAsync(0);
    h.release((c) => c.method === 'PATCH');
    await vi.advanceTimersByTimeAsync(0);
    // The early load lands before the one that puts the host value back.
    const [, earlyLoad, putBack] = h.calls;
    expect(putBack.path).toBe('/api/state?images=url');
    h.release((c) => c === earlyLoad);
    await early;
    expect(getState().settings.businessName).toBe('Cafe Starts');
    h.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(getState().settings.businessName).toBe('Cafe Starts');
  });
});
