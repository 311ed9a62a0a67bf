// The one rule for what a link card may hold, as the engine applies it to every write of a
// link card (engine/canvas/card_limits.h, IsWebAddress): http or https, the scheme in any
// case, something after "//", and no space, tab or line break. Both test suites read the same
// table of cases (engine/canvas/testdata/web_addresses.txt). Checked here too so that the link
// entry and a drop can tell at once, before asking the engine.

export function isWebAddress(url: string): boolean {
  return /^https?:\/\/[^ \t\r\n]+$/i.test(url);
}

// The typed or dropped text, trimmed, when it is a web address; else undefined.
export function webAddress(text: string): string | undefined {
  const trimmed = text.trim();
  return isWebAddress(trimmed) ? trimmed : undefined;
}
