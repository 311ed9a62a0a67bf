import type { BridgeClient } from "../bridge/client";

// Where a wiki link leads, as the engine resolves it (notes.linkTargets): a canvas (the home
// canvas or a folder) or any other item, with its current title; null for a broken link (the
// target was deleted or never existed).
export interface LinkTarget {
  id: string;
  kind: "canvas" | "note";
  title: string;
  canvasId: string;
}

// Link targets asked for within one frame go to the engine as one request; answers are kept
// until `reset` (the document or the notes changed, so titles may have too).
export class LinkTargetCache {
  private readonly known = new Map<string, Promise<LinkTarget | null>>();
  private waiting = new Map<string, ((target: LinkTarget | null) => void)[]>();
  private scheduled = false;

  constructor(private readonly client: Pick<BridgeClient, "invoke">) {}

  get(id: string): Promise<LinkTarget | null> {
    let known = this.known.get(id);
    if (known === undefined) {
      known = new Promise((resolve) => {
        const list = this.waiting.get(id) ?? [];
        list.push(resolve);
        this.waiting.set(id, list);
      });
      this.known.set(id, known);
      this.schedule();
    }
    return known;
  }

  reset(): void {
    this.known.clear();
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    queueMicrotask(() => {
      this.scheduled = false;
      const batch = this.waiting;
      this.waiting = new Map();
      const ids = [...batch.keys()];
      this.client.invoke<Record<string, LinkTarget | null>>("notes.linkTargets", { ids }).then(
        (targets) => {
          for (const [id, resolvers] of batch) resolvers.forEach((r) => r(targets[id] ?? null));
        },
        () => {
          // Unknown for now: shown as broken, asked again after the next change.
          for (const [id, resolvers] of batch) {
            this.known.delete(id);
            resolvers.forEach((r) => r(null));
          }
        },
      );
    });
  }
}
