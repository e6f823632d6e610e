// A dialog over the darkened page: a press on the backdrop closes it, a press
// inside it does not. The dialog's own attributes (class, label, aria-modal,
// test id) are passed through.
import type { HTMLAttributes, ReactNode, SyntheticEvent } from 'react';

const stop = (e: SyntheticEvent) => e.stopPropagation();

export function Dialog({
  onClose,
  backdropClassName,
  backdropTestId,
  closeOnPointerDown = false,
  children,
  ...dialog
}: HTMLAttributes<HTMLDivElement> & {
  onClose: () => void;
  backdropClassName: string;
  backdropTestId?: string;
  // Close as the press starts rather than on the click.
  closeOnPointerDown?: boolean;
  children: ReactNode;
}) {
  const backdrop = closeOnPointerDown ? { onPointerDown: onClose } : { onClick: onClose };
  const inside = closeOnPointerDown ? { onPointerDown: stop } : { onClick: stop };
  return (
    <div className={`fixed inset-0 bg-black/40 ${backdropClassName}`} data-testid={backdropTestId} {...backdrop}>
      <div role="dialog" {...dialog} {...inside}>
        {children}
      </div>
    </div>
  );
}
