// The end of a session: the token and every signed-in load are dropped, and
// the page goes back to the public data. A session the host no longer knows
// ends more gently: back to the sign-in, with the cart and the screen kept.
import { setToken } from '../lib/token';
import { demoProducts } from '../state/defaults';
import { patchState } from '../state/store';
import { forgetFullSettings, syncPublic } from './loads';

export function logout(): void {
  setToken(null);
  forgetFullSettings();
  patchState({
    currentUserId: null,
    sessionExpired: false,
    cart: [],
    cartTableNumber: null,
    products: demoProducts(),
    catalogueLoaded: false,
    modifierGroups: [],
    orders: [],
    floorAreas: [],
  });
  syncPublic().catch((error) => console.error('[POS] bootstrap failed:', error));
}

export function signInAgain(): void {
  setToken(null);
  forgetFullSettings();
  patchState({ currentUserId: null, sessionExpired: false });
}
