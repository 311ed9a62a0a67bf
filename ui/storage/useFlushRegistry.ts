import { useContext } from "react";
import type { FlushRegistry } from "./flushRegistry";
import { WorkspaceContext } from "./WorkspaceContext";

// The open space's flush registry.
export function useFlushRegistry(): FlushRegistry {
  const value = useContext(WorkspaceContext);
  if (value === null) throw new Error("useFlushRegistry needs a WorkspaceContext");
  return value.flushes;
}
