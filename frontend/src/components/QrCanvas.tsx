// A QR code drawn on a canvas. The generator is loaded on first use; when it
// cannot be loaded or drawing fails, the fallback shows in a box of the same size.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export type QrLevel = 'L' | 'M' | 'Q' | 'H';

export function QrCanvas({
  text,
  size = 200,
  light = '#ffffff',
  level = 'M',
  fallback,
}: {
  text: string;
  size?: number;
  light?: string;
  level?: QrLevel;
  // Shown when no code can be drawn; the text itself by default.
  fallback?: ReactNode;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let current = true;
    setFailed(false);
    import('qrcode')
      .then((loaded) => {
        // The generator is a CommonJS module: its functions may sit on the default export.
        const qr = loaded.default ?? loaded;
        if (!current || !canvas.current) return;
        return qr.toCanvas(canvas.current, text, {
          width: size,
          margin: 2,
          errorCorrectionLevel: level,
          color: { dark: '#111111', light },
        });
      })
      .catch((error) => {
        console.error('[POS] QR code failed:', error);
        if (current) setFailed(true);
      });
    return () => {
      current = false;
    };
  }, [text, size, light, level]);

  if (failed) {
    return (
      <div
        data-testid="qr-fallback"
        className="flex items-center justify-center overflow-hidden break-all border border-black/10 bg-white p-2 text-center font-mono text-[11px]"
        style={{ width: size, height: size }}
      >
        {fallback ?? text}
      </div>
    );
  }
  return <canvas ref={canvas} width={size} height={size} style={{ width: size, height: size }} />;
}
