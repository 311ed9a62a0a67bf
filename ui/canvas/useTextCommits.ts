import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../bridge/errorMessage";
import type { CanvasChild } from "../storage/records";
import { useBridge } from "../storage/useBridge";
import type { NoticeBoard } from "./noticeBoard";
import { classifyTextCommit } from "./textCommit";

// Which card's text is open in its in-place editor, and the texts the canvas did not take.
export interface CardEditing {
  readonly editingId: string | null;
  // Opens or closes editors; never closes one that holds a refused text.
  setEditingId(next: string | null | ((current: string | null) => string | null)): void;
  // Sets the editing card regardless of held texts (the commit machinery's own use).
  readonly setEditingIdNow: (
    next: string | null | ((current: string | null) => string | null),
  ) => void;
  // Texts the canvas did not take (too long, refused by the engine), by card: their editor
  // stays open (or opens again) with the text until it is taken or discarded.
  readonly held: { current: Map<string, { text: string; notice: number }> };
  // Cards whose closing editor's next commit is dropped (the user discarded the text).
  readonly discarded: { current: Set<string> };
}

export function useCardEditing(): CardEditing {
  const [editingId, setEditingIdNow] = useState<string | null>(null);
  const held = useRef(new Map<string, { text: string; notice: number }>());
  const discarded = useRef(new Set<string>());
  const setEditingId = useCallback(
    (next: string | null | ((current: string | null) => string | null)) => {
      setEditingIdNow((current) => {
        const value = typeof next === "function" ? next(current) : next;
        return current !== null && value !== current && held.current.has(current) ? current : value;
      });
    },
    [],
  );
  return { editingId, setEditingId, setEditingIdNow, held, discarded };
}

interface TextCommitOptions {
  canvasId: string;
  // The canvas's cards now.
  children: readonly CanvasChild[];
  // The card with this id on the canvas now, if any.
  lookup: (id: string) => CanvasChild | undefined;
  // One user action, its failure told in a notice (null on failure).
  run: <T>(command: string, args?: Record<string, unknown>) => Promise<T | null>;
  notices: NoticeBoard;
  selectOnly: (id: string) => void;
}

export interface TextCommits {
  // Commits the text typed into a sticky or text card (see CardActions.commitText).
  commitText(id: string, text: string, base: string): boolean;
  draftOf(id: string): string | undefined;
  // The last record of a card seen on this canvas, also after it was deleted.
  seenRecord(id: string): CanvasChild | undefined;
}

