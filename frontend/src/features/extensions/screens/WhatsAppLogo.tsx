// The WhatsApp mark: a green speech bubble holding a white handset.
export function WhatsAppLogo({ size = 24 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden>
      <path fill="#25D366" d="M12 2a10 10 0 0 0-8.6 15.1L2 22l5-1.3A10 10 0 1 0 12 2z" />
      <path
        fill="#fff"
        d="M8.5 7.5c.3-.3.8-.3 1 .1l1 1.8c.2.3.1.7-.1 1l-.6.6c.6 1.3 1.6 2.3 2.9 2.9l.6-.6c.3-.3.7-.3 1-.1l1.8 1c.4.2.4.7.1 1l-.8.8c-.6.6-1.6.7-2.4.3-2.2-1.1-4-2.9-5.1-5.1-.4-.8-.3-1.8.3-2.4z"
      />
    </svg>
  );
}
