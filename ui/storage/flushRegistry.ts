// Work that holds edits outside the engine (an open note editor's pending change) registers a
// function here that sends them now. Anything that needs every edit with the engine (applying
// an update, leaving the space) runs `flushAll` before it asks the engine to flush.
export type FlushFunction = () => unknown;

export class FlushRegistry {
  private readonly functions = new Set<{ run: FlushFunction }>();

  // Returns the function that unregisters it; registering the same function twice gives two
  // entries, each removed by its own unregister.
  register(run: FlushFunction): () => void {
    const entry = { run };
    this.functions.add(entry);
    return () => {
      this.functions.delete(entry);
    };
  }

  // Runs every registered function at once and resolves when all have settled. A function's
  // failure is its own to report; it never stops the others.
  async flushAll(): Promise<void> {
    await Promise.allSettled([...this.functions].map((entry) => Promise.resolve().then(entry.run)));
  }
}
