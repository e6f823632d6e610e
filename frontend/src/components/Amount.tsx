// An amount with its currency as shown on screen: isolated from the text
// around it, so it reads "32.00 MAD" in right-to-left text too.
import { formatMoney } from '../lib/format';

export function Amount({ value, currency }: { value: number; currency: string }) {
  return <bdi>{formatMoney(value, currency)}</bdi>;
}
