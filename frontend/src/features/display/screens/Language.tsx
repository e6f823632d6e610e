// The language of the whole interface, shared by every device of the shop.
// Open to every signed-in user.
import { SettingsPage } from '../../../components/SettingsPage';
import { useTitles } from '../../../components/texts';
import type { Language as LanguageName } from '../../../lib/texts';
import { useStore } from '../../../state/store';
import { updateSettings } from '../../../sync/settingsPatch';

const entries: ReadonlyArray<{ value: LanguageName; name: string; hint: string }> = [
  { value: 'French', name: 'Francais', hint: 'Le plus utilise au Maroc' },
  { value: 'Arabic', name: 'العربية', hint: 'واجهة عربية' },
  { value: 'Tamazight', name: 'Tachelhit', hint: 'Souss / ⵜⴰⵛⵍⵃⵉⵜ' },
  { value: 'English', name: 'English', hint: 'For English-speaking staff' },
];

export default function Language() {
  const t = useTitles();
  const current = useStore((s) => s.settings.language);
  return (
    <SettingsPage name="Language" title={t.language} returnLabel={`← ${t.returnLabel}`}>
      <div className="mx-auto max-w-md space-y-2">
        {entries.map((entry) => {
          const active = entry.value === current;
          return (
            <button
              key={entry.value}
              type="button"
              data-language={entry.value}
              aria-pressed={active}
              onClick={() => updateSettings({ language: entry.value })}
              className={`flex w-full items-center justify-between rounded-2xl border px-4 py-3 text-start ${
                active ? 'border-[#111] bg-[#111] text-white' : 'border-black/10 bg-white'
              }`}
            >
              <span>
                <span className="block font-semibold">{entry.name}</span>
                <span className={`block text-[13px] ${active ? 'text-white/70' : 'text-neutral-500'}`}>{entry.hint}</span>
              </span>
              {active && <span className="text-sm">Active</span>}
            </button>
          );
        })}
      </div>
    </SettingsPage>
  );
}
