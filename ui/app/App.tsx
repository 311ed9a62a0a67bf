import { MantineProvider } from "@mantine/core";
import { useMemo, useState } from "react";
import type { BridgeClient } from "../bridge/client";
import { CanvasScreen } from "../canvas/CanvasScreen";
import { FlushRegistry } from "../storage/flushRegistry";
import { WorkspaceContext } from "../storage/WorkspaceContext";
import type { WorkspaceStore } from "../storage/workspaceStore";
import { resolveCssVariables, THEME } from "../theme/theme";
import { themeColorSchemeManager } from "../theme/themePreference";

// The page: `client` is started and `store` attached and loading before the first render.
export function App({ client, store }: { client: BridgeClient; store: WorkspaceStore }) {
  const context = useMemo(() => ({ client, store, flushes: new FlushRegistry() }), [client, store]);
  // The colour scheme follows the theme preference (the system's unless one is chosen).
  const [colorSchemes] = useState(() => themeColorSchemeManager(window.localStorage));
  return (
    <MantineProvider
      theme={THEME}
      cssVariablesResolver={resolveCssVariables}
      colorSchemeManager={colorSchemes}
      defaultColorScheme="auto"
    >
      <WorkspaceContext.Provider value={context}>
        <CanvasScreen />
      </WorkspaceContext.Provider>
    </MantineProvider>
  );
}
