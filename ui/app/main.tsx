import { BridgeClient, createDefaultTransport } from "../bridge/client";
import { paintFirstFrame, releaseFirstFrame } from "../canvas/firstFrame";
import { WorkspaceStore } from "../storage/workspaceStore";

// Start: the engine connection and the opening of the space begin at once. This module is
// small on purpose: the page is parsed and painted (with the loading note of index.html) while
// the interface's larger module, loaded below, is still being fetched and compiled.
async function start() {
  const client = new BridgeClient(createDefaultTransport());
  const store = new WorkspaceStore();
  store.attach(client);
  client.start();
  // The space is read first: its canvas may be drawn from it before the large module takes
  // the page's thread (a failure to open is shown by the interface). That module is fetched
  // and compiled meanwhile (the page's head hints it).
  await store.load(client);
  await paintFirstFrame(store.getState());
  try {
    const { mount } = await import("./mount");
    await mount(client, store);
  } catch (error) {
    // Whatever the page shows then must not stay hidden behind a stale first frame.
    releaseFirstFrame();
    throw error;
  }
}

void start();
