import "@mantine/core/styles.css";
import "@xyflow/react/dist/style.css";
import "../canvas/cards/cards.css";
import "./app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setUpLanguage } from "../account/i18n";
import { BridgeClient, createDefaultTransport } from "../bridge/client";
import { WorkspaceStore } from "../storage/workspaceStore";
import { App } from "./App";

// Start: the language first (every text depends on it), then the engine connection and the
// open space.
async function start() {
  await setUpLanguage();
  const client = new BridgeClient(createDefaultTransport());
  const store = new WorkspaceStore();
  const root = document.getElementById("root");
  if (root === null) throw new Error("The page has no #root element");
  createRoot(root).render(
    <StrictMode>
      <App client={client} store={store} />
    </StrictMode>,
  );
}

void start();
