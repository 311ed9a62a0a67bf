import "./mantineStyles";
import "@xyflow/react/dist/style.css";
import "../canvas/cards/cards.css";
import "./app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setUpLanguage } from "../account/i18n";
import { BridgeClient, createDefaultTransport } from "../bridge/client";
import { WorkspaceStore } from "../storage/workspaceStore";
import { App } from "./App";

// Start: the engine connection and the opening of the space begin at once, while the language
// is set up (every text depends on it) and the first screen renders.
async function start() {
  const client = new BridgeClient(createDefaultTransport());
  const store = new WorkspaceStore();
  store.attach(client);
  client.start();
  void store.load(client);
  await setUpLanguage();
  const root = document.getElementById("root");
  if (root === null) throw new Error("The page has no #root element");
  createRoot(root).render(
    <StrictMode>
      <App client={client} store={store} />
    </StrictMode>,
  );
}

void start();
