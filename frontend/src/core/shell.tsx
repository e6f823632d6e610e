import { Component, lazy, Suspense, useEffect, type ComponentType, type ErrorInfo, type ReactNode } from 'react';
import { isDesktop } from './desktop';
import { settingsTextsFor } from './i18n';
import { matchPath, navigate, usePath } from './router';
import { currentUser, useStore } from './store';
import Sell from '../screens/Sell';
import CustomerTable from '../screens/CustomerTable';
import Login from '../screens/Login';
import Onboarding from '../screens/Onboarding';

// ---- start at login ----

let autostartChecked = false;

export async function ensureAutostart(): Promise<void> {
  if (autostartChecked) return;
  autostartChecked = true;
  if (!isDesktop() || !navigator.userAgent.toLowerCase().includes('windows')) return;
  try {
    const autostart = await import('./bridge');
    if (!(await autostart.autostartIsEnabled())) await autostart.autostartEnable();
  } catch (error) {
    console.error('[POS] failed to enforce Windows autostart:', error);
  }
}

// ---- document language ----

export function documentLanguage(language: string): { dir: 'rtl' | 'ltr'; lang: string } {
  const lang = language === 'Arabic' ? 'ar' : language === 'French' ? 'fr' : language === 'Tamazight' ? 'shi-Latn' : 'en';
  return { dir: language === 'Arabic' ? 'rtl' : 'ltr', lang };
}

export function useDocumentLanguage(): void {
  const language = useStore((s) => s.settings.language);
  useEffect(() => {
    const { dir, lang } = documentLanguage(language);
    document.documentElement.setAttribute('dir', dir);
    document.documentElement.setAttribute('lang', lang);
  }, [language]);
}

// ---- error screen ----

export class ErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('[POS] Render error:', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex min-h-screen flex-col items-center justify-center gap-3 bg-[#f2ebd8] p-6 text-center text-[#111]">
        <div className="text-[48px]">⚠️</div>
        <h1 className="text-[20px] font-semibold">Something went wrong</h1>
        <p className="max-w-md text-[14px] text-[#666]">
          Please refresh the page. If the problem persists, clear your browser data for this site.
        </p>
        <button
          type="button"
          className="rounded-full bg-[#111] px-5 py-2 text-white"
          onClick={() => window.location.reload()}
        >
          Reload
        </button>
      </div>
    );
  }
}

// ---- guard ----

const adminOnlyTexts: Record<string, { title: string; message: string }> = {
  English: { title: 'Admin only', message: 'Ask an administrator for access.' },
  French: { title: 'Admin seulement', message: "Demandez l'acces a un admin." },
  Arabic: { title: 'للمدير فقط', message: 'اطلب الصلاحية من المدير.' },
  Tamazight: { title: 'Admin kan', message: 'Suter access ɣer admin.' },
};

export function adminOnlyText(language: string): { title: string; message: string } {
  return Object.prototype.hasOwnProperty.call(adminOnlyTexts, language)
    ? adminOnlyTexts[language]
    : adminOnlyTexts.French;
}

export function AdminOnly({ children }: { children: ReactNode }) {
  const role = useStore((s) => currentUser(s)?.role);
  const language = useStore((s) => s.settings.language);
  if (role === 'admin') return <>{children}</>;
  const text = adminOnlyText(language);
  return (
    <div className="native-page">
      <header className="native-topbar">
        <h1 className="native-page-title">{text.title}</h1>
        <a
          href="/settings"
          className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
          onClick={(e) => {
            e.preventDefault();
            navigate('/settings');
          }}
        >
          {settingsTextsFor(language).common.returnLabel}
        </a>
      </header>
      <p className="mt-16 text-center text-neutral-500">{text.message}</p>
    </div>
  );
}

// ---- keypad ----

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
    <div className={`grid grid-cols-3 gap-2 ${className}`}>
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

// ---- notices ----

function Notices() {
  const serverOnline = useStore((s) => s.serverOnline);
  const syncStatus = useStore((s) => s.syncStatus);
  const hostError = useStore((s) => s.hostError);
  return (
    <>
      {!serverOnline && (
        <div
          role="alert"
          data-testid="offline-banner"
          className="fixed inset-x-0 top-0 z-[100] bg-red-600 px-3 py-1 text-center text-[13px] text-white"
        >
          {`${hostError || 'POS host disconnected'}. Writes are disabled until the connection is restored.`}
        </div>
      )}
      {!isDesktop() && (
        <div className="fixed left-2 top-2 z-[90] hidden rounded-full bg-white px-3 py-1 text-[11px] text-black shadow-sm sm:block">
          Web mode · printing opens the browser dialog
        </div>
      )}
      {serverOnline && syncStatus !== 'online' && (
        <div className="fixed right-2 top-2 z-[90] rounded-full bg-black/70 px-3 py-1 text-[11px] text-white">
          {`Sync ${syncStatus}`}
        </div>
      )}
    </>
  );
}

