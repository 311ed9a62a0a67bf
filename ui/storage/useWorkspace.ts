import { useSyncExternalStore } from "react";
import { useWorkspaceStore } from "./useWorkspaceStore";
import type { WorkspaceState } from "./workspaceStore";

// Reads one value of the open space; the component re-renders only when that value changes
// (by identity), so selectors must return kept objects.
export function useWorkspace<T>(select: (state: WorkspaceState) => T): T {
  const store = useWorkspaceStore();
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}
