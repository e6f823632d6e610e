// A link to another screen of the page, followed without a reload. `title`
// names a link that shows only an icon.
import type { ReactNode } from 'react';
import { navigate } from '../lib/router';

export function ScreenLink({
  to,
  title,
  className,
  children,
}: {
  to: string;
  title?: string;
  className: string;
  children: ReactNode;
}) {
  return (
    <a
      href={to}
      title={title}
      aria-label={title}
      className={className}
      onClick={(e) => {
        e.preventDefault();
        navigate(to);
      }}
    >
      {children}
    </a>
  );
}
