import { expect, test } from "vitest";
import { LinkTargetCache, type LinkTarget } from "./linkTargets";

test("targets asked together are read in one request and kept until reset", async () => {
  const requests: string[][] = [];
  const note: LinkTarget = { id: "n", kind: "note", title: "Plan", canvasId: "root" };
  const cache = new LinkTargetCache({
    invoke: async <T>(_command: string, args?: Record<string, unknown>) => {
      const ids = (args?.ids ?? []) as string[];
      requests.push(ids);
      return Object.fromEntries(ids.map((id) => [id, id === "n" ? note : null])) as T;
    },
  });
  const [a, b, again] = await Promise.all([cache.get("n"), cache.get("gone"), cache.get("n")]);
  expect(a).toEqual(note);
  expect(b).toBeNull(); // a broken link
  expect(again).toEqual(note);
  expect(requests).toEqual([["n", "gone"]]);
  await cache.get("n");
  expect(requests).toHaveLength(1);
  cache.reset();
  await cache.get("n");
  expect(requests).toEqual([["n", "gone"], ["n"]]);
});
