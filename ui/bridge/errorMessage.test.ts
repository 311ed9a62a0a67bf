import { describe, expect, test } from "vitest";
import { DEFAULT_ERROR_FALLBACK, errorMessage } from "./errorMessage";

const long = { note: "x".repeat(300) };

describe("errorMessage", () => {
  test.each<[string, unknown, string]>([
    ["undefined", undefined, DEFAULT_ERROR_FALLBACK],
    ["null", null, DEFAULT_ERROR_FALLBACK],
    ["a string, trimmed", "  Disk full \n", "Disk full"],
    ["a blank string", "   ", DEFAULT_ERROR_FALLBACK],
    ["a lost object's text", "Failed: [object Object]", DEFAULT_ERROR_FALLBACK],
    ["an Error's message", new Error(" Boom "), "Boom"],
    [
      "an Error without message uses its cause",
      new Error("", { cause: { msg: "inner" } }),
      "inner",
    ],
    ["an Error with neither falls to its text", new Error(""), "Error"],
    ["message member", { message: " m " }, "m"],
    ["error_description before details", { details: "d", error_description: "ed" }, "ed"],
    ["details", { details: "d" }, "d"],
    ["error as a string", { error: "e" }, "e"],
    ["error as an object", { error: { message: "nested" } }, "nested"],
    ["error object saying nothing falls through to msg", { error: {}, msg: "m2" }, "m2"],
    ["description", { description: "desc" }, "desc"],
    ["reason", { reason: "r" }, "r"],
    ["hint", { hint: "h" }, "h"],
    ["a blank message is skipped", { message: " ", reason: "r" }, "r"],
    ["statusText with status", { status: 404, statusText: "Not Found" }, "404 Not Found"],
    ["statusText alone", { statusText: "Bad Gateway" }, "Bad Gateway"],
    ["code", { code: "PGRST204" }, "Error code: PGRST204"],
    ["numeric code", { code: 42 }, "Error code: 42"],
    ["other objects as JSON", { a: 1 }, '{"a":1}'],
    ["long JSON is cut", long, `${JSON.stringify(long).slice(0, 197)}...`],
    ["an empty object", {}, DEFAULT_ERROR_FALLBACK],
    ["an empty array", [], DEFAULT_ERROR_FALLBACK],
    ["a number", 42, "42"],
    ["a boolean", false, "false"],
  ])("%s", (_name, value, expected) => {
    expect(errorMessage(value)).toBe(expected);
  });

  test("JSON of exactly 200 characters is kept whole", () => {
    const value = { k: "y".repeat(192) };
    expect(JSON.stringify(value)).toHaveLength(200);
    expect(errorMessage(value)).toBe(JSON.stringify(value));
  });

  test("a cyclic object without a message falls back to its text", () => {
    const value: Record<string, unknown> = {};
    value.self = value;
    expect(errorMessage(value, "fallback")).toBe("fallback");
  });

  test("the fallback can be chosen", () => {
    expect(errorMessage(undefined, "Adding that to the canvas failed.")).toBe(
      "Adding that to the canvas failed.",
    );
  });

  test.each<[string | undefined, string]>([
    ["en", "Invalid login"],
    [undefined, "Invalid login"],
    ["de", "Ungültige Anmeldung"],
  ])("account codes are translated outside English (%s)", (language, expected) => {
    const value = { code: "invalid_credentials", message: "Invalid login" };
    const translateCode = (code: string) =>
      code === "invalid_credentials" ? "Ungültige Anmeldung" : undefined;
    expect(errorMessage(value, undefined, { language, translateCode })).toBe(expected);
  });

  test("codes outside the list are not translated", () => {
    const value = { code: "other", message: "Plain" };
    expect(errorMessage(value, undefined, { language: "de", translateCode: () => "X" })).toBe(
      "Plain",
    );
  });
});
