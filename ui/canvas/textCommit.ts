import type { CanvasChild } from "../storage/records";

// The longest text a sticky or text card holds, and the longest card name: the engine refuses
// longer ones with the same limits; checked here first so the text stays in its editor.
export const MAX_CARD_TEXT_LENGTH = 200_000;
export const MAX_NAME_LENGTH = 1_000;

// What to do with the text of a card's editor when it is committed.
export type TextCommit =
  // Send it.
  | { kind: "commit" }
  // Nothing typed: nothing to send.
  | { kind: "unchanged" }
  // Over the limit: keep it in the editor and say so.
  | { kind: "tooLong"; length: number; limit: number }
  // The card was deleted (elsewhere) while it was edited: keep the text for the user.
  | { kind: "deleted" }
  // The card's text was changed elsewhere while it was edited: committing would silently
  // replace that change, so the typed text goes onto a new card beside it instead.
  | { kind: "changedElsewhere"; theirs: string };

// `base` is the card's text when its editor opened; `card` is the card as the view has it now
// (undefined when it is gone); `own` is the text this page last committed to the card, if any
// (an editor reopened before that commit came back has it as a change, but it is no one else's).
export function classifyTextCommit(
  card: CanvasChild | undefined,
  base: string,
  typed: string,
  own?: string,
): TextCommit {
  if (card === undefined || card.kind === "canvas") {
    return typed === base ? { kind: "unchanged" } : { kind: "deleted" };
  }
  if (typed.length > MAX_CARD_TEXT_LENGTH) {
    return { kind: "tooLong", length: typed.length, limit: MAX_CARD_TEXT_LENGTH };
  }
  const current = typeof card.xynode.data.text === "string" ? card.xynode.data.text : "";
  if (current !== base && current !== own && typed !== base && typed !== current) {
    return { kind: "changedElsewhere", theirs: current };
  }
  // An unchanged text is still committed: an empty text card is removed by its commit.
  return { kind: "commit" };
}
