import { readFileSync } from "node:fs";

// The engine's table of arrow and connection cases (engine/canvas/testdata/), read by the
// interface's tests of the same rules so that both sides keep one rule. Test code only.
export function arrowsAndConnectionsCases<T>(): T {
  return JSON.parse(
    readFileSync(
      new URL("../../../engine/canvas/testdata/arrows_and_connections.json", import.meta.url),
      "utf8",
    ),
  ) as T;
}

// One of the engine's tables of card cases (engine/canvas/testdata/<name>.json): card sizes,
// card names. Test code only.
export function engineTable<T>(name: "card_sizes" | "card_names"): T {
  return JSON.parse(
    readFileSync(new URL(`../../../engine/canvas/testdata/${name}.json`, import.meta.url), "utf8"),
  ) as T;
}
