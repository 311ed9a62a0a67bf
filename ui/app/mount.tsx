import "./mantineStyles";
import "../theme/fonts";
import "@xyflow/react/dist/style.css";
import "../theme/theme.css";
import "../theme/flow.css";
import "../canvas/cards/cards.css";
import "../canvas/toolbars.css";
import "./app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setUpLanguage } from "../account/i18n";
import type { BridgeClient } from "../bridge/client";
import type { WorkspaceStore } from "../storage/workspaceStore";
import { App } from "./App";

// The interface proper: the language (every text depends on it), then the first render.
export async function mount(client: BridgeClient, store: WorkspaceStore): Promise<void> {
  await setUpLanguage();
  const root = document.getElementById("root");
  if (root === null) throw new Error("The page has no #root element");
  createRoot(root).render(
    <StrictMode>
      <App client={client} store={store} />
    </StrictMode>,
  );
}
