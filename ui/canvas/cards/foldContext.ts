import { createContext, useContext } from "react";

export interface Fold {
  readonly collapsed: boolean;
  // How many cards the fold hides (the excerpt's whole downstream tree).
  readonly count: number;
}

// The fold state of every excerpt with cards hanging off it, for the excerpt cards' markers.
export const FoldContext = createContext<ReadonlyMap<string, Fold>>(new Map());

export function useFold(id: string): Fold | undefined {
  return useContext(FoldContext).get(id);
}
