// The WhatsApp extension: the gateway instance, its token and the recipient,
// the event switches, and the instance check, test message and today's report
// that the page sends to the gateway itself.
import { Eye, EyeOff, LoaderCircle } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { Switch } from '../../../components/Switch';
import { useToast } from '../../../components/useToast';
import type { WhatsAppEvents } from '../../../state/defaults';
import { getState, useStore } from '../../../state/store';
import { hasFullSettings } from '../../../sync/loads';
import { updateWhatsAppSettings } from '../calls';
import { checkWhatsAppInstance, sendWhatsAppDailyReport, sendWhatsAppTestMessage } from '../gateway';
import { ExtensionFrame, StatusLine } from './ExtensionFrame';
import { WhatsAppLogo } from './WhatsAppLogo';

const events: ReadonlyArray<[keyof WhatsAppEvents, string]> = [
  ['paymentReceived', 'Payments'],
  ['orderCreated', 'New Orders'],
  ['orderCancelled', 'Cancelled Orders'],
  ['dailyReport', 'Daily Report'],
];

const spinner = <LoaderCircle size={16} className="animate-spin" aria-hidden />;

function Field({ label, children, help }: { label: string; children: ReactNode; help?: string }) {
  return (
    <label className="block">
      <span className="mb-1 block text-[13px] font-medium text-neutral-600">{label}</span>
      {children}
      {help && <span className="mt-1 block text-[12px] text-neutral-400">{help}</span>}
    </label>
  );
}

const inputClass =
  'w-full rounded-xl border border-black/10 bg-white px-3 py-2 text-[14px] outline-none focus:border-black/30 disabled:bg-neutral-100';

export default function ExtensionWhatsApp() {
  // A new settings object arrives with every load, so the screen also learns
  // when a full load has made the secrets safe to write.
  const whatsapp = useStore((s) => s.settings.whatsapp);
  const editable = hasFullSettings();
  const [sending, setSending] = useState<'test' | 'report' | null>(null);
  const [checking, setChecking] = useState(false);
  const [showToken, setShowToken] = useState(false);
  const { status, show } = useToast();

  const configured = whatsapp.instanceId !== '' && whatsapp.apiToken !== '';
  const ready = configured && whatsapp.recipientPhone !== '';

  const check = async () => {
    const { instanceId, apiToken } = getState().settings.whatsapp;
    if (!instanceId || !apiToken) {
      show('Enter Instance ID and API Token first', false);
      return;
    }
    setChecking(true);
    const result = await checkWhatsAppInstance(instanceId, apiToken);
    setChecking(false);
    if (result.ok) show('WhatsApp instance is connected ✓');
    else show(result.description || 'Not connected', false);
  };

  const send = async (kind: 'test' | 'report') => {
    setSending(kind);
    const result = await (kind === 'test' ? sendWhatsAppTestMessage() : sendWhatsAppDailyReport());
    if (result.ok) show(kind === 'test' ? 'Test message sent ✓' : "Today's report sent ✓");
    else show(`Failed: ${result.description || 'Unknown error'}`, false);
    setSending(null);
  };

  return (
    <ExtensionFrame name="ExtensionWhatsApp" title="WhatsApp">
      <div className="space-y-4 rounded-2xl border border-black/10 bg-white p-5">
        <div className="flex items-center gap-3">
          <WhatsAppLogo size={32} />
          <div className="flex-1">
            <h2 className="text-[17px] font-semibold">WhatsApp Notifications</h2>
            <p className="text-[13px] text-neutral-500">Send POS events via Green API</p>
          </div>
          <Switch
            checked={whatsapp.enabled}
            label="Toggle WhatsApp notifications"
            onClass="bg-[#25D366]"
            disabled={!editable}
            onChange={() => updateWhatsAppSettings({ enabled: !whatsapp.enabled })}
          />
        </div>

        {!editable && (
          <p className="rounded-xl bg-amber-50 px-3 py-2 text-[13px] text-amber-800">
            Waiting for the saved settings from the POS host: editing is off until they load.
          </p>
        )}

        <Field label="Instance ID">
          <input
            className={inputClass}
            placeholder="1101234567"
            value={whatsapp.instanceId}
            disabled={!editable}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => updateWhatsAppSettings({ instanceId: e.target.value.trim() })}
          />
        </Field>

        <Field label="API Token">
          <div className="flex gap-2">
            <input
              className={inputClass}
              type={showToken ? 'text' : 'password'}
              placeholder="your-api-token"
              value={whatsapp.apiToken}
              disabled={!editable}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => updateWhatsAppSettings({ apiToken: e.target.value.trim() })}
            />
            <button
              type="button"
              aria-label={showToken ? 'Hide token' : 'Show token'}
              onClick={() => setShowToken(!showToken)}
              className="rounded-xl border border-black/10 px-3 text-neutral-500"
            >
              {showToken ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
            </button>
            <button
              type="button"
              title="Check if instance is connected"
              disabled={checking || !configured}
              onClick={() => void check()}
              className="flex shrink-0 items-center gap-1.5 rounded-xl border border-black/10 px-3 text-sm disabled:opacity-50"
            >
              {checking && spinner}
              {checking ? 'Checking…' : 'Check'}
            </button>
          </div>
        </Field>

        <Field label="Recipient Phone Number" help="International format without + (e.g. 212612345678 for Morocco)">
          <input
            className={inputClass}
            type="tel"
            inputMode="tel"
            placeholder="212612345678"
            value={whatsapp.recipientPhone}
            disabled={!editable}
            autoComplete="off"
            onChange={(e) => updateWhatsAppSettings({ recipientPhone: e.target.value.replace(/\s+/g, '') })}
          />
        </Field>

        <div className="divide-y divide-black/5 rounded-xl border border-black/10">
          {events.map(([key, label]) => (
            <div key={key} className="flex items-center justify-between px-4 py-2.5 text-[14px]">
              <span>{label}</span>
              <Switch
                small
                checked={whatsapp.events[key]}
                label={`Toggle ${label}`}
                onClass="bg-[#25D366]"
                disabled={!editable}
                onChange={() => updateWhatsAppSettings({ events: { ...whatsapp.events, [key]: !whatsapp.events[key] } })}
              />
            </div>
          ))}
        </div>

        {ready && (
          <div className="flex gap-3">
            {(
              [
                ['test', 'Send Test', 'border border-black/15'],
                ['report', "Today's Report", 'bg-[#25D366] font-medium text-white'],
              ] as const
            ).map(([kind, label, look]) => (
              <button
                key={kind}
                type="button"
                disabled={sending !== null}
                onClick={() => void send(kind)}
                className={`flex flex-1 items-center justify-center gap-1.5 rounded-full px-4 py-2 text-sm disabled:opacity-60 ${look}`}
              >
                {sending === kind && spinner}
                {sending === kind ? 'Sending…' : label}
              </button>
            ))}
          </div>
        )}

        <StatusLine status={status} />
      </div>
    </ExtensionFrame>
  );
}
