// The client id of a cart's order. A retry of the same request, after a
// failure or a reply that never came, sends the same id again, so the host
// stores the order once and answers the retry with it; a changed request, or
// an order the host has answered with, takes a new id.
export interface CartOrderIds {
  // `request` is what the submission sends besides the id.
  idFor(request: unknown): string;
  // The host has the order: the next one, even of the same cart, is another order.
  stored(): void;
}

export function cartOrderIds(makeId: () => string): CartOrderIds {
  let held: { key: string; id: string } | null = null;
  return {
    idFor(request: unknown): string {
      const key = JSON.stringify(request);
      if (held?.key !== key) held = { key, id: makeId() };
      return held.id;
    },
    stored(): void {
      held = null;
    },
  };
}
