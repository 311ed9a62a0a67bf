import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { isWebAddress, webAddress } from "./webAddress";

// The table the engine's card rules test reads too.
const table = fs
  .readFileSync(
    path.resolve(
      path.dirname(fileURLToPath(import.meta.url)),
      "../../engine/canvas/testdata/web_addresses.txt",
    ),
    "utf8",
  )
  .split("\n")
  .filter((line) => line !== "" && !line.startsWith("#"))
  .map((line) => {
    const tab = line.indexOf("\t");
    return [line.slice(tab + 1), line.slice(0, tab) === "yes"] as const;
  });

describe("web addresses", () => {
  test.each(table)("%j is a web address: %s", (address, yes) => {
    expect(isWebAddress(address)).toBe(yes);
  });

  test("typed text is trimmed first", () => {
    expect(webAddress("  http://x.org \n")).toBe("http://x.org");
    expect(webAddress(" javascript:alert(1) ")).toBeUndefined();
    expect(webAddress("   ")).toBeUndefined();
  });
});
