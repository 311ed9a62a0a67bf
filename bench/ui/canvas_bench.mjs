// Interface benchmark: opens 1,000- and 10,000-card workspaces in headless Chromium through
// `orvane serve`, times the first canvas paint, then pans and zooms for 5 s and reports frame
// times. Usage: node bench/ui/canvas_bench.mjs [counts...]   (default 1000 10000)
import fs from "node:fs";
import { launchBrowser, orvaneBin, startServer, tempDir } from "../../tests/e2e/harness.mjs";
import { writeWorkspace } from "./workload.mjs";

const PAN_ZOOM_MS = 5000;

// Runs in the page: one wheel event per frame on the canvas (pans, then Ctrl+wheel zooms back
// and forth), recording the interval between frames and the long tasks.
function panAndZoom(durationMs) {
  return new Promise((resolve) => {
    const pane = document.querySelector(".react-flow__pane");
    const rect = pane.getBoundingClientRect();
    const longTasks = [];
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longTasks.push(entry.duration);
    });
    observer.observe({ type: "longtask", buffered: false });
    const intervals = [];
    const start = performance.now();
    let last = start;
    const frame = (now) => {
      intervals.push(now - last);
      last = now;
      const t = now - start;
      const zooming = t > durationMs / 2;
      const direction = Math.floor(t / 500) % 2 === 0 ? 1 : -1;
      pane.dispatchEvent(
        new WheelEvent("wheel", {
          bubbles: true,
          cancelable: true,
          clientX: rect.left + rect.width / 2,
          clientY: rect.top + rect.height / 2,
          deltaX: zooming ? 0 : 24 * direction,
          deltaY: zooming ? 12 * direction : 16 * direction,
          ctrlKey: zooming,
        }),
      );
      if (t < durationMs) requestAnimationFrame(frame);
      else {
        observer.disconnect();
        resolve({ intervals: intervals.slice(1), longTasks });
      }
    };
    requestAnimationFrame((now) => {
      last = now;
      requestAnimationFrame(frame);
    });
  });
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function measure(count) {
  const dataDir = tempDir(`bench-${count}`);
  writeWorkspace(orvaneBin, dataDir, count);
  const server = await startServer(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(server.url);
    // The canvas marks the frame after its first paint (cards as elements, or as boxes on the
    // far-level layer).
    await page.waitForFunction(
      () => performance.getEntriesByName("orvane:canvas-painted").length > 0,
      null,
      { timeout: 60_000 },
    );
    const firstPaint = await page.evaluate(
      () => performance.getEntriesByName("orvane:canvas-painted")[0].startTime,
    );
    const marks = await page.evaluate(() =>
      Object.fromEntries(
        performance
          .getEntriesByType("mark")
          .filter((mark) => mark.name.startsWith("orvane:"))
          .map((mark) => [mark.name.slice(7), Math.round(mark.startTime)]),
      ),
    );
    const navigation = await page.evaluate(() => {
      const entry = performance.getEntriesByType("navigation")[0];
      return { domContentLoaded: Math.round(entry.domContentLoadedEventEnd) };
    });
    const drawn = await page.locator(".react-flow__node").count();
    // Let the opening settle before the frame measurement.
    await page.waitForTimeout(500);
    const before = await cdp.send("Performance.getMetrics");
    const { intervals, longTasks } = await page.evaluate(panAndZoom, PAN_ZOOM_MS);
    const after = await cdp.send("Performance.getMetrics");
    const metric = (metrics, name) => metrics.metrics.find((m) => m.name === name)?.value ?? 0;
    const busyMs = (metric(after, "TaskDuration") - metric(before, "TaskDuration")) * 1000;
    const heapMb = metric(after, "JSHeapUsedSize") / 1024 / 1024;
    return {
      count,
      firstPaintMs: firstPaint,
      timeline: { ...navigation, ...marks },
      drawnAtOpen: drawn,
      frames: intervals.length,
      medianFrameMs: percentile(intervals, 50),
      p95FrameMs: percentile(intervals, 95),
      mainThreadPerFrameMs: busyMs / Math.max(1, intervals.length),
      longTasks: longTasks.length,
      longestTaskMs: longTasks.length ? Math.max(...longTasks) : 0,
      heapMb,
    };
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

const counts = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
const results = [];
for (const count of counts.length ? counts : [1000, 10000]) {
  const result = await measure(count);
  results.push(result);
  const f = (value) => value.toFixed(1);
  console.log(
    `${count} cards: first paint ${f(result.firstPaintMs)} ms (${result.drawnAtOpen} cards drawn), ` +
      `frames ${result.frames}: median ${f(result.medianFrameMs)} ms, p95 ${f(result.p95FrameMs)} ms, ` +
      `main thread ${f(result.mainThreadPerFrameMs)} ms/frame, long tasks ${result.longTasks} ` +
      `(longest ${f(result.longestTaskMs)} ms), JS heap ${f(result.heapMb)} MB; ` +
      `timeline ${JSON.stringify(result.timeline)}`,
  );
}
if (process.env.ORVANE_BENCH_JSON)
  fs.writeFileSync(process.env.ORVANE_BENCH_JSON, JSON.stringify(results, null, 2));
