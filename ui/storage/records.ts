// The document's records as the engine sends them. The mirror never changes them in place.

export interface XYPosition {
  readonly x: number;
  readonly y: number;
}

export interface XYNode {
  readonly id: string;
  readonly type: string;
  readonly position: XYPosition;
  readonly width?: number;
  readonly height?: number;
  readonly measured?: { readonly width?: number; readonly height?: number };
  readonly data: Readonly<Record<string, unknown>>;
}

// A card (every item that is not a folder).
export interface ItemRecord {
  readonly id: string;
  readonly name: string;
  readonly kind: "node";
  readonly xynode: XYNode;
  readonly collapsed?: true;
  readonly locked?: true;
  // The canvas holding the card (added by the engine's patches and by the mirror).
  readonly parentId: string;
}

// A canvas without its items: the root, a folder or a study canvas.
export interface CanvasEntry {
  readonly id: string;
  readonly name: string;
  readonly kind: "canvas";
  readonly xynode: XYNode;
  readonly locked?: true;
  readonly studyForFileId?: string;
  readonly parentId: string | null;
  // Its connections as the engine stores them (engine records; read through edgesOf).
  readonly edges?: readonly unknown[];
  // Ids of its cards and folders in stacking order (later ones drawn above).
  readonly itemIds: readonly string[];
}

// The canvas record as it appears inside a full document (document.snapshot).
export interface CanvasRecord {
  readonly id: string;
  readonly name: string;
  readonly kind: "canvas";
  readonly xynode: XYNode;
  readonly items: readonly (CanvasRecord | Omit<ItemRecord, "parentId">)[];
  readonly edges: readonly unknown[];
  readonly locked?: true;
  readonly studyForFileId?: string;
  readonly [member: string]: unknown;
}

export interface WorkspaceDocument {
  readonly documentId: string;
  readonly version: number;
  readonly root: CanvasRecord;
}

export interface DocumentPatch {
  // The engine numbers its patches 1, 2, 3...; a snapshot names the last one it includes.
  readonly seq?: number;
  readonly documentId: string;
  readonly canvases: readonly Omit<CanvasEntry, never>[];
  readonly items: readonly ItemRecord[];
  readonly removed: readonly string[];
}

export interface NoteIndexEntry {
  readonly preview: string;
  readonly plainText: string;
  readonly links?: readonly string[];
  readonly updatedAt?: number;
}

export interface SessionStatus {
  readonly error: string | null;
}

export interface HistoryState {
  readonly canUndo: boolean;
  readonly canRedo: boolean;
}

// What a canvas shows: its cards, and its folders as their canvas entries.
export type CanvasChild = ItemRecord | CanvasEntry;

export function isFolder(child: CanvasChild): child is CanvasEntry {
  return child.kind === "canvas";
}
