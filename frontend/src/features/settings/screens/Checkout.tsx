// The checkout settings: the tax rate, whether prices include tax, and the
// payment methods (the sell screen records its sales with the first one).
import { Banknote, CreditCard } from 'lucide-react';
import { NumberField } from '../../../components/NumberField';
import { SettingsPage, SettingsRow } from '../../../components/SettingsPage';
import { Switch } from '../../../components/Switch';
import { useCommonText } from '../../../components/texts';
import { useStore } from '../../../state/store';
import { updateSettings, useSettingPutBacks } from '../../../sync/settingsPatch';
import { useSettingsText } from '../texts';

// The list with the method removed, or added at the end; null when it would be empty.
export function toggledMethods(methods: string[], method: string): string[] | null {
  const next = methods.includes(method) ? methods.filter((m) => m !== method) : [...methods, method];
  return next.length > 0 ? next : null;
}

const heading = 'mb-1 mt-6 text-[11px] font-semibold uppercase tracking-wider text-neutral-500';

export default function Checkout() {
  const t = useSettingsText();
  const common = useCommonText();
  const taxRate = useStore((s) => s.settings.taxRate);
  const taxRatePutBacks = useSettingPutBacks('taxRate');
  const taxInclusive = useStore((s) => s.settings.taxInclusive);
  const methods = useStore((s) => s.settings.paymentMethods);
  const choices = [
    { method: 'cash', label: common.cash, Icon: Banknote },
    { method: 'card', label: common.card, Icon: CreditCard },
  ];
  return (
    <SettingsPage name="Checkout" title={t.checkout.title}>
      <div className="mx-auto max-w-xl">
        <h2 className={heading}>{t.tax.title}</h2>
        <SettingsRow label={t.tax.rate}>
          <NumberField
            aria-label={t.tax.rate}
            value={taxRate}
            empty={0}
            onChange={(rate) => updateSettings({ taxRate: rate })}
            putBacks={taxRatePutBacks}
            className="w-28 rounded-full border border-black/10 bg-white px-4 py-2 text-right"
          />
        </SettingsRow>
        <SettingsRow label={t.tax.inclusive}>
          <Switch
            checked={taxInclusive}
            label={t.tax.inclusive}
            onChange={() => updateSettings({ taxInclusive: !taxInclusive })}
          />
        </SettingsRow>

        <h2 className={heading}>{t.payments.title}</h2>
        <div className="space-y-2">
          {choices.map(({ method, label, Icon }) => {
            const enabled = methods.includes(method);
            const onlyOne = enabled && methods.length === 1;
            return (
              <button
                key={method}
                type="button"
                disabled={onlyOne}
                aria-pressed={enabled}
                onClick={() => {
                  const next = toggledMethods(methods, method);
                  if (next) updateSettings({ paymentMethods: next });
                }}
                className={`flex w-full items-center justify-between rounded-2xl border px-4 py-3 text-[15px] ${
                  enabled ? 'border-[#111] bg-[#111] text-white' : 'border-black/10 bg-white'
                } disabled:cursor-not-allowed`}
              >
                <span className="flex items-center gap-2">
                  <Icon size={18} aria-hidden />
                  {label}
                </span>
                <span className="text-sm opacity-80">{enabled ? common.enabled : common.disabled}</span>
              </button>
            );
          })}
        </div>
      </div>
    </SettingsPage>
  );
}
