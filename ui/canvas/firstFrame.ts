// The canvas's first frame, drawn before the interface's large module has loaded. A canvas that
// opens far out (the tiny level) is only boxes on a 2D canvas, which needs nothing but the
// mirror: drawing them as soon as the space is read puts the cards on screen while React,
// xyflow and the rest are still being compiled and rendered. The frame is the same picture
// the tiny layer then draws in its place, so the hand-over does not show.
import { canvasChildren } from "../storage/mirror";
import type { WorkspaceState } from "../storage/workspaceStore";
import { drawTinyBoxes, levelOfDetail, tinyBoxes } from "./tinyBoxes";
import { chooseStartCanvas, openingViewport, readViewport } from "./viewportMemory";
import { COLORS } from "../theme/tokens";

let frame: HTMLCanvasElement | null = null;
let interfaceShown = false;

// Marks on the page's timeline for the interface benchmark: "orvane:canvas-painted" is the
// first frame that shows the canvas's cards (drawn by either), "orvane:interface-painted" the
// first frame of the whole interface.
function markOnce(name: string): void {
  if (performance.getEntriesByName(name).length === 0) performance.mark(name);
}

// The frame after the next one has been drawn.
function afterPaint(run: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(run));
}

// Draws the opening canvas of `workspace` over the page when it opens at the tiny level and the
// interface has not shown yet. Resolves once the frame is on screen (at once when none is
// drawn), so the interface's longer first render starts only after it. The choice of canvas
// and view is the interface's own (chooseStartCanvas, openingViewport, levelOfDetail) for the
// window's size.
export function paintFirstFrame(workspace: WorkspaceState): Promise<void> {
  if (interfaceShown || frame !== null || !workspace.loaded) return Promise.resolve();
  const storage = window.localStorage;
  const canvasId = chooseStartCanvas(storage, (id) => workspace.mirror.canvases.has(id));
  const children = canvasChildren(workspace.mirror, canvasId);
  const width = window.innerWidth;
  const height = window.innerHeight;
  const view = openingViewport(children, width, height, () => readViewport(storage, canvasId));
  if (levelOfDetail(view.zoom, children.length) !== "tiny") return Promise.resolve();
  const element = document.createElement("canvas");
  const context = element.getContext("2d");
  if (context === null) return Promise.resolve();
  element.setAttribute("aria-hidden", "true");
  element.dataset.testid = "first-frame";
  // The page's style sheet comes with the large module, so the frame carries its own.
  Object.assign(element.style, {
    position: "fixed",
    inset: "0",
    width: "100%",
    height: "100%",
    background: COLORS.light.canvas,
    zIndex: "1000",
  });
  drawTinyBoxes(
    element,
    context,
    tinyBoxes(children),
    { transform: [view.x, view.y, view.zoom], width, height },
    window.devicePixelRatio || 1,
  );
  document.body.appendChild(element);
  frame = element;
  return new Promise((resolve) =>
    afterPaint(() => {
      markOnce("orvane:canvas-painted");
      resolve();
    }),
  );
}

// Called by the interface once its canvas is on screen, or when it could not start: the first
// frame goes, and none is drawn after this.
export function releaseFirstFrame(): void {
  interfaceShown = true;
  frame?.remove();
  frame = null;
}

// The interface's canvas has mounted: marks its first frame and then releases the first frame.
export function interfaceCanvasShown(): void {
  afterPaint(() => {
    markOnce("orvane:canvas-painted");
    markOnce("orvane:interface-painted");
    releaseFirstFrame();
  });
}
