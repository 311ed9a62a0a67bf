import { createContext } from "react";

// Opens the history panel: on the space's history, or with an item id on that card's history.
// Null where no panel can open (no space shown).
export type OpenHistory = (itemId?: string) => void;

export const HistoryContext = createContext<OpenHistory | null>(null);
