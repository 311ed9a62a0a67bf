import { describe, expect, test } from "vitest";
import { manualTimers } from "./manualTimers.testutil";
import { NoticeBoard } from "./noticeBoard";

const messages = (board: NoticeBoard) => board.getState().map((notice) => notice.message);

describe("NoticeBoard", () => {
  test("a failure notice goes by itself, after a later success, on Escape or when closed", () => {
    const { timers, advance } = manualTimers();
    const board = new NoticeBoard(timers, 8000);
    board.show("failed once");
    advance(7999);
    expect(messages(board)).toEqual(["failed once"]);
    advance(1);
    expect(messages(board)).toEqual([]);

    board.show("failed again");
    board.succeeded();
    expect(messages(board)).toEqual([]);

    board.show("and again");
    board.escape();
    expect(messages(board)).toEqual([]);

    const id = board.show("closed by hand");
    board.dismiss(id);
    expect(messages(board)).toEqual([]);
  });

  test("a newer failure replaces the older and gets the whole lifetime", () => {
    const { timers, advance } = manualTimers();
    const board = new NoticeBoard(timers, 8000);
    board.show("first");
    advance(6000);
    board.show("second");
    advance(6000);
    expect(messages(board)).toEqual(["second"]);
    advance(2000);
    expect(messages(board)).toEqual([]);
  });

  test("a lasting notice stays through time, successes and Escape until closed", () => {
    const { timers, advance } = manualTimers();
    const board = new NoticeBoard(timers, 8000);
    const kept = board.show("text kept", { lasting: true });
    board.show("failed");
    expect(messages(board)).toEqual(["text kept", "failed"]);
    advance(60_000);
    board.succeeded();
    board.escape();
    expect(messages(board)).toEqual(["text kept"]);
    board.dismiss(kept + 100);
    expect(messages(board)).toEqual(["text kept"]);
    board.dismiss(kept);
    expect(messages(board)).toEqual([]);
  });

  test("subscribers hear every change", () => {
    const board = new NoticeBoard(manualTimers().timers);
    let heard = 0;
    const off = board.subscribe(() => (heard += 1));
    board.show("a");
    board.succeeded();
    board.succeeded(); // nothing to clear: no change
    off();
    board.show("b");
    expect(heard).toBe(2);
  });
});
