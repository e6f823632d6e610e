// The bar that shows a screen's toast along the bottom edge: grey on cream for
// a confirmation, red on light red for an error.
import type { ToastStatus } from './useToast';

export function ToastBar({ status }: { status: ToastStatus | null }) {
  if (!status) return null;
  return (
    <div
      role="status"
      data-testid="toast"
      className={`fixed inset-x-0 bottom-0 z-[80] px-4 py-3 text-center text-[14px] font-medium ${
        status.ok ? 'bg-[#f2ebd8] text-neutral-700' : 'bg-red-50 text-red-700'
      }`}
    >
      {status.msg}
    </div>
  );
}
