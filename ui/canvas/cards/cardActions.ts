import { createContext, useContext } from "react";

// What a card can ask of its canvas. One stable object per canvas, so providing it re-renders
// no card.
export interface CardActions {
  // Commits the text typed into a sticky or text card (one undo step) and closes the editor.
  // `base` is the card's text when the editor opened. False when the text was not taken (too
  // long): the editor stays open with it.
  commitText(id: string, text: string, base: string): boolean;
  // The text kept for a card's editor from a commit that was refused, if any.
  draftOf(id: string): string | undefined;
  startEditing(id: string): void;
  // Ends the in-place editing of a section's or folder's name: `name` is stored when it is not
  // null (null: cancelled) and differs from the card's.
  finishRename(id: string, name: string | null): void;
  // Commits a finished resize: the card's new box (one undo step).
  resize(id: string, box: { x: number; y: number; width: number; height: number }): void;
  // Asks the engine to make the missing thumbnail of an image or video card (background
  // upkeep; the card changes when the engine writes it).
  ensureThumbnail(id: string): void;
  // Folds or unfolds the cards hanging off an excerpt (one undo step).
  toggleDependencies(id: string): void;
}

const NONE: CardActions = {
  commitText: () => true,
  draftOf: () => undefined,
  startEditing: () => undefined,
  finishRename: () => undefined,
  resize: () => undefined,
  ensureThumbnail: () => undefined,
  toggleDependencies: () => undefined,
};

export const CardActionsContext = createContext<CardActions>(NONE);

export function useCardActions(): CardActions {
  return useContext(CardActionsContext);
}
