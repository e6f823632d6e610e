// PIN rules: a PIN's length, and the users screen's PIN field.

// A PIN has 4 to 6 digits.
export const MIN_PIN = 4;
export const MAX_PIN = 6;

// The documented defaults of VELMOR_INITIAL_ADMIN_PIN and VELMOR_INITIAL_CASHIER_PIN:
// public examples for the warning, never a shop's own PINs.
export const documentedDefaultPins = { admin: '1234', cashier: '5678' } as const;

// Only digits, at most six, as the field is typed.
export function pinInput(text: string): string {
  return text.replace(/\D/g, '').slice(0, MAX_PIN);
}

// A new user needs a PIN; an existing one keeps the old PIN when the field is empty.
export function pinAccepted(pin: string, isNew: boolean): boolean {
  const digits = /^\d*$/.test(pin) && pin.length >= MIN_PIN && pin.length <= MAX_PIN;
  return digits || (!isNew && pin === '');
}
