import { describe, expect, test, vi } from "vitest";
import { manualTimers } from "../canvas/manualTimers.testutil";
import type { NoteBlocks } from "./noteBlocks";
import { NoteSaver, type NoteSaverOptions } from "./noteSaver";

const blocks = (text: string): NoteBlocks => [
  { id: "b1", type: "paragraph", props: {}, content: [{ type: "text", text, styles: {} }] },
];

// A saver over a fake bridge: `saves` lists what reached the engine, in order.
function setUp(options: Partial<NoteSaverOptions> = {}) {
  const { timers, advance } = manualTimers();
  const saves: unknown[] = [];
  const save = vi.fn(async (args: { id: string; blocks: NoteBlocks }) => {
    saves.push(args);
  });
  const saver = new NoteSaver({ noteId: "n1", save, timers, ...options });
  return { saver, saves, save, advance };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("NoteSaver", () => {
  test("sends the last change once typing has paused for 300 ms, with the id and blocks only", async () => {
    const { saver, saves, advance } = setUp();
    saver.changed(blocks("a"));
    advance(200);
    saver.changed(blocks("ab"));
    advance(299);
    await settle();
    expect(saves).toEqual([]);
    advance(1);
    await settle();
    expect(saves).toEqual([{ id: "n1", blocks: blocks("ab") }]);
    expect(saver.hasPending).toBe(false);
    // The timer is spent: nothing more is sent later.
    advance(1000);
    await settle();
    expect(saves).toHaveLength(1);
  });

  test("changes given as readers are read once, when the last one is sent", async () => {
    const { saver, saves, advance } = setUp();
    const reads: string[] = [];
    const reader = (text: string) => () => {
      reads.push(text);
      return blocks(text);
    };
    saver.changed(reader("a"));
    saver.changed(reader("ab"));
    saver.changed(reader("abc"));
    expect(reads).toEqual([]);
    advance(300);
    await settle();
    expect(reads).toEqual(["abc"]);
    expect(saves).toEqual([{ id: "n1", blocks: blocks("abc") }]);
  });

  test("a flush sends at once, in a microtask of its own, and cancels the timer", async () => {
    const { saver, saves, advance } = setUp();
    saver.changed(blocks("x"));
    const flushed = saver.flush();
    // Taken synchronously (nothing pending any more), sent only after the current task.
    expect(saver.hasPending).toBe(false);
    expect(saves).toEqual([]);
    await flushed;
    expect(saves).toEqual([{ id: "n1", blocks: blocks("x") }]);
    advance(300);
    await settle();
    expect(saves).toHaveLength(1);
  });

  test("a flush with nothing pending sends nothing and resolves", async () => {
    const { saver, save } = setUp();
    await expect(saver.flush()).resolves.toBeUndefined();
    expect(save).not.toHaveBeenCalled();
  });

  test("the flush returns the save's outcome; a refused save is pending again for the next flush", async () => {
    const onSaveFailed = vi.fn();
    const onSaved = vi.fn();
    let refuse = true;
    const { saver, saves } = setUp({
      onSaved,
      onSaveFailed,
      save: async (args) => {
        if (refuse) throw new Error("The note is too long");
        saves.push(args);
      },
    });
    saver.changed(blocks("kept"));
    await expect(saver.flush()).rejects.toThrow("The note is too long");
    expect(onSaveFailed).toHaveBeenCalledTimes(1);
    expect(onSaved).not.toHaveBeenCalled();
    expect(saver.hasPending).toBe(true);
    refuse = false;
    await saver.flush();
    expect(saves).toEqual([{ id: "n1", blocks: blocks("kept") }]);
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  test("a newer change made while a save failed wins over the failed one", async () => {
    let fail: (error: Error) => void = () => undefined;
    const sent: unknown[] = [];
    const { saver } = setUp({
      save: (args) => {
        sent.push(args);
        // The first save hangs until the test fails it; later ones succeed.
        return sent.length === 1
          ? new Promise((_resolve, reject) => (fail = reject))
          : Promise.resolve();
      },
    });
    saver.changed(blocks("old"));
    const flushed = saver.flush().catch(() => undefined);
    await settle();
    saver.changed(blocks("new"));
    fail(new Error("lost"));
    await flushed;
    await saver.flush();
    expect(sent).toEqual([
      { id: "n1", blocks: blocks("old") },
      { id: "n1", blocks: blocks("new") },
    ]);
  });

  test("a read-only editor never saves", async () => {
    const { saver, save, advance } = setUp({ readOnly: true });
    saver.changed(blocks("typed"));
    expect(saver.hasPending).toBe(false);
    advance(1000);
    await saver.flush();
    expect(save).not.toHaveBeenCalled();
  });
});
