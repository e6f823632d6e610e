// A row of buttons of which the one holding the stored value is drawn raised.
// Clicking any of them writes its value, the stored one included. Also the
// settings row whose one control is such a row.
import { SettingsRow } from './SettingsPage';

type Choice = string | number | boolean;

interface ChoiceProps<T extends Choice> {
  value: T;
  choices: ReadonlyArray<{ value: T; label: string }>;
  onChoose: (value: T) => void;
  label?: string;
}

export function ChoiceButtons<T extends Choice>({ value, choices, onChoose, label }: ChoiceProps<T>) {
  return (
    <div role="group" aria-label={label} className="inline-flex shrink-0 rounded-full bg-neutral-200/70 p-1">
      {choices.map((choice) => (
        <button
          key={String(choice.value)}
          type="button"
          aria-pressed={choice.value === value}
          onClick={() => onChoose(choice.value)}
          className={`rounded-full px-4 py-1.5 text-sm transition ${
            choice.value === value ? 'bg-white font-semibold shadow-sm' : 'text-neutral-600'
          }`}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

// The row's label names the buttons too.
export function ChoiceRow<T extends Choice>(props: ChoiceProps<T> & { label: string }) {
  return (
    <SettingsRow label={props.label}>
      <ChoiceButtons {...props} />
    </SettingsRow>
  );
}
