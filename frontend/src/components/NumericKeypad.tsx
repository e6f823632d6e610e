// The numeric keypad shared by PIN and amount fields: digits, then C (or the
// decimal point where decimals are allowed), 0 and backspace. Keypads never
// mirror: the rows read left to right in Arabic too.

export function keypadPress(value: string, key: string, allowDecimal: boolean): string {
  if (key === '⌫') return value.slice(0, -1);
  if (key === 'C') return '';
  if (key === '.') {
    if (!allowDecimal || value.includes('.')) return value;
    return value === '' ? '0.' : `${value}.`;
  }
  return value === '0' ? key : value + key;
}

export function NumericKeypad({
  value,
  onChange,
  allowDecimal = false,
  className = '',
}: {
  value: string;
  onChange: (next: string) => void;
  allowDecimal?: boolean;
  className?: string;
}) {
  const keys = ['7', '8', '9', '4', '5', '6', '1', '2', '3', allowDecimal ? '.' : 'C', '0', '⌫'];
  return (
    <div dir="ltr" className={`grid grid-cols-3 gap-2 ${className}`}>
      {keys.map((key) => {
        const digit = /^[0-9]$/.test(key);
        return (
          <button
            key={key}
            type="button"
            className={`h-14 rounded-xl text-[20px] font-semibold transition active:scale-95 ${
              digit ? 'border border-black/10 bg-white' : 'bg-neutral-100'
            }`}
            onPointerDown={(e) => {
              e.preventDefault();
              onChange(keypadPress(value, key, allowDecimal));
            }}
          >
            {key}
          </button>
        );
      })}
    </div>
  );
}
