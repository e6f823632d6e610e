// The extensions list: one tile per integration with its on/off state,
// leading to its own screen.
import { Bell, FileSpreadsheet } from 'lucide-react';
import type { ReactNode } from 'react';
import { ReturnLink } from '../../../components/ReturnLink';
import { useCommonText } from '../../../components/texts';
import { TopBar } from '../../../components/TopBar';
import { navigate } from '../../../lib/router';
import { useStore } from '../../../state/store';
import { WhatsAppLogo } from './WhatsAppLogo';

type Badge = 'on' | 'off' | 'enabled';

const badgeClass: Record<Badge, string> = {
  on: 'bg-green-100 text-green-700',
  off: 'bg-neutral-100 text-neutral-500',
  enabled: 'bg-blue-100 text-blue-700',
};

export default function Extensions() {
  const common = useCommonText();
  const telegramOn = useStore((s) => Boolean(s.settings.telegram.enabled));
  const whatsappOn = useStore((s) => Boolean(s.settings.whatsapp.enabled));
  const tiles: Array<{ id: string; title: string; icon: ReactNode; to: string; badge: Badge }> = [
    { id: 'telegram', title: 'Telegram', icon: <Bell size={24} aria-hidden />, to: '/extensions/telegram', badge: telegramOn ? 'on' : 'off' },
    { id: 'whatsapp', title: 'WhatsApp', icon: <WhatsAppLogo />, to: '/extensions/whatsapp', badge: whatsappOn ? 'on' : 'off' },
    { id: 'excel', title: 'Excel', icon: <FileSpreadsheet size={24} aria-hidden />, to: '/extensions/excel', badge: 'enabled' },
  ];
  return (
    <div className="native-page" data-screen="Extensions">
      <TopBar title="Extensions">
        <ReturnLink to="/settings">{common.returnLabel}</ReturnLink>
      </TopBar>
      <div className="mx-auto grid max-w-[42rem] grid-cols-2 gap-4 sm:grid-cols-3">
        {tiles.map((tile) => (
          <a
            key={tile.id}
            href={tile.to}
            data-extension={tile.id}
            onClick={(e) => {
              e.preventDefault();
              navigate(tile.to);
            }}
            className="flex flex-col items-center gap-2 rounded-2xl bg-white p-5 shadow-[0_1px_2px_rgb(0_0_0/0.06),0_4px_12px_rgb(0_0_0/0.04)] transition-shadow hover:shadow-[0_2px_4px_rgb(0_0_0/0.08),0_8px_24px_rgb(0_0_0/0.08)]"
          >
            {tile.icon}
            <span className="text-[15px] font-semibold">{tile.title}</span>
            <span className={`rounded-full px-2.5 py-0.5 text-[12px] font-medium ${badgeClass[tile.badge]}`}>
              {common[tile.badge]}
            </span>
          </a>
        ))}
      </div>
    </div>
  );
}
