import { describe, expect, it, vi } from "vitest";
import { manualTimers } from "./manualTimers.testutil";
import { cardOpensMenu, LongPress, tapToggle } from "./touchGestures";

describe("tapToggle", () => {
  it.each([
    [[], "a", ["a"]],
    [["a"], "a", []],
    [["a", "b"], "c", ["a", "b", "c"]],
    [["a", "b"], "b", ["a"]],
  ])("%j tapped on %s gives %j", (before, id, after) => {
    expect([...tapToggle(new Set(before), id)].sort()).toEqual(after);
  });
});

describe("cardOpensMenu", () => {
  it.each([
    ["sticky", true, 400, true],
    ["folder", false, 1280, true],
    ["folder", true, 1280, false],
    ["file", false, 768, false],
    ["file", false, 769, true],
    ["blockNote", true, 320, true],
  ])("%s, coarse %s, %i wide: %s", (kind, coarse, windowWidth, opens) => {
    expect(cardOpensMenu(kind, { coarse, windowWidth })).toBe(opens);
  });
});

describe("LongPress", () => {
  function setUp() {
    const { timers, advance } = manualTimers();
    let now = 0;
    const fire = vi.fn();
    const press = new LongPress(fire, timers, () => now);
    return {
      press,
      fire,
      wait: (ms: number) => {
        now += ms;
        advance(ms);
      },
    };
  }

  it("fires after 500 ms held still, then swallows the click for 800 ms", () => {
    const { press, fire, wait } = setUp();
    press.down({ x: 10, y: 10 });
    wait(499);
    expect(fire).not.toHaveBeenCalled();
    wait(1);
    expect(fire).toHaveBeenCalledWith({ x: 10, y: 10 });
    wait(800);
    expect(press.swallows()).toBe(true);
    wait(1);
    expect(press.swallows()).toBe(false);
  });

  it.each([
    ["a move within 10 pixels keeps it", { x: 16, y: 18 }, true],
    ["a move past 10 pixels cancels it", { x: 18, y: 18 }, false],
  ])("%s", (_name, to, fires) => {
    const { press, fire, wait } = setUp();
    press.down({ x: 10, y: 10 });
    press.move(to);
    wait(600);
    expect(fire).toHaveBeenCalledTimes(fires ? 1 : 0);
  });

  it("a lifted finger before 500 ms is a tap: nothing fires, no click is swallowed", () => {
    const { press, fire, wait } = setUp();
    press.down({ x: 0, y: 0 });
    wait(300);
    press.cancel();
    wait(600);
    expect(fire).not.toHaveBeenCalled();
    expect(press.swallows()).toBe(false);
  });
});
