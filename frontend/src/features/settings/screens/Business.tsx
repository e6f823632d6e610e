// The business settings: the shop's name, address, phone and currency, as
// printed on receipts. Every keystroke is saved; the host gets one merged change.
import { SettingsPage } from '../../../components/SettingsPage';
import type { SettingsDocument } from '../../../state/defaults';
import { useStore } from '../../../state/store';
import { updateSettings } from '../../../sync/settingsPatch';
import { useSettingsText } from '../texts';

type BusinessKey = 'businessName' | 'address' | 'phone' | 'currency';

export default function Business() {
  const t = useSettingsText();
  const settings = useStore((s) => s.settings);
  const fields: Array<{ key: BusinessKey; label: string; maxLength?: number }> = [
    { key: 'businessName', label: t.business.name },
    { key: 'address', label: t.business.address },
    { key: 'phone', label: t.business.phone },
    { key: 'currency', label: t.business.currency, maxLength: 5 },
  ];
  return (
    <SettingsPage name="Business" title={t.business.title}>
      <div className="mx-auto max-w-xl space-y-3">
        {fields.map((field) => (
          <label key={field.key} className="flex flex-col gap-1">
            <span className="text-[13px] font-medium text-neutral-600">{field.label}</span>
            <input
              value={settings[field.key]}
              maxLength={field.maxLength}
              onChange={(e) => updateSettings({ [field.key]: e.target.value } as Partial<SettingsDocument>)}
              className="rounded-full border border-black/10 bg-white px-4 py-2.5 text-[15px]"
            />
          </label>
        ))}
      </div>
    </SettingsPage>
  );
}
