import { createContext, useContext } from "react";
import type { LinkTarget, LinkTargetCache } from "./linkTargets";

// What the wiki links inside an open note need from around the editor.
export interface WikiLinkEnvironment {
  targets: LinkTargetCache;
  // Bumped whenever the document or the notes change: titles are read again.
  generation: number;
  // Opens a link's target (never called for a broken link): revealed on its canvas, or with
  // `focus` (Ctrl or Cmd held) a note opened over it.
  open(target: LinkTarget, focus: boolean): void;
}

export const WikiLinkContext = createContext<WikiLinkEnvironment | null>(null);

export function useWikiLinkEnvironment(): WikiLinkEnvironment | null {
  return useContext(WikiLinkContext);
}
