import { BridgeClient, createDefaultTransport } from "../bridge/client";
import { WorkspaceStore } from "../storage/workspaceStore";

// Start: the engine connection and the opening of the space begin at once. This module is
// small on purpose: the page is parsed and painted (with the loading note of index.html) while
// the interface's larger module, loaded below, is still being fetched and compiled.
async function start() {
  const client = new BridgeClient(createDefaultTransport());
  const store = new WorkspaceStore();
  store.attach(client);
  client.start();
  void store.load(client);
  const { mount } = await import("./mount");
  await mount(client, store);
}

void start();
