// The page's entry: starts the host monitor, the start-at-login rule and the
// send of a pending settings change when the page goes away, then renders the
// root view inside the error screen.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/index.css';
import { startMonitor } from '../sync/monitor';
import { keepSettingsOnPageExit } from '../sync/settingsPatch';
import { ensureAutostart } from './autostart';
import { ErrorBoundary } from './ErrorBoundary';
import { AppRoot } from './shell';

void ensureAutostart();
startMonitor();
keepSettingsOnPageExit();

const root = document.getElementById('root');
if (!root) throw new Error('Root element #root not found in DOM');
createRoot(root).render(
  <StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
  </StrictMode>,
);
