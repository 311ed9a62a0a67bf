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

// The engine's table of card sizes (engine/canvas/testdata/card_sizes.json). Test code only.
export function cardSizeCases<T>(): T {
  return JSON.parse(
    readFileSync(
      new URL("../../../engine/canvas/testdata/card_sizes.json", import.meta.url),
      "utf8",
    ),
  ) as T;
}
