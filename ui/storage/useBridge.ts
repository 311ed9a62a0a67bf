import { useContext } from "react";
import { WorkspaceContext } from "./WorkspaceContext";
import type { BridgeClient } from "../bridge/client";

// The engine client of the open space, for views that send commands.
export function useBridge(): BridgeClient {
  const value = useContext(WorkspaceContext);
  if (value === null) throw new Error("useBridge needs a WorkspaceContext");
  return value.client;
}
