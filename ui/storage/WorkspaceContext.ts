import { createContext } from "react";
import type { BridgeClient } from "../bridge/client";
import type { WorkspaceStore } from "./workspaceStore";

export interface WorkspaceContextValue {
  store: WorkspaceStore;
  client: BridgeClient;
}

export const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);
