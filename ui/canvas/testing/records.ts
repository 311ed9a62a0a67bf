import type { CanvasChild } from "../../storage/records";

// A card record on the home canvas for tests: kind `type`, at (0, 0), with `data`.
export function cardRecord(
  type: string,
  data: Record<string, unknown> = {},
  extra: { id?: string; collapsed?: boolean } = {},
): CanvasChild {
  return {
    id: extra.id ?? `${type}-${Math.random().toString(36).slice(2)}`,
    name: "",
    kind: "node",
    parentId: "root",
    ...(extra.collapsed === true ? { collapsed: true } : {}),
    xynode: { type, position: { x: 0, y: 0 }, data },
  } as unknown as CanvasChild;
}

// A folder record (an inner canvas) on the home canvas for tests.
export function folderRecord(id = "folder", name = "Folder"): CanvasChild {
  return {
    id,
    name,
    kind: "canvas",
    parentId: "root",
    itemIds: [],
    xynode: { type: "canvas", position: { x: 0, y: 0 }, data: {} },
  } as unknown as CanvasChild;
}
