// Whether the user asked for less motion: view moves then happen at once and cards are not
// animated in or out.
export function prefersReducedMotion(): boolean {
  return (
    typeof window !== "undefined" &&
    typeof window.matchMedia === "function" &&
    window.matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

// An animation's duration, or 0 when the user asked for less motion.
export function motionMs(ms: number): number {
  return prefersReducedMotion() ? 0 : ms;
}
