import { createContext, useContext, useEffect, useRef } from "react";
import { CommandRegistry, type PaletteCommand } from "./commands";

export interface SearchEnvironment {
  registry: CommandRegistry;
  // Opens the search box, with `query` in place of the last one when given.
  open(query?: string): void;
}

export const SearchContext = createContext<SearchEnvironment | null>(null);

export function useSearch(): SearchEnvironment | null {
  return useContext(SearchContext);
}

// Offers `commands()` in the search box's command mode under `scope` while the caller is
// mounted; the function is read each time the box lists commands, so it may close over
// current state.
export function useCommandProvider(scope: string, commands: () => readonly PaletteCommand[]) {
  const search = useSearch();
  const latest = useRef(commands);
  latest.current = commands;
  useEffect(() => search?.registry.register(scope, () => latest.current()), [search, scope]);
}
