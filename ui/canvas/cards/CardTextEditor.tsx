import { useEffect, useRef } from "react";
import { useCardActions } from "./cardActions";

// The in-place editor of a sticky or text card: plain text, lines starting with "• " are
// bullets. Leaving it (blur, Escape) commits the text as one step.
export function CardTextEditor({ id, text }: { id: string; text: string }) {
  const actions = useCardActions();
  const committed = useRef(false);
  // What is typed so far (the element may be gone when the editor unmounts).
  const typed = useRef(text);
  const commit = (value: string) => {
    if (committed.current) return;
    committed.current = true;
    actions.commitText(id, value);
  };
  // A browser may drop the editor without a blur (the card closed from elsewhere): typed text
  // is still committed.
  const latest = useRef({ actions, id, text });
  latest.current = { actions, id, text };
  useEffect(
    () => () => {
      const value = typed.current;
      const { actions: last, id: lastId, text: initial } = latest.current;
      if (!committed.current && value !== initial) {
        committed.current = true;
        last.commitText(lastId, value);
      }
    },
    [],
  );
  return (
    <textarea
      className="card__editor nodrag nowheel nopan"
      data-testid="card-editor"
      defaultValue={text}
      autoFocus
      onFocus={(event) => {
        const end = event.currentTarget.value.length;
        event.currentTarget.setSelectionRange(end, end);
      }}
      onChange={(event) => {
        typed.current = event.currentTarget.value;
      }}
      onBlur={(event) => commit(event.currentTarget.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Escape") event.currentTarget.blur();
      }}
    />
  );
}
