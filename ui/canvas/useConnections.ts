import type { Connection } from "@xyflow/react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { CanvasChild } from "../storage/records";
import { drawnConnections, type ConnectionArrow, type EdgeRecord } from "./connections";

interface ConnectionOptions {
  canvasId: string;
  // One user action (null on failure, told in a notice).
  run: <T>(command: string, args?: Record<string, unknown>) => Promise<T | null>;
  byId: ReadonlyMap<string, CanvasChild>;
  edges: readonly EdgeRecord[];
  // Cards not drawn (hidden by folded dependencies): their connections are not drawn either.
  hidden: ReadonlySet<string>;
  selectedIds: ReadonlySet<string>;
  clearSelection(): void;
  // Closes any card's in-place editor.
  stopEditing(): void;
}

// The connections between the canvas's cards: which are drawn, the one selected (selecting it
// clears the card selection, selecting a card clears it), and the commands on them, each one
// undo step. A side dot dropped on another card's dot connects the two.
export function useConnections({
  canvasId,
  run,
  byId,
  edges,
  hidden,
  selectedIds,
  clearSelection,
  stopEditing: stopEditingNow,
}: ConnectionOptions) {
  const stopRef = useRef(stopEditingNow);
  stopRef.current = stopEditingNow;
  const stopEditing = useCallback(() => stopRef.current(), []);
  const [selectedEdgeId, setSelectedEdgeId] = useState<string | null>(null);
  useEffect(() => {
    if (selectedIds.size > 0) setSelectedEdgeId(null);
  }, [selectedIds]);
  const selectedEdge =
    selectedEdgeId !== null && edges.some((edge) => edge.id === selectedEdgeId)
      ? selectedEdgeId
      : null;
  const connections = useMemo(
    () => drawnConnections(byId, edges, hidden, selectedEdge),
    [byId, edges, hidden, selectedEdge],
  );
  const selectConnection = useCallback(
    (id: string) => {
      clearSelection();
      stopEditing();
      setSelectedEdgeId(id);
    },
    [clearSelection, stopEditing],
  );
  const labelConnection = useCallback(
    (id: string, label: string) => void run("canvas.updateConnection", { canvasId, id, label }),
    [run, canvasId],
  );
  const arrowConnection = useCallback(
    (id: string, arrow: ConnectionArrow) =>
      void run("canvas.updateConnection", { canvasId, id, arrow }),
    [run, canvasId],
  );
  const deleteConnection = useCallback(
    (id: string) => {
      setSelectedEdgeId(null);
      void run("canvas.removeConnections", { canvasId, ids: [id] });
    },
    [run, canvasId],
  );
  // A drop of a side dot on another card's dot: the engine refuses self and duplicate links.
  const onConnect = useCallback(
    (connection: Connection) =>
      void run("canvas.connect", {
        canvasId,
        source: connection.source,
        target: connection.target,
        ...(connection.sourceHandle ? { sourceHandle: connection.sourceHandle } : {}),
        ...(connection.targetHandle ? { targetHandle: connection.targetHandle } : {}),
      }),
    [run, canvasId],
  );

  const clearSelectedEdge = useCallback(() => setSelectedEdgeId(null), []);
  return {
    selectedEdge,
    clearSelectedEdge,
    connections,
    select: selectConnection,
    label: labelConnection,
    arrow: arrowConnection,
    remove: deleteConnection,
    onConnect,
  };
}
