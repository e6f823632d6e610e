import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { AppRoot, ensureAutostart, ErrorBoundary } from './core/shell';
import { startMonitor } from './core/sync';

void ensureAutostart();
startMonitor();

const root = document.getElementById('root');
if (!root) throw new Error('Root element #root not found in DOM');
createRoot(root).render(
  <StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
  </StrictMode>,
);
