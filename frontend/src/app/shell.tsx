// The root view: a loading screen until the first host check has ended, the
// status notices, then the customer page, onboarding, the login screen or the
// signed-in user's screen, as the route table and the shop's state decide.
// Every page, whatever its route, also runs the daily-report trigger. Outside
// the desktop window the screens start, and scroll, below the web-mode pill.
import { lazy, Suspense, type ReactNode } from 'react';
import { AdminOnly } from '../components/AdminOnly';
import { Notices } from '../components/Notices';
import Onboarding from '../features/onboarding/screens/Onboarding';
import Login from '../features/staff/screens/Login';
import { isDesktop } from '../lib/desktop';
import { usePath } from '../lib/router';
import { currentUser, useStore } from '../state/store';
import { useDailyReportTimer } from './dailyReport';
import { useDocumentLanguage } from './documentLanguage';
import { findRoute, type Route, type Screen } from './routes';

// One component per route for the page's lifetime, so a fetched screen is fetched once.
const screens = new Map<Route, Screen>();

function screenOf(route: Route): Screen {
  let screen = screens.get(route);
  if (!screen) {
    screen = route.load.ready ?? lazy(route.load);
    screens.set(route, screen);
  }
  return screen;
}

function RouteView({ route, params }: { route: Route; params: Record<string, string> }) {
  const Screen = screenOf(route);
  const view = (
    <Suspense fallback={<p className="p-4 text-sm text-neutral-400">Loading...</p>}>
      <Screen params={params} />
    </Suspense>
  );
  return route.guard === 'admin' ? <AdminOnly>{view}</AdminOnly> : view;
}

export function AppRoot() {
  useDailyReportTimer();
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
  const found = findRoute(path);
  let body: ReactNode = null;
  if (found?.route.guard === 'public') body = <RouteView {...found} />;
  else if (!onboarded) body = <Onboarding />;
  else if (!signedIn) body = <Login />;
  else if (found) body = <RouteView {...found} />;
  return (
    <>
      <Notices />
      <div className={isDesktop() ? 'screens' : 'screens web-mode'}>{body}</div>
    </>
  );
}
