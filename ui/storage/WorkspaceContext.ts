import { createContext } from "react";
import type { BridgeClient } from "../bridge/client";
import type { FlushRegistry } from "./flushRegistry";
import type { WorkspaceStore } from "./workspaceStore";

export interface WorkspaceContextValue {
  store: WorkspaceStore;
  client: BridgeClient;
  // Edits held outside the engine (open note editors) are sent through it before a flush.
  flushes: FlushRegistry;
}

export const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);
