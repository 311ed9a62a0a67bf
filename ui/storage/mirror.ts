import type {
  CanvasChild,
  CanvasEntry,
  CanvasRecord,
  DocumentPatch,
  ItemRecord,
  WorkspaceDocument,
} from "./records";

// The interface's read-only copy of the open document, flattened by id. A new mirror is made
// for every change; every canvas and card that did not change keeps its object, so views keyed
// on those objects skip them.
export interface Mirror {
  readonly documentId: string;
  readonly canvases: ReadonlyMap<string, CanvasEntry>;
  readonly items: ReadonlyMap<string, ItemRecord>;
}

export const EMPTY_MIRROR: Mirror = { documentId: "", canvases: new Map(), items: new Map() };

// Builds the mirror of a whole document (the answer of document.snapshot).
export function mirrorFromDocument(document: WorkspaceDocument): Mirror {
  const canvases = new Map<string, CanvasEntry>();
  const items = new Map<string, ItemRecord>();
  const visit = (canvas: CanvasRecord, parentId: string | null) => {
    const { items: children, ...rest } = canvas;
    canvases.set(canvas.id, {
      ...(rest as Omit<CanvasEntry, "parentId" | "itemIds">),
      parentId,
      itemIds: children.map((child) => child.id),
    });
    for (const child of children) {
      if (child.kind === "canvas") visit(child as CanvasRecord, canvas.id);
      else items.set(child.id, { ...(child as Omit<ItemRecord, "parentId">), parentId: canvas.id });
    }
  };
  visit(document.root, null);
  return { documentId: document.documentId, canvases, items };
}

// Applies one "document.patch": drop what was removed (with everything below a removed
// canvas), put canvases and cards by id, and let each listed canvas's itemIds give its
// children and their order. An empty patch returns the mirror itself.
export function applyPatch(mirror: Mirror, patch: DocumentPatch): Mirror {
  if (patch.canvases.length === 0 && patch.items.length === 0 && patch.removed.length === 0) {
    return mirror.documentId === patch.documentId || patch.documentId === undefined
      ? mirror
      : { ...mirror, documentId: patch.documentId };
  }
  const canvases = new Map(mirror.canvases);
  const items = new Map(mirror.items);
  const removeCanvas = (id: string) => {
    const canvas = canvases.get(id);
    if (canvas === undefined) return;
    canvases.delete(id);
    for (const childId of canvas.itemIds) {
      if (canvases.has(childId)) removeCanvas(childId);
      else items.delete(childId);
    }
  };
  for (const id of patch.removed) {
    if (canvases.has(id)) removeCanvas(id);
    else items.delete(id);
  }
  for (const canvas of patch.canvases) canvases.set(canvas.id, canvas);
  for (const item of patch.items) items.set(item.id, item);
  return { documentId: patch.documentId ?? mirror.documentId, canvases, items };
}

// The children of a canvas in stacking order; ids the mirror does not hold are skipped.
export function canvasChildren(mirror: Mirror, canvasId: string): CanvasChild[] {
  const canvas = mirror.canvases.get(canvasId);
  if (canvas === undefined) return [];
  const children: CanvasChild[] = [];
  for (const id of canvas.itemIds) {
    const child = mirror.items.get(id) ?? mirror.canvases.get(id);
    if (child !== undefined) children.push(child);
  }
  return children;
}
