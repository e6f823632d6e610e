// The page's one field for a typed number. While it has focus it keeps the
// text as typed (empty too) and writes each text that reads as a number (a
// comma is a decimal point, whatever the browser's language); an empty field
// writes the screen's value for empty, other text writes nothing and shows red.
// Leaving it on text that is not a number writes back the value it held when
// it took focus (the value for empty if it held none), so no number read on
// the way is kept; if it wrote nothing meanwhile, it writes nothing. Without
// focus it shows the stored value, and with focus too once the stored value
// was put back over what it wrote (`putBacks` grew: the host refused it).
import { useEffect, useRef, useState, type InputHTMLAttributes } from 'react';
import { readTypedNumber } from '../lib/typedNumber';

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value' | 'defaultValue' | 'onChange' | 'onFocus' | 'onBlur'>;

export function NumberField<Empty extends number | null>({
  value,
  empty,
  onChange,
  putBacks = 0,
  className = '',
  inputMode = 'decimal',
  ...input
}: InputProps & {
  // The stored value; null shows an empty field.
  value: number | null;
  // What an empty field writes.
  empty: Empty;
  onChange: (value: number | Empty) => void;
  // Grows each time the stored value was put back over a change.
  putBacks?: number;
}) {
  // The text as typed, while the field has focus.
  const [typed, setTyped] = useState<string | null>(null);
  // The stored value when the field took focus, and whether it has written since.
  const atFocus = useRef({ value, written: false });
  const shown = typed ?? (value === null ? '' : String(value));
  const invalid = typed !== null && readTypedNumber(typed) === 'invalid';
  const write = (next: number | Empty) => {
    atFocus.current.written = true;
    onChange(next);
  };
  // A put-back replaces the text being typed with the stored value, which the
  // field then holds as if it had just taken focus.
  const seenPutBacks = useRef(putBacks);
  useEffect(() => {
    if (putBacks === seenPutBacks.current) return;
    seenPutBacks.current = putBacks;
    atFocus.current = { value, written: false };
    setTyped((text) => (text === null ? null : value === null ? '' : String(value)));
  }, [putBacks, value]);
  return (
    <input
      {...input}
      type="text"
      inputMode={inputMode}
      autoComplete="off"
      spellCheck={false}
      value={shown}
      aria-invalid={invalid || undefined}
      onFocus={() => {
        atFocus.current = { value, written: false };
        setTyped(shown);
      }}
      onChange={(e) => {
        const text = e.target.value;
        setTyped(text);
        const read = readTypedNumber(text);
        if (read === 'empty') write(empty);
        else if (read !== 'invalid') write(read);
      }}
      onBlur={() => {
        const before = atFocus.current;
        if (invalid && before.written) onChange(before.value ?? empty);
        setTyped(null);
      }}
      className={`${className} aria-invalid:border-red-500 aria-invalid:bg-red-50 aria-invalid:text-red-700`}
    />
  );
}
