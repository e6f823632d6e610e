// The Telegram extension: links the shop's chat to the shared bot with a
// one-time code, switches the notifications, sends a test or today's report,
// and unlinks. The link's state is the host's; a pending code is polled.
import { Check, CircleCheck, Link, LoaderCircle, Send, Unlink } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { Switch } from '../../../components/Switch';
import { useToast } from '../../../components/useToast';
import { withHostFailure } from '../../../lib/failures';
import type { TelegramEvents } from '../../../state/defaults';
import { useStore } from '../../../state/store';
import {
  fetchTelegramLinkStatus,
  sendTelegramDailyReport,
  sendTelegramTest,
  startTelegramLink,
  telegramDeepLink,
  unlinkTelegram,
  updateTelegramSettings,
  type TelegramLinkStatus,
  type TelegramSendReply,
} from '../calls';
import { copyText } from '../clipboard';
import { ExtensionFrame, StatusLine } from './ExtensionFrame';

const events: ReadonlyArray<[keyof TelegramEvents, string]> = [
  ['orderCreated', 'New Orders'],
  ['orderReady', 'Order Ready'],
  ['paymentReceived', 'Payments'],
  ['orderCancelled', 'Cancelled Orders'],
  ['lowStock', 'Low Stock Alerts'],
  ['dailyReport', 'Daily Report'],
];

const spinner = (size = 16) => <LoaderCircle size={size} className="animate-spin" aria-hidden />;

