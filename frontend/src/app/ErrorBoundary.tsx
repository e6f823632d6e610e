// The error screen: a render that throws shows a way to reload instead of a blank page.
import { Component, type ErrorInfo, type ReactNode } from 'react';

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
