import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { errorMessage } from "../bridge/errorMessage";
import { uploadAsset, type ImportedAsset } from "../storage/assets";
import { acceptsDrag, classifyTransfer, contentsOf, settleBounded } from "./dropClassify";
import { isEditableTarget } from "./useCanvasKeys";

type Point = { x: number; y: number };

// Uploads running at once for one drop: enough to overlap the importer's work on small
// pictures without flooding the host with large bodies.
const PARALLEL_UPLOADS = 3;

// Files being added to the canvas, summed over every drop still uploading.
export interface DropProgress {
  count: number;
  loaded: number;
  total: number;
}

export interface CanvasDropOptions {
  canvasId: string;
  wrapper: RefObject<HTMLDivElement | null>;
  // Screen point → canvas units.
  toFlow: (point: Point) => Point;
  // The centre of the visible canvas in canvas units, when the canvas is laid out.
  visibleCenter: () => Point | undefined;
  // Sends one engine command; rejects with the engine's error.
  invoke: <T>(command: string, args: Record<string, unknown>) => Promise<T>;
  // The cards a paste or drop made, to select them.
  onAdded: (ids: string[]) => void;
  // One line for the user; `fallback` is used when a failure carries no message.
  onError: (message: string) => void;
  fallback: string;
  // Told when only folders were dropped: their contents are not read.
  foldersRefused: string;
}

// The progress to show, held outside React state so that a progress event re-renders only the
// notice, never the canvas and its cards.
export interface DropProgressStore {
  get(): DropProgress | null;
  subscribe(listener: () => void): () => void;
}

// The progress of drops and pastes, and files chosen in a picker added the same way (near
// the view's centre).
export interface CanvasDrop extends DropProgressStore {
  addFiles(files: File[]): void;
}

