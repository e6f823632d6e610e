// Reads a number as a person types it into the page, whatever the browser's
// language: a comma is a decimal point like the full stop, Arabic-Indic digits
// and the Arabic decimal separator count as their Western forms, blanks around
// it are ignored. Exponents and thousands separators are not numbers here.

export type TypedNumber = number | 'empty' | 'invalid';

const ARABIC_INDIC_ZERO = 0x0660;
const EXTENDED_ARABIC_INDIC_ZERO = 0x06f0;

// A sign, digits and at most one decimal mark, with a digit on at least one side of it ("12." and ".5" too).
const plainDecimal = /^[+-]?(?:\d+\.?\d*|\.\d+)$/;

function westernDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (digit) => {
    const code = digit.charCodeAt(0);
    const zero = code >= EXTENDED_ARABIC_INDIC_ZERO ? EXTENDED_ARABIC_INDIC_ZERO : ARABIC_INDIC_ZERO;
    return String(code - zero);
  });
}

export function readTypedNumber(text: string): TypedNumber {
  const trimmed = text.trim();
  if (trimmed === '') return 'empty';
  // The comma and the Arabic decimal separator (U+066B) are decimal points.
  const plain = westernDigits(trimmed).replace(/[,\u066b]/g, '.');
  if (!plainDecimal.test(plain)) return 'invalid';
  const value = Number(plain);
  return Number.isFinite(value) ? value : 'invalid';
}
