import { MantineProvider } from "@mantine/core";
import { useMemo, useState } from "react";
import type { BridgeClient } from "../bridge/client";
import { CanvasScreen } from "../canvas/CanvasScreen";
import { FlushRegistry } from "../storage/flushRegistry";
import { WorkspaceContext } from "../storage/WorkspaceContext";
import type { WorkspaceStore } from "../storage/workspaceStore";
import { memoryColorSchemeManager, resolveCssVariables, THEME } from "../theme/theme";

// The page: `client` is started and `store` attached and loading before the first render.
export function App({ client, store }: { client: BridgeClient; store: WorkspaceStore }) {
  const context = useMemo(() => ({ client, store, flushes: new FlushRegistry() }), [client, store]);
  const [colorSchemes] = useState(memoryColorSchemeManager);
  return (
    <MantineProvider
      theme={THEME}
      cssVariablesResolver={resolveCssVariables}
      colorSchemeManager={colorSchemes}
      defaultColorScheme="light"
    >
      <WorkspaceContext.Provider value={context}>
        <CanvasScreen />
      </WorkspaceContext.Provider>
    </MantineProvider>
  );
}
