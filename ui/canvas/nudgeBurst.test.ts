import { describe, expect, test } from "vitest";
import { manualTimers } from "./manualTimers.testutil";
import { NudgeBurst } from "./nudgeBurst";

describe("NudgeBurst", () => {
  test("presses closer together than the quiet time are one commit, after the last", () => {
    const { timers, advance } = manualTimers();
    const commits: string[][] = [];
    const burst = new NudgeBurst((ids) => commits.push(ids), timers, 500);
    for (let press = 0; press < 5; press += 1) {
      burst.nudged(["a"]);
      advance(200);
    }
    expect(commits).toEqual([]);
    advance(300);
    expect(commits).toEqual([["a"]]);
    advance(5000);
    expect(commits).toEqual([["a"]]);
  });

  test("a pause ends the burst; the next press starts another", () => {
    const { timers, advance } = manualTimers();
    const commits: string[][] = [];
    const burst = new NudgeBurst((ids) => commits.push(ids), timers, 500);
    burst.nudged(["a", "b"]);
    advance(600);
    burst.nudged(["b"]);
    advance(600);
    expect(commits).toEqual([["a", "b"], ["b"]]);
  });

  test("flush commits at once and only once; with nothing moved it commits nothing", () => {
    const { timers, advance } = manualTimers();
    const commits: string[][] = [];
    const burst = new NudgeBurst((ids) => commits.push(ids), timers, 500);
    burst.flush();
    burst.nudged([]);
    expect(burst.pending).toBe(false);
    burst.nudged(["a"]);
    expect(burst.pending).toBe(true);
    burst.flush();
    advance(1000);
    expect(commits).toEqual([["a"]]);
  });
});
