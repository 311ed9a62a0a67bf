import { MantineProvider } from "@mantine/core";
import { useEffect, useMemo } from "react";
import type { BridgeClient } from "../bridge/client";
import { CanvasScreen } from "../canvas/CanvasScreen";
import { WorkspaceContext } from "../storage/WorkspaceContext";
import type { WorkspaceStore } from "../storage/workspaceStore";

export function App({ client, store }: { client: BridgeClient; store: WorkspaceStore }) {
  const context = useMemo(() => ({ client, store }), [client, store]);
  useEffect(() => {
    const detach = store.attach(client);
    client.start();
    void store.load(client);
    return () => {
      detach();
      client.stop();
    };
  }, [client, store]);
  return (
    <MantineProvider>
      <WorkspaceContext.Provider value={context}>
        <CanvasScreen />
      </WorkspaceContext.Provider>
    </MantineProvider>
  );
}