export default function ExtensionTelegram() {
  const telegram = useStore((s) => s.settings.telegram);
  const [linkStatus, setLinkStatus] = useState<TelegramLinkStatus | null>(null);
  const [statusLoading, setStatusLoading] = useState(true);
  const [linking, setLinking] = useState(false);
  const [unlinking, setUnlinking] = useState(false);
  const [busyAction, setBusyAction] = useState<'test' | 'report' | null>(null);
  const [copied, setCopied] = useState(false);
  const { status, show } = useToast();

  // A failed fetch keeps the last known status.
  const refreshLinkStatus = useCallback(async (): Promise<TelegramLinkStatus | null> => {
    try {
      const reply = await fetchTelegramLinkStatus();
      setLinkStatus(reply);
      return reply;
    } catch {
      return null;
    }
  }, []);

  useEffect(() => {
    void refreshLinkStatus().finally(() => setStatusLoading(false));
  }, [refreshLinkStatus]);

  // While a code waits for the bot, the status is asked again every 2.5 s.
  const pending = linkStatus?.pending === true;
  useEffect(() => {
    if (!pending) return undefined;
    const timer = setInterval(async () => {
      const result = await refreshLinkStatus();
      if (!result || result.pending) return;
      clearInterval(timer);
      if (result.connected) show(`Connected as ${result.username || 'Telegram'}`);
    }, 2500);
    return () => clearInterval(timer);
  }, [pending, refreshLinkStatus, show]);

  if (statusLoading) {
    return (
      <ExtensionFrame name="ExtensionTelegram" title="Telegram">
        <div className="flex justify-center py-16 text-neutral-400">{spinner(24)}</div>
      </ExtensionFrame>
    );
  }
  if (linkStatus && !linkStatus.botConfigured) {
    return (
      <ExtensionFrame name="ExtensionTelegram" title="Telegram">
        <p className="rounded-2xl border border-amber-200 bg-amber-50 p-4 text-[14px] text-amber-800">
          Shared bot not configured — contact support to activate Telegram notifications.
        </p>
      </ExtensionFrame>
    );
  }

  const connected = linkStatus?.connected === true;
  const username = linkStatus?.username ?? '';

  const connect = async () => {
    setLinking(true);
    try {
      await startTelegramLink();
      await refreshLinkStatus();
    } catch (error) {
      show(withHostFailure('Failed to start link', error), false);
    } finally {
      setLinking(false);
    }
  };

  const disconnect = async () => {
    setUnlinking(true);
    try {
      await unlinkTelegram();
      await refreshLinkStatus();
      show('Telegram disconnected');
    } catch (error) {
      show(withHostFailure('Failed to disconnect', error), false);
    } finally {
      setUnlinking(false);
    }
  };

  const cancel = async () => {
    try {
      await unlinkTelegram();
      await refreshLinkStatus();
    } catch (error) {
      show(withHostFailure('Failed to cancel', error), false);
    }
  };

  const copyCode = () => {
    const code = linkStatus?.linkCode;
    if (!code) return;
    copyText(code).catch(() => undefined);
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  const send = async (action: 'test' | 'report') => {
    setBusyAction(action);
    try {
      const reply: TelegramSendReply = await (action === 'test' ? sendTelegramTest() : sendTelegramDailyReport());
      if (reply.ok === true) show(action === 'test' ? 'Test message sent' : 'Report sent');
      else show(reply.description || 'Failed', false);
    } catch (error) {
      show(withHostFailure('Failed', error), false);
    } finally {
      setBusyAction(null);
    }
  };

  return (
    <ExtensionFrame name="ExtensionTelegram" title="Telegram">
      <div className="mb-4 flex items-center justify-between gap-3">
        <div>
          <h2 className="text-[17px] font-semibold">Telegram Notifications</h2>
          <p className="text-[13px] text-neutral-500">
            {connected ? `Connected as ${username || 'Telegram'}` : 'Not connected'}
          </p>
        </div>
        <Switch
          checked={telegram.enabled}
          label="Telegram notifications"
          onChange={() => updateTelegramSettings({ enabled: !telegram.enabled })}
        />
      </div>

      {connected ? (
        <div className="flex items-center gap-3 rounded-2xl border border-green-200 bg-green-50 p-4">
          <CircleCheck size={28} className="shrink-0 text-green-600" aria-hidden />
          <div className="min-w-0 flex-1">
            <p className="truncate font-semibold">{username || 'Connected'}</p>
            {linkStatus?.connectedAt && (
              <p className="text-[12px] text-neutral-500">Since {new Date(linkStatus.connectedAt).toLocaleDateString()}</p>
            )}
          </div>
          <button
            type="button"
            disabled={unlinking}
            onClick={() => void disconnect()}
            className="flex items-center gap-1.5 rounded-full border border-black/10 bg-white px-3 py-1.5 text-sm disabled:opacity-60"
          >
            {unlinking ? spinner() : <Unlink size={16} aria-hidden />}
            Disconnect
          </button>
        </div>
      ) : linkStatus?.pending ? (
        <div className="space-y-3 rounded-2xl border border-black/10 bg-white p-4 text-[14px]">
          <p className="flex items-center gap-2 font-medium">
            {spinner()}
            Waiting for you to message the bot...
          </p>
          <p>1. Open Telegram and start the bot:</p>
          <a
            href={telegramDeepLink(linkStatus.botUsername, linkStatus.linkCode ?? '')}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-flex items-center gap-1.5 font-medium text-blue-600"
          >
            <Link size={16} aria-hidden />
            Open @{linkStatus.botUsername} in Telegram
          </a>
          <p>2. The bot will ask for a code — here it is (tap to copy):</p>
          <button
            type="button"
            onClick={copyCode}
            className="flex w-full items-center justify-between rounded-xl border border-black/10 bg-neutral-50 px-4 py-3"
          >
            <span className="font-mono text-[24px] font-bold tracking-[0.3em]">{linkStatus.linkCode}</span>
            {copied ? (
              <Check size={20} className="text-green-600" aria-label="Copied" />
            ) : (
              <span className="text-sm text-neutral-500">Copy</span>
            )}
          </button>
          <button type="button" onClick={() => void cancel()} className="text-sm text-neutral-500 underline">
            Cancel
          </button>
        </div>
      ) : (
        <div className="space-y-3 rounded-2xl bg-neutral-100 p-4 text-[14px]">
          <p>Connect your Telegram account to receive order and payment notifications instantly — no bot to create.</p>
          <button
            type="button"
            disabled={linking}
            onClick={() => void connect()}
            className="flex items-center gap-1.5 rounded-full bg-[#111] px-4 py-2 text-sm text-white disabled:opacity-60"
          >
            {linking ? spinner() : <Link size={16} aria-hidden />}
            Connect Telegram
          </button>
        </div>
      )}

      {connected && (
        <>
          <h3 className="mb-1 mt-6 text-[11px] font-semibold uppercase tracking-wider text-neutral-500">Notify me when</h3>
          <div className="divide-y divide-black/5 rounded-2xl border border-black/10 bg-white">
            {events.map(([key, label]) => (
              <div key={key} className="flex items-center justify-between px-4 py-3 text-[14px]">
                <span>{label}</span>
                <Switch
                  small
                  checked={telegram.events[key]}
                  label={label}
                  onChange={() => updateTelegramSettings({ events: { ...telegram.events, [key]: !telegram.events[key] } })}
                />
              </div>
            ))}
          </div>
          <div className="mt-4 flex gap-3">
            {(
              [
                ['test', 'Send Test'],
                ['report', "Today's Report"],
              ] as const
            ).map(([action, label]) => (
              <button
                key={action}
                type="button"
                disabled={busyAction === action}
                onClick={() => void send(action)}
                className="flex flex-1 items-center justify-center gap-1.5 rounded-full border border-black/15 bg-white px-4 py-2 text-sm disabled:opacity-60"
              >
                {busyAction === action ? spinner() : <Send size={16} aria-hidden />}
                {label}
              </button>
            ))}
          </div>
        </>
      )}

      <StatusLine status={status} />
    </ExtensionFrame>
  );
}
