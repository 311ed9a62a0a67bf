import { useRef } from "react";
import { useCardActions } from "./cardActions";

// The in-place editor of a section's title or a folder's name: Enter or leaving it stores the
// name, Escape keeps the old one.
export function NameEditor({ id, name, label }: { id: string; name: string; label: string }) {
  const actions = useCardActions();
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    actions.finishRename(id, value);
  };
  return (
    <input
      className="card__name-editor nodrag nowheel nopan"
      data-testid="name-editor"
      aria-label={label}
      defaultValue={name}
      autoFocus
      onFocus={(event) => event.currentTarget.select()}
      onBlur={(event) => finish(event.currentTarget.value)}
      onPointerDown={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") finish(event.currentTarget.value);
        if (event.key === "Escape") finish(null);
      }}
    />
  );
}