// Commits of sticky and text cards' texts typed in place. Nothing typed is lost: a text the
// engine refuses or that is too long stays in its editor with a notice; the text of a card
// deleted or changed elsewhere meanwhile is offered back or put on a new card beside it.
export function useTextCommits(editing: CardEditing, options: TextCommitOptions): TextCommits {
  const { t } = useTranslation("canvas");
  const client = useBridge();
  const { canvasId, children, run, notices, selectOnly } = options;
  const { held, discarded, setEditingIdNow } = editing;
  const lookupRef = useRef(options.lookup);
  lookupRef.current = options.lookup;
  const lookup = useCallback((id: string) => lookupRef.current(id), []);
  // The text this page last committed to each card.
  const ownCommits = useRef(new Map<string, string>());

  // Records of cards seen on this canvas, so a card deleted elsewhere while it was edited can
  // be made again with the text typed into it.
  const seen = useRef(new Map<string, CanvasChild>());
  for (const child of children) seen.current.set(child.id, child);

  const cardWord = useCallback(
    (id: string) => {
      const record = seen.current.get(id);
      return t(
        record?.kind === "node" && record.xynode.type === "text" ? "text.textCard" : "text.sticky",
      );
    },
    [t],
  );

  // Keeps `text` in the editor of card `id`, with a notice saying why; replaces an earlier
  // notice of the same card.
  const hold = useCallback(
    (id: string, text: string, message: string) => {
      const earlier = held.current.get(id);
      if (earlier !== undefined) notices.dismiss(earlier.notice);
      const notice = notices.show(message, {
        lasting: true,
        actions: [
          {
            label: t("text.discard"),
            run: () => {
              held.current.delete(id);
              // The closing editor's last commit of this text is dropped, and only that one.
              discarded.current.add(id);
              setEditingIdNow((current) => (current === id ? null : current));
              setTimeout(() => discarded.current.delete(id), 0);
            },
          },
        ],
      });
      held.current.set(id, { text, notice });
      setEditingIdNow(id);
    },
    [notices, t, held, discarded, setEditingIdNow],
  );
  const release = useCallback(
    (id: string) => {
      const earlier = held.current.get(id);
      if (earlier === undefined) return;
      held.current.delete(id);
      notices.dismiss(earlier.notice);
    },
    [notices, held],
  );

  // A new card of the same kind as `record` at `at`, holding `text`; selected.
  const remake = useCallback(
    async (record: CanvasChild, text: string, at: { x: number; y: number }) => {
      if (record.kind === "canvas") return;
      const data = record.xynode.data;
      const made =
        record.xynode.type === "text"
          ? await run<{ id: string }>("canvas.addText", { canvasId, at })
          : await run<{ id: string }>("canvas.addSticky", {
              canvasId,
              at,
              ...(typeof data.style === "string" ? { style: data.style } : {}),
              ...(typeof data.color === "string" ? { color: data.color } : {}),
            });
      if (made === null) return;
      if ((await run("canvas.commitText", { canvasId, id: made.id, text })) !== null) {
        selectOnly(made.id);
      }
    },
    [run, canvasId, selectOnly],
  );

  const copyText = useCallback(
    (text: string) => {
      navigator.clipboard.writeText(text).then(
        () => notices.show(t("text.copied")),
        (error: unknown) => notices.show(t("failed", { message: errorMessage(error) })),
      );
    },
    [notices, t],
  );

  // The text of a card whose text was changed elsewhere while it was edited goes onto a new
  // card beside it, and the user is told.
  const keepBeside = useCallback(
    (id: string, text: string) => {
      const card = lookup(id);
      if (card !== undefined && card.kind === "node") {
        const { x, y } = card.xynode.position;
        const width = card.xynode.width ?? card.xynode.measured?.width ?? 200;
        void remake(card, text, { x: x + width + 32, y });
      }
      notices.show(t("text.changedElsewhere", { card: cardWord(id) }), { lasting: true });
    },
    [notices, t, remake, cardWord, lookup],
  );

  const commitText = useCallback(
    (id: string, text: string, base: string): boolean => {
      if (discarded.current.delete(id)) return true;
      const card = lookup(id);
      const verdict = classifyTextCommit(card, base, text, ownCommits.current.get(id));
      const closeEditor = () => setEditingIdNow((current) => (current === id ? null : current));
      switch (verdict.kind) {
        case "unchanged":
          release(id);
          closeEditor();
          return true;
        case "tooLong":
          hold(
            id,
            text,
            t("text.tooLong", {
              card: cardWord(id),
              limit: verdict.limit.toLocaleString("en-US"),
              length: verdict.length.toLocaleString("en-US"),
            }),
          );
          return false;
        case "deleted": {
          release(id);
          closeEditor();
          const record = seen.current.get(id);
          notices.show(t("text.deletedElsewhere", { card: cardWord(id) }), {
            lasting: true,
            actions: [
              ...(record !== undefined
                ? [
                    {
                      label: t("text.restore"),
                      run: () => void remake(record, text, record.xynode.position),
                    },
                  ]
                : []),
              { label: t("text.copy"), keep: true, run: () => copyText(text) },
            ],
          });
          return true;
        }
        case "changedElsewhere": {
          release(id);
          closeEditor();
          keepBeside(id, text);
          return true;
        }
        case "commit": {
          release(id);
          closeEditor();
          ownCommits.current.set(id, text);
          // The engine writes only while the stored text is the one this page sees: a commit
          // of another window that this page has not heard of yet is never overwritten.
          const seenText =
            card !== undefined && card.kind === "node" && typeof card.xynode.data.text === "string"
              ? card.xynode.data.text
              : "";
          client
            .invoke<{ conflict?: boolean }>("canvas.commitText", {
              canvasId,
              id,
              text,
              base: seenText,
            })
            .then(
              (result) => {
                if (result?.conflict === true) {
                  ownCommits.current.delete(id);
                  keepBeside(id, text);
                  return;
                }
                notices.succeeded();
              },
              (error: unknown) => {
                if (lookup(id) === undefined) {
                  // Deleted meanwhile: told and kept like any text of a deleted card.
                  commitTextRef.current(id, text, base);
                  return;
                }
                hold(id, text, t("text.refused", { message: errorMessage(error) }));
              },
            );
          return true;
        }
      }
    },
    [
      client,
      canvasId,
      notices,
      t,
      hold,
      release,
      remake,
      copyText,
      cardWord,
      keepBeside,
      lookup,
      discarded,
      setEditingIdNow,
    ],
  );
  const commitTextRef = useRef(commitText);
  commitTextRef.current = commitText;

  return {
    commitText: useCallback(
      (id: string, text: string, base: string) => commitTextRef.current(id, text, base),
      [],
    ),
    draftOf: useCallback((id: string) => held.current.get(id)?.text, [held]),
    seenRecord: useCallback((id: string) => seen.current.get(id), []),
  };
}
