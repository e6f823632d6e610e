// A pill switch: the knob on the right and the track coloured while on, light
// grey with the knob on the left while off.
export function Switch({
  checked,
  onChange,
  label,
  onClass = 'bg-[#111]',
  small = false,
  disabled = false,
}: {
  checked: boolean;
  onChange: () => void;
  label?: string;
  onClass?: string;
  small?: boolean;
  disabled?: boolean;
}) {
  const track = small ? 'h-5 w-9' : 'h-7 w-12';
  const knob = small ? 'h-4 w-4' : 'h-6 w-6';
  const shift = small ? 'translate-x-4 rtl:-translate-x-4' : 'translate-x-5 rtl:-translate-x-5';
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={onChange}
      className={`relative inline-flex shrink-0 items-center rounded-full p-0.5 transition-colors disabled:opacity-40 ${track} ${
        checked ? onClass : 'bg-neutral-300'
      }`}
    >
      <span
        className={`block rounded-full bg-white shadow transition-transform ${knob} ${
          checked ? shift : 'translate-x-0'
        }`}
      />
    </button>
  );
}
