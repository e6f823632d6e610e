import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { Notices } from '../../../components/Notices';
import { setToken } from '../../../lib/token';
import { normalizeSettings } from '../../../state/settings';
import { patchState } from '../../../state/store';
import { refreshActiveOrders } from '../../../sync/activeOrders';
import { fakeHost, pendingOrder, settle, type Reply } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import Kitchen from './Kitchen';

const screen = useScreen();

const notice = () => document.body.querySelector('[data-testid="notice"]')?.textContent ?? null;

describe('"Tout prêt"', () => {
  it('tells each different failure of the press once: a refusal and a host failure both', async () => {
    const refused: Reply = { status: 409, json: { error: "Commande deja prete" } };
    const answers: Record<string, Reply> = {
      po1: refused,
      po2: { status: 500, json: { error: 'database or disk is full' } },
      po3: refused,
      po4: { json: { success: true } },
    };
    const host = fakeHost((call) => {
      const status = /^\/api\/orders\/(po\d)\/status$/.exec(call.path);
      if (status) return answers[status[1]];
      if (call.path === '/api/orders/active') {
        return { json: { orders: ['po1', 'po2', 'po3', 'po4'].map((id, i) => pendingOrder(id, `2026-01-05T10:0${i}`, 'new')) } };
      }
      return undefined;
    });
    setToken('tok');
    patchState({ settings: normalizeSettings({ language: 'French' }) });
    await refreshActiveOrders();
    screen.render(
      <>
        <Notices />
        <Kitchen />
      </>,
    );
    await act(async () => {
      screen.button('Tout prêt').click();
      await settle(30);
    });
    expect(host.paths().filter((p) => p.startsWith('POST'))).toHaveLength(4);
    expect(notice()).toBe('Non enregistré: Commande deja prete\nNon enregistré: database or disk is full');
  });
});
