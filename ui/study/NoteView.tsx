import { CloseButton, Loader, Title, Tooltip } from "@mantine/core";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { LazyNoteEditor } from "./LazyNoteEditor";
import type { LinkTarget } from "./linkTargets";
import "./noteView.css";

// An open note over the whole window: its title, its editor (focused at the end of the text),
// and a close button; Escape closes it too, unless something inside (a menu of the editor)
// took the key first. Closing unmounts the editor, which sends its last change.
export function NoteView({
  noteId,
  title,
  onClose,
  onOpenLink,
}: {
  noteId: string;
  title: string;
  onClose: () => void;
  // A wiki link clicked in the note; `focus` when Ctrl or Cmd was held.
  onOpenLink?: (target: LinkTarget, focus: boolean) => void;
}) {
  const { t } = useTranslation("study");
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const rootRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // The editor takes Escape to close one of its menus (and keeps the focus), or else to
      // give up the focus: only the first is not a request to close the note.
      if (event.defaultPrevented) {
        const text = rootRef.current?.querySelector(".bn-editor");
        const fromText = event.target instanceof Node && text?.contains(event.target) === true;
        if (!fromText || text?.contains(document.activeElement) === true) return;
      }
      event.preventDefault();
      closeRef.current();
    };
    // On the document, so the editor's own handlers come first and the canvas's window-wide
    // keys after.
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);
  return (
    <div
      className="note-view"
      ref={rootRef}
      // A paste inside the open note is never the canvas's (it would make a card behind it).
      onPaste={(event) => event.stopPropagation()}
      role="dialog"
      aria-modal="true"
      aria-label={t("noteView", { title })}
      data-testid="note-view"
    >
      <div className="note-view__bar">
        <Title order={1} className="note-view__title">
          {title}
        </Title>
        <Tooltip label={t("closeHint")}>
          <CloseButton
            size="lg"
            aria-label={t("close")}
            onClick={onClose}
            data-testid="note-view-close"
          />
        </Tooltip>
      </div>
      <div className="note-view__column">
        <LazyNoteEditor
          key={noteId}
          noteId={noteId}
          autoFocus
          onOpenLink={onOpenLink}
          fallback={<Loader size="sm" aria-label={t("loading")} />}
        />
      </div>
    </div>
  );
}
