import { useEffect, useRef } from "react";
import { useCardActions } from "./cardActions";

// The in-place editor of a sticky or text card: plain text, lines starting with "• " are
// bullets. Leaving it (blur, Escape) commits the text as one step. A text the canvas does not
// take (too long, refused) stays here: the next blur commits it again. `label` names the field
// for assistive technology (the card kind's name).
export function CardTextEditor({ id, text, label }: { id: string; text: string; label: string }) {
  const actions = useCardActions();
  // The card's text when the editor opened: what a change made elsewhere meanwhile is told
  // from. A text kept from a refused commit opens in place of the card's.
  const [base] = useStateOnce(text);
  const [initial] = useStateOnce(() => actions.draftOf(id) ?? text);
  const committed = useRef(false);
  // What is typed so far (the element may be gone when the editor unmounts).
  const typed = useRef(initial);
  const commit = (value: string) => {
    if (committed.current) return;
    committed.current = actions.commitText(id, value, base);
  };
  // A browser may drop the editor without a blur (the card closed or deleted from elsewhere):
  // typed text is still committed.
  const latest = useRef({ actions, id });
  latest.current = { actions, id };
  useEffect(
    () => () => {
      const value = typed.current;
      const { actions: last, id: lastId } = latest.current;
      if (!committed.current && value !== base) {
        committed.current = true;
        last.commitText(lastId, value, base);
      }
    },
    [base],
  );
  return (
    <textarea
      className="card__editor nodrag nowheel nopan"
      data-testid="card-editor"
      aria-label={label}
      defaultValue={initial}
      autoFocus
      onFocus={(event) => {
        const end = event.currentTarget.value.length;
        event.currentTarget.setSelectionRange(end, end);
      }}
      onChange={(event) => {
        typed.current = event.currentTarget.value;
        committed.current = false;
      }}
      onBlur={(event) => commit(event.currentTarget.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") event.currentTarget.blur();
      }}
    />
  );
}

// A value fixed at the first render.
function useStateOnce<T>(value: T | (() => T)): [T] {
  const ref = useRef<{ value: T } | null>(null);
  ref.current ??= { value: typeof value === "function" ? (value as () => T)() : value };
  return [ref.current.value];
}
