// The shop's bank-transfer details, printed on receipts when enabled. The
// form is edited locally and saved with its button; the host checks it, and a
// save the host failed is told with the host's text, not as a refused RIB.
// Loads (a full load follows each sale) change the fields not edited since
// the last save; what was typed stays until it is saved.
import { useEffect, useState } from 'react';
import { ChoiceRow } from '../../../components/ChoiceButtons';
import { SettingsPage, SettingsRow } from '../../../components/SettingsPage';
import { useCommonText } from '../../../components/texts';
import { useToast } from '../../../components/useToast';
import { isHostFailure, withHostFailure } from '../../../lib/failures';
import type { MerchantPaymentSettings } from '../../../state/defaults';
import { useStore } from '../../../state/store';
import { refreshPaymentSettings, savePaymentSettings } from '../calls';
import { useSettingsText } from '../texts';

type TextField = 'bank_name' | 'account_holder' | 'rib' | 'iban' | 'swift' | 'payment_note' | 'whatsapp_number';
type FlagField = 'payment_enabled' | 'show_on_receipt' | 'show_qr';

export default function PaymentDetails() {
  const t = useSettingsText();
  const common = useCommonText();
  const stored = useStore((s) => s.merchantPaymentSettings);
  // The fields changed here and not yet saved, laid over the stored details.
  const [edits, setEdits] = useState<Partial<MerchantPaymentSettings>>({});
  const form: MerchantPaymentSettings = { ...stored, ...edits };
  const edit = (patch: Partial<MerchantPaymentSettings>) => setEdits((current) => ({ ...current, ...patch }));
  const [saving, setSaving] = useState(false);
  const { status, show } = useToast();

  // Loaded once per opening.
  const loadFailed = t.bank.loadFailed;
  useEffect(() => {
    refreshPaymentSettings().catch(() => show(loadFailed, false));
  }, [show]);

  const save = async () => {
    setSaving(true);
    const sent = edits;
    try {
      await savePaymentSettings({ ...form });
      // Saved edits give way to the stored details; one made during the save stays.
      setEdits((current) =>
        Object.fromEntries(Object.entries(current).filter(([key, value]) => sent[key as keyof MerchantPaymentSettings] !== value)),
      );
      show(t.bank.saved);
    } catch (error) {
      show(isHostFailure(error) ? withHostFailure(t.bank.saveError, error) : t.bank.saveFailed, false);
    } finally {
      setSaving(false);
    }
  };

  const yesNo = [
    { value: true, label: common.yes },
    { value: false, label: common.no },
  ];
  const flag = (field: FlagField, label: string) => (
    <ChoiceRow label={label} value={form[field]} choices={yesNo} onChoose={(value) => edit({ [field]: value })} />
  );
  const text = (field: TextField, label: string) => (
    <SettingsRow label={label}>
      <input
        aria-label={label}
        value={form[field] ?? ''}
        onChange={(e) => edit({ [field]: e.target.value })}
        className="w-72 max-w-full rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
      />
    </SettingsRow>
  );

  return (
    <SettingsPage name="PaymentDetails" title={t.bank.title}>
      <div className="mx-auto max-w-2xl">
        {flag('payment_enabled', t.bank.bankTransfer)}
        {text('bank_name', t.bank.bankName)}
        {text('account_holder', t.bank.accountHolder)}
        {text('rib', t.bank.rib)}
        {text('iban', t.bank.iban)}
        {text('swift', t.bank.swift)}
        {text('payment_note', t.bank.note)}
        {text('whatsapp_number', t.bank.whatsapp)}
        {flag('show_on_receipt', t.bank.showOnReceipt)}
        {flag('show_qr', t.bank.showQr)}
        <div className="mt-4 flex items-center gap-3">
          <button
            type="button"
            disabled={saving}
            onClick={() => void save()}
            className="rounded-full bg-[#111] px-5 py-2.5 text-sm text-white disabled:opacity-60"
          >
            {saving ? common.saving : common.save}
          </button>
          {status && (
            <span role="status" className={`text-[13px] ${status.ok ? 'text-neutral-500' : 'text-red-600'}`}>
              {status.msg}
            </span>
          )}
        </div>
      </div>
    </SettingsPage>
  );
}