function createProgressStore() {
  let value: DropProgress | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: DropProgress | null) {
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

interface Batch {
  loaded: number[];
  sizes: number[];
}

// Pastes anywhere on the page and drops on the canvas: files are uploaded (bytes by HTTP or the
// app scheme's request body, never inside bridge messages) and become image and file cards in
// one `canvas.addFiles` step; an address becomes a link card. A drop places the cards at its
// point; a paste at the last pointer position over the canvas, else near the view's centre.
// Answers the upload progress to show (null in the store when nothing is uploading).
export function useCanvasDrop(options: CanvasDropOptions): CanvasDrop {
  const latest = useRef(options);
  latest.current = options;
  const [progress] = useState(createProgressStore);
  const batches = useRef(new Set<Batch>());
  // The last pointer position over the canvas, on screen; null once it left.
  const pointer = useRef<Point | null>(null);
  const alive = useRef(new AbortController());

  const publish = useCallback(() => {
    if (alive.current.signal.aborted) return;
    let count = 0;
    let loaded = 0;
    let total = 0;
    for (const batch of batches.current) {
      count += batch.sizes.length;
      for (let i = 0; i < batch.sizes.length; i++) {
        loaded += batch.loaded[i]!;
        total += batch.sizes[i]!;
      }
    }
    progress.set(count === 0 ? null : { count, loaded, total });
  }, [progress]);

  const addFiles = useCallback(
    async (files: File[], at: Point | undefined) => {
      const signal = alive.current.signal;
      const batch: Batch = { loaded: files.map(() => 0), sizes: files.map((file) => file.size) };
      batches.current.add(batch);
      publish();
      let outcomes: PromiseSettledResult<ImportedAsset>[];
      try {
        outcomes = await settleBounded(files, PARALLEL_UPLOADS, (file, index) =>
          uploadAsset(file, {
            signal,
            onProgress: ({ loaded }) => {
              batch.loaded[index] = loaded;
              publish();
            },
          }),
        );
      } finally {
        batches.current.delete(batch);
        publish();
      }
      // The canvas closed while uploading: its cards are not wanted any more.
      if (signal.aborted) return;
      const stored = outcomes.flatMap((outcome) =>
        outcome.status === "fulfilled" ? [outcome.value] : [],
      );
      const failure = outcomes.find((outcome) => outcome.status === "rejected");
      // The files that did arrive still become cards; the first failure is told, else the
      // first notice (a damaged picture that became a plain file).
      if (stored.length > 0) {
        const { canvasId, visibleCenter, invoke, onAdded } = latest.current;
        const place = at !== undefined ? { at } : placeNear(visibleCenter());
        const made = await invoke<{ ids: string[] }>("canvas.addFiles", {
          canvasId,
          ...place,
          files: stored.map(cardFacts),
        });
        onAdded(made.ids);
      }
      if (failure !== undefined) throw failure.reason;
      const notice = stored.find((imported) => imported.notice !== undefined)?.notice;
      if (notice !== undefined) latest.current.onError(notice);
    },
    [publish],
  );

  const addLink = useCallback(async (url: string, at: Point | undefined) => {
    const { canvasId, visibleCenter, invoke, onAdded } = latest.current;
    const place = at !== undefined ? { at } : placeNear(visibleCenter());
    const made = await invoke<{ id: string }>("canvas.addCard", {
      canvasId,
      type: "link",
      data: { url, status: "loading" },
      ...place,
    });
    onAdded([made.id]);
  }, []);

  // Text becomes a note: its card is made (one step), then its blocks are stored. A note whose
  // text could not be stored takes its card back with it, so no empty card is left behind.
  const addNote = useCallback(async (markdown: string, at: Point | undefined) => {
    const { canvasId, visibleCenter, invoke, onAdded } = latest.current;
    const { blocks } = await invoke<{ blocks: unknown[] }>("notes.markdownToBlocks", { markdown });
    const place = at !== undefined ? { at } : placeNear(visibleCenter());
    const made = await invoke<{ id: string }>("canvas.addNote", { canvasId, ...place });
    try {
      await invoke("notes.save", { id: made.id, blocks });
    } catch (error) {
      await invoke("canvas.removeItems", { canvasId, ids: [made.id] }).catch(() => undefined);
      throw error;
    }
    onAdded([made.id]);
  }, []);

  // REQUIRES: the event was not handled and its target is not editable.
  const take = useCallback(
    (transfer: DataTransfer, at: Point | undefined): boolean => {
      const plan = classifyTransfer(contentsOf(transfer));
      if (plan.kind === "none") return false;
      if (plan.kind === "folders") {
        latest.current.onError(latest.current.foldersRefused);
        return true;
      }
      const work =
        plan.kind === "files"
          ? addFiles(plan.files, at)
          : plan.kind === "link"
            ? addLink(plan.url, at)
            : addNote(plan.markdown, at);
      work.catch((error: unknown) => {
        console.error("Adding to the canvas failed", error);
        if (!alive.current.signal.aborted) {
          latest.current.onError(errorMessage(error, latest.current.fallback));
        }
      });
      return true;
    },
    [addFiles, addLink, addNote],
  );

  useEffect(() => {
    const element = options.wrapper.current;
    if (element === null) return;
    const controller = new AbortController();
    alive.current = controller;
    const signal = controller.signal;
    const ignored = (event: Event) =>
      event.defaultPrevented ||
      isEditableTarget(event.target) ||
      isEditableTarget(document.activeElement);

    element.addEventListener(
      "pointermove",
      (event) => {
        pointer.current = { x: event.clientX, y: event.clientY };
      },
      { signal },
    );
    element.addEventListener("pointerleave", () => (pointer.current = null), { signal });
    element.addEventListener(
      "dragover",
      (event) => {
        if (ignored(event) || event.dataTransfer === null) return;
        if (!acceptsDrag(Array.from(event.dataTransfer.types))) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
      },
      { signal },
    );
    element.addEventListener(
      "drop",
      (event) => {
        if (ignored(event) || event.dataTransfer === null) return;
        const at = latest.current.toFlow({ x: event.clientX, y: event.clientY });
        if (take(event.dataTransfer, at)) event.preventDefault();
      },
      { signal },
    );
    document.addEventListener(
      "paste",
      (event) => {
        if (ignored(event) || event.clipboardData === null) return;
        // The pointer's screen point is read in canvas units now: the view may have moved.
        const at = pointer.current !== null ? latest.current.toFlow(pointer.current) : undefined;
        if (take(event.clipboardData, at)) event.preventDefault();
      },
      { signal },
    );
    // Leaving aborts the uploads still running; their cards are not made.
    return () => controller.abort();
  }, [options.wrapper, take]);

  const addPicked = useCallback(
    (files: File[]) => {
      addFiles(files, undefined).catch((error: unknown) => {
        console.error("Adding to the canvas failed", error);
        if (!alive.current.signal.aborted) {
          latest.current.onError(errorMessage(error, latest.current.fallback));
        }
      });
    },
    [addFiles],
  );
  return useMemo(
    () => ({ get: progress.get, subscribe: progress.subscribe, addFiles: addPicked }),
    [progress, addPicked],
  );
}

// What a card is made from: the import record without its message for the user.
function cardFacts(imported: ImportedAsset): Omit<ImportedAsset, "notice"> {
  const facts = { ...imported };
  delete facts.notice;
  return facts;
}

function placeNear(center: Point | undefined): { center?: Point } {
  return center !== undefined ? { center } : {};
}
