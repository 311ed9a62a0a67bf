import type { FlushRegistry } from "../storage/flushRegistry";

export interface LeaveTargets {
  document: Pick<Document, "addEventListener" | "removeEventListener" | "visibilityState">;
  window: Pick<Window, "addEventListener" | "removeEventListener">;
  registry: FlushRegistry;
}

// Sends an open editor's pending change whenever the page may be going away (it becomes
// hidden, or is being unloaded) and whenever the session's flush registry runs. Failures are
// not reported here: the engine keeps and retries the saves it took, and the editor tells the
// ones it refused. Returns the function that stops it.
export function flushOnLeave(flush: () => Promise<void>, targets: LeaveTargets): () => void {
  const quietly = () => flush().catch(() => undefined);
  const onVisibility = () => {
    if (targets.document.visibilityState === "hidden") void quietly();
  };
  const onPageHide = () => void quietly();
  targets.document.addEventListener("visibilitychange", onVisibility);
  targets.window.addEventListener("pagehide", onPageHide);
  const unregister = targets.registry.register(quietly);
  return () => {
    unregister();
    targets.document.removeEventListener("visibilitychange", onVisibility);
    targets.window.removeEventListener("pagehide", onPageHide);
  };
}
