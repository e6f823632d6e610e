// The bar that shows a toast along the bottom edge: grey on cream for a
// confirmation, red on light red for an error. The page-wide notice's bar is
// drawn over a screen's own.
import type { ToastStatus } from './useToast';

export function ToastBar({ status, page = false }: { status: ToastStatus | null; page?: boolean }) {
  if (!status) return null;
  return (
    <div
      role="status"
      data-testid={page ? 'notice' : 'toast'}
      className={`fixed inset-x-0 bottom-0 ${page ? 'z-[85]' : 'z-[80]'} whitespace-pre-line px-4 py-3 text-center text-[14px] font-medium ${
        status.ok ? 'bg-[#f2ebd8] text-neutral-700' : 'bg-red-50 text-red-700'
      }`}
    >
      {status.msg}
    </div>
  );
}
