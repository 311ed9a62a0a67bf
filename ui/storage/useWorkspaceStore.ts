import { useContext } from "react";
import { WorkspaceContext } from "./WorkspaceContext";
import type { WorkspaceStore } from "./workspaceStore";

export function useWorkspaceStore(): WorkspaceStore {
  const value = useContext(WorkspaceContext);
  if (value === null) throw new Error("useWorkspaceStore needs a WorkspaceContext");
  return value.store;
}
