import i18next from "i18next";

// A padlock drawn in the text colour (no emoji font needed).
export function LockIcon({ open = false, size = 12 }: { open?: boolean; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" fill="none">
      <rect x="3" y="7" width="10" height="8" rx="1.5" fill="currentColor" />
      <path
        d={open ? "M5.5 7V4.5a2.5 2.5 0 0 1 5-0.5" : "M5.5 7V4.5a2.5 2.5 0 0 1 5 0V7"}
        stroke="currentColor"
        strokeWidth="1.6"
      />
    </svg>
  );
}

// The pin on a locked card; its tooltip says what the lock does.
export function LockBadge() {
  const text = i18next.t("canvas:lock.pin");
  return (
    <span className="card__lock" title={text} aria-label={text} data-testid="lock-badge">
      <LockIcon />
    </span>
  );
}
