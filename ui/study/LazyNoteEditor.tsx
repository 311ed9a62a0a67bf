import { lazy, Suspense } from "react";
import type { NoteEditorProps } from "./NoteEditor";

// The editor and its styles are a chunk of their own, fetched the first time a note opens.
const NoteEditor = lazy(() => import("./NoteEditor"));

export function LazyNoteEditor(props: NoteEditorProps) {
  return (
    <Suspense fallback={props.fallback ?? null}>
      <NoteEditor {...props} />
    </Suspense>
  );
}
