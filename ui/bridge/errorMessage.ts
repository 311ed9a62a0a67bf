// One rule turns any failure value into one line of text for the user. Every screen that shows
// a failure goes through errorMessage, so the same value always reads the same way.

export const DEFAULT_ERROR_FALLBACK = "An unexpected error occurred.";

// Account error codes that have their own translated text outside English.
export const TRANSLATED_ERROR_CODES = [
  "invalid_credentials",
  "email_not_confirmed",
  "over_email_send_rate_limit",
  "user_already_exists",
  "same_password",
  "weak_password",
] as const;

// Members read in this order for a message; the first that counts wins.
const MESSAGE_MEMBERS = [
  "message",
  "error_description",
  "details",
  "error",
  "msg",
  "description",
  "reason",
  "hint",
] as const;

export interface ErrorMessageOptions {
  // The interface language; codes are translated only outside English.
  language?: string;
  // The translated text for one of TRANSLATED_ERROR_CODES, when there is one.
  translateCode?: (code: string) => string | undefined;
}

// A text counts when it is a non-blank string that does not carry a lost object's text.
function counts(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "" && !value.includes("[object Object]");
}

// The text a value yields by the rule, or undefined when nothing counts (no fallback applied).
function textOf(value: unknown, options: ErrorMessageOptions): string | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "string") return counts(value) ? value.trim() : undefined;
  if (typeof value === "object") {
    const record = value as Record<string, unknown>;
    const code = record.code;
    if (
      options.language !== undefined &&
      options.language !== "en" &&
      typeof code === "string" &&
      (TRANSLATED_ERROR_CODES as readonly string[]).includes(code)
    ) {
      const translated = options.translateCode?.(code);
      if (counts(translated)) return translated.trim();
    }
    if (value instanceof Error) {
      if (counts(value.message)) return value.message.trim();
      const cause = textOf(value.cause, options);
      if (cause !== undefined) return cause;
    }
    for (const member of MESSAGE_MEMBERS) {
      const candidate = record[member];
      if (counts(candidate)) return candidate.trim();
      if (member === "error" && candidate !== null && typeof candidate === "object") {
        const nested = textOf(candidate, options);
        if (nested !== undefined) return nested;
      }
    }
    if (counts(record.statusText)) {
      const status = record.status;
      const prefix = typeof status === "number" && Number.isFinite(status) ? `${status} ` : "";
      return prefix + record.statusText.trim();
    }
    if (counts(code) || (typeof code === "number" && Number.isFinite(code))) {
      return `Error code: ${String(code).trim()}`;
    }
  }
  let json: string | undefined;
  try {
    json = JSON.stringify(value);
  } catch {
    json = undefined; // cycles and big integers have no JSON text
  }
  if (json !== undefined && json !== "{}" && json !== "[]" && !json.includes("[object Object]")) {
    return json.length > 200 ? `${json.slice(0, 197)}...` : json;
  }
  let text: string;
  try {
    text = String(value);
  } catch {
    return undefined; // an object without a usable conversion to text
  }
  return counts(text) ? text.trim() : undefined;
}

// The one-line message for a failure value, or `fallback` when the value says nothing usable.
export function errorMessage(
  value: unknown,
  fallback: string = DEFAULT_ERROR_FALLBACK,
  options: ErrorMessageOptions = {},
): string {
  return textOf(value, options) ?? fallback;
}
