import { folderDropScale } from "./useDependencyDrop";
import { prefersReducedMotion } from "./motion";

// How cards leave the canvas: into a folder card, onto a link of the path above the canvas
// (a parent canvas), or deleted.
export type LeaveKind = "folder" | "breadcrumb" | "delete";

// How long one card takes to leave, and when the folder's front bumps after a card's start.
const LEAVE_MS: Record<LeaveKind, number> = { folder: 420, breadcrumb: 360, delete: 200 };
const BUMP_AFTER_MS = 400;
const BUMP_MS = 220;
// Past this many cards the rest leave with the last animated one: a long train says nothing
// more and costs frames.
const MAX_ANIMATED = 40;

// The delay between one leaving card's start and the next one's.
export function leaveStagger(kind: LeaveKind, count: number): number {
  if (kind === "breadcrumb") return 30;
  if (kind === "delete") return 18;
  return count <= 1 ? 0 : Math.min(110, 440 / (count - 1));
}

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Where a leaving card goes, relative to where it is: into a folder it shrinks to fit the
// folder's front and centres on it; onto a path link it shrinks to the link's height.
export function leaveMotion(
  card: Rect,
  target: Rect,
  kind: Exclude<LeaveKind, "delete">,
): { dx: number; dy: number; scale: number } {
  const dx = target.left + target.width / 2 - (card.left + card.width / 2);
  const dy = target.top + target.height / 2 - (card.top + card.height / 2);
  const scale =
    kind === "folder"
      ? folderDropScale(card.width, card.height) * 0.5
      : Math.min(1, target.height / Math.max(card.height, 1));
  return { dx, dy, scale };
}

type TransitionDocument = Document & {
  startViewTransition?: (update: () => Promise<void>) => {
    ready: Promise<void>;
    finished: Promise<void>;
  };
};

function nodeElement(id: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.react-flow__node[data-id="${CSS.escape(id)}"]`);
}

// Runs `change` (the model change that removes the cards `ids` from this canvas) inside a view
// transition in which the cards fly to `target` or fade, staggered. Without view transitions,
// or when the user asks for less motion, the change happens at once. `gone` tells when the
// change is on screen (the cards' elements are gone). Resolves with what `change` gave.
export async function leaveWithAnimation<T>(
  ids: readonly string[],
  kind: LeaveKind,
  target: Element | null,
  change: () => Promise<T>,
): Promise<T> {
  const doc = document as TransitionDocument;
  const leaving = ids
    .map((id) => nodeElement(id))
    .filter((element): element is HTMLElement => element !== null)
    .slice(0, MAX_ANIMATED);
  if (
    typeof doc.startViewTransition !== "function" ||
    prefersReducedMotion() ||
    leaving.length === 0 ||
    (kind !== "delete" && target === null)
  ) {
    return change();
  }
  const before = leaving.map((element) => element.getBoundingClientRect());
  const targetRect = target?.getBoundingClientRect() ?? null;
  leaving.forEach((element, index) => {
    element.style.setProperty("view-transition-name", `ov-leave-${index}`);
  });
  const front = kind === "folder" && target instanceof HTMLElement ? target : null;
  front?.style.setProperty("view-transition-name", "ov-front");
  const root = document.documentElement;
  root.classList.add("ov-leaving");
  // The update runs exactly once, with or without the transition (a skipped transition still
  // runs it).
  let settle: (outcome: { value: T } | { error: unknown }) => void = () => undefined;
  const updated = new Promise<{ value: T } | { error: unknown }>((resolve) => {
    settle = resolve;
  });
  const transition = doc.startViewTransition.call(doc, async () => {
    try {
      settle({ value: await change() });
    } catch (error: unknown) {
      settle({ error });
    }
    for (const element of leaving) element.style.removeProperty("view-transition-name");
    await untilGone(ids);
  });
  const stagger = leaveStagger(kind, leaving.length);
  transition.ready.then(
    () => {
      leaving.forEach((_, index) => {
        const pseudoElement = `::view-transition-old(ov-leave-${index})`;
        const delay = index * stagger;
        const timing = {
          duration: LEAVE_MS[kind],
          delay,
          easing: "cubic-bezier(0.4, 0, 0.2, 1)",
          fill: "both" as const,
          pseudoElement,
        };
        if (kind === "delete" || targetRect === null) {
          root.animate([{ opacity: 1 }, { opacity: 0 }], timing);
          return;
        }
        const { dx, dy, scale } = leaveMotion(before[index]!, targetRect, kind);
        root.animate(
          [
            { transform: "none", opacity: 1 },
            { transform: `translate(${dx}px, ${dy}px) scale(${scale})`, opacity: 1, offset: 0.8 },
            { transform: `translate(${dx}px, ${dy}px) scale(${scale * 0.8})`, opacity: 0 },
          ],
          timing,
        );
        if (front !== null) {
          root.animate(
            [{ transform: "scale(1)" }, { transform: "scale(1.06)" }, { transform: "scale(1)" }],
            {
              duration: BUMP_MS,
              delay: delay + BUMP_AFTER_MS,
              pseudoElement: "::view-transition-new(ov-front)",
            },
          );
        }
      });
    },
    () => undefined,
  );
  const cleanUp = () => {
    root.classList.remove("ov-leaving");
    front?.style.removeProperty("view-transition-name");
  };
  transition.finished.then(cleanUp, cleanUp);
  const outcome = await updated;
  if ("error" in outcome) throw outcome.error;
  return outcome.value;
}

// Waits (at most about half a second) until the cards' elements have left the page. Rendering
// is paused while a transition's update runs, so no animation frame comes: timers poll.
async function untilGone(ids: readonly string[]): Promise<void> {
  for (let tick = 0; tick < 30; tick += 1) {
    if (ids.every((id) => nodeElement(id) === null)) return;
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
}
