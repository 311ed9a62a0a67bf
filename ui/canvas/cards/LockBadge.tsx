import i18next from "i18next";

// The pin on a locked card; its tooltip says what the lock does.
export function LockBadge() {
  const text = i18next.t("canvas:lock.pin");
  return (
    <span className="card__lock" title={text} aria-label={text} data-testid="lock-badge">
      🔒
    </span>
  );
}
