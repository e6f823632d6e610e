// A dialog over the darkened page, drawn at the end of the document's body.
// While it is open the page behind it is inert and focus stays inside it;
// Escape closes it as its own close button does, and focus then returns to
// where it was. The backdrop closes it on a click (the default), as the press
// starts, or not at all. The dialog's own attributes (class, label, test id)
// are passed through.
import { useLayoutEffect, useRef, useState, type HTMLAttributes, type ReactNode, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { closeLayer, openLayer } from './modalLayers';

const stop = (e: SyntheticEvent) => e.stopPropagation();

export function Dialog({
  onClose,
  backdropClassName,
  backdropTestId,
  closeOnBackdrop = 'click',
  className = '',
  children,
  ...dialog
}: HTMLAttributes<HTMLDivElement> & {
  onClose: () => void;
  backdropClassName: string;
  backdropTestId?: string;
  closeOnBackdrop?: 'click' | 'pointerdown' | false;
  children: ReactNode;
}) {
  const backdropRef = useRef<HTMLDivElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  useLayoutEffect(() => {
    closeRef.current = onClose;
  });
  // Focus as the dialog is first drawn: the control that opened it.
  const [opener] = useState(() => document.activeElement);

  useLayoutEffect(() => {
    const layer = { node: backdropRef.current!, panel: panelRef.current!, close: () => closeRef.current(), opener };
    openLayer(layer);
    return () => closeLayer(layer);
  }, [opener]);

  const backdrop =
    closeOnBackdrop === 'pointerdown' ? { onPointerDown: onClose } : closeOnBackdrop === 'click' ? { onClick: onClose } : {};
  const inside = closeOnBackdrop === 'pointerdown' ? { onPointerDown: stop } : closeOnBackdrop === 'click' ? { onClick: stop } : {};
  return createPortal(
    <div ref={backdropRef} className={`fixed inset-0 bg-black/40 ${backdropClassName}`} data-testid={backdropTestId} {...backdrop}>
      <div ref={panelRef} role="dialog" aria-modal="true" tabIndex={-1} className={`outline-none ${className}`} {...dialog} {...inside}>
        {children}
      </div>
    </div>,
    document.body,
  );
}