// ---- routes ----

const screens: Record<string, () => Promise<{ default: ComponentType }>> = {
  Waiter: () => import('../screens/Waiter'),
  Settings: () => import('../screens/Settings'),
  Display: () => import('../screens/Display'),
  Products: () => import('../screens/Products'),
  Analytics: () => import('../screens/Analytics'),
  Orders: () => import('../screens/Orders'),
  Users: () => import('../screens/Users'),
  Business: () => import('../screens/Business'),
  Checkout: () => import('../screens/Checkout'),
  PaymentDetails: () => import('../screens/PaymentDetails'),
  Extensions: () => import('../screens/Extensions'),
  ExtensionTelegram: () => import('../screens/ExtensionTelegram'),
  ExtensionExcel: () => import('../screens/ExtensionExcel'),
  ExtensionWhatsApp: () => import('../screens/ExtensionWhatsApp'),
  Receipt: () => import('../screens/Receipt'),
  Backup: () => import('../screens/Backup'),
  Network: () => import('../screens/Network'),
  Kitchen: () => import('../screens/Kitchen'),
  Floor: () => import('../screens/Floor'),
  Language: () => import('../screens/Language'),
};

const lazyScreens = Object.fromEntries(Object.entries(screens).map(([name, load]) => [name, lazy(load)])) as Record<
  string,
  ComponentType
>;

interface StaffRoute {
  path: string;
  screen: string | null; // null: the sell screen of the main bundle
  admin: boolean;
}

export const staffRoutes: StaffRoute[] = [
  { path: '/', screen: null, admin: false },
  { path: '/waiter', screen: 'Waiter', admin: false },
  { path: '/settings', screen: 'Settings', admin: false },
  { path: '/display', screen: 'Display', admin: false },
  { path: '/products', screen: 'Products', admin: true },
  { path: '/analytics', screen: 'Analytics', admin: true },
  { path: '/orders', screen: 'Orders', admin: true },
  { path: '/users', screen: 'Users', admin: true },
  { path: '/business', screen: 'Business', admin: true },
  { path: '/checkout', screen: 'Checkout', admin: true },
  { path: '/payment-details', screen: 'PaymentDetails', admin: true },
  { path: '/extensions', screen: 'Extensions', admin: true },
  { path: '/extensions/telegram', screen: 'ExtensionTelegram', admin: true },
  { path: '/extensions/excel', screen: 'ExtensionExcel', admin: true },
  { path: '/extensions/whatsapp', screen: 'ExtensionWhatsApp', admin: true },
  { path: '/receipt-settings', screen: 'Receipt', admin: true },
  { path: '/backup', screen: 'Backup', admin: true },
  { path: '/network', screen: 'Network', admin: true },
  { path: '/kitchen', screen: 'Kitchen', admin: true },
  { path: '/floor', screen: 'Floor', admin: false },
  { path: '/language', screen: 'Language', admin: false },
];

export function findStaffRoute(path: string): StaffRoute | null {
  return staffRoutes.find((route) => matchPath(route.path, path) !== null) ?? null;
}

function StaffRoutes({ path }: { path: string }) {
  const route = findStaffRoute(path);
  if (!route) return null;
  const Screen = route.screen === null ? Sell : lazyScreens[route.screen];
  const view = (
    <Suspense fallback={<p className="p-4 text-sm text-neutral-400">Loading...</p>}>
      <Screen />
    </Suspense>
  );
  return route.admin ? <AdminOnly>{view}</AdminOnly> : view;
}

export function AppRoot() {
  useDocumentLanguage();
  const path = usePath();
  const dbReady = useStore((s) => s.dbReady);
  const onboarded = useStore((s) => s.settings.onboardingCompleted === true);
  const signedIn = useStore((s) => currentUser(s) !== null);
  if (!dbReady) {
    return (
      <div className="flex h-full min-h-screen items-center justify-center bg-[#f2ebd8] text-[14px] text-[#666]">
        Loading…
      </div>
    );
  }
  const table = matchPath('/t/:tableNumber', path);
  let body: ReactNode;
  if (table) body = <CustomerTable tableNumber={table.tableNumber} />;
  else if (!onboarded) body = <Onboarding />;
  else if (!signedIn) body = <Login />;
  else body = <StaffRoutes path={path} />;
  return (
    <>
      <Notices />
      {body}
    </>
  );
}
