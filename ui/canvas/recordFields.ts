// Reading the loosely typed fields of card records.

// The field's text, or "" when it holds something else.
export function stringOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}
