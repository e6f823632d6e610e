// A product's picture, loaded lazily; without one, or when it fails to load, a
// grey tile with the first letter of the name.
import { useState, type CSSProperties } from 'react';
import { apiBase } from '../lib/api';

// Where a picture is fetched from: a picture the host keeps in its database
// has an address of the host (/api/products/<id>/image/<version>), which in
// the desktop window is not the page's own origin; any other picture (a path
// of the front end, a data URL just chosen) as it is.
export function pictureSource(src: string): string {
  return src.startsWith('/api/') ? apiBase() + src : src;
}

export function productInitial(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : '?';
}

export function ProductImage({
  src,
  name,
  className = '',
  style,
}: {
  src: string | null | undefined;
  name: string;
  className?: string;
  style?: CSSProperties;
}) {
  // The address that failed; a new address gets its own try.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (!src || failedSrc === src) {
    return (
      <div
        role="img"
        aria-label={name}
        className={`flex items-center justify-center rounded-2xl bg-neutral-200 text-[28px] font-semibold text-neutral-500 ${className}`}
        style={style}
      >
        {productInitial(name)}
      </div>
    );
  }
  return (
    <img
      src={pictureSource(src)}
      alt={name}
      loading="lazy"
      decoding="async"
      draggable={false}
      className={`product-real-image object-contain ${className}`}
      style={style}
      onError={() => setFailedSrc(src)}
    />
  );
}
