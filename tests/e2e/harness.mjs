// Shared pieces of the browser tests: start `orvane serve`, drive Debian's Chromium through
// playwright-core, and ask the engine directly from inside a page.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");
// The npm packages live with the interface.
const require = createRequire(path.join(root, "ui/package.json"));
const { chromium } = require("playwright-core");

export const orvaneBin = process.env.ORVANE_BIN ?? path.join(root, "build/host/lib/orvane");
export const artifacts = process.env.ORVANE_ARTIFACTS ?? path.join(root, "build/test-artifacts");

// Headless Chromium as every test and benchmark starts it (the peers' runner uses the same).
export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `orvane-e2e-${prefix}-`));
}

// Starts `orvane serve` on `dataDir` and resolves with its address once it printed it.
// ORVANE_SERVE_PREFIX (words before "serve") lets a stand-in server run instead; `args` are
// further options of serve (e.g. ["--port", "8123"]).
export function startServer(dataDir, env = {}, args = []) {
  const prefix = process.env.ORVANE_SERVE_PREFIX?.split(" ").filter(Boolean) ?? [orvaneBin];
  const child = spawn(prefix[0], [...prefix.slice(1), "serve", "--data-dir", dataDir, ...args], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const errors = [];
  child.stderr.on("data", (chunk) => errors.push(String(chunk)));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`orvane serve printed no address in 30 s: ${errors.join("")}`));
    }, 30_000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(
        new Error(`orvane serve exited (${code}) before printing its address: ${errors.join("")}`),
      );
    });
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /Orvane is running at (http:\/\/\S+)/.exec(line);
      if (match === null) return;
      clearTimeout(timer);
      resolve({
        url: match[1],
        // Ends the server the way a user does (it closes the space with a final save).
        async stop() {
          if (child.exitCode !== null) return;
          child.kill("SIGTERM");
          const code = await exited;
          if (code !== 0 && code !== null) throw new Error(`orvane serve exited with ${code}`);
        },
      });
    });
  });
}

// A fresh browser profile each time, so no stored state leaks between runs.
export async function launchBrowser() {
  const profile = tempDir("profile");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.ORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Collects page errors so a test can fail on them.
export function watchErrors(page) {
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  return errors;
}

// Runs one engine command from inside the page over a WebSocket of its own (the page's
// cookie authenticates it), so tests read the engine's state, not the view's.
export function engineCall(page, cmd, args = {}) {
  return page.evaluate(
    ({ cmd, args }) =>
      new Promise((resolve, reject) => {
        const scheme = location.protocol === "https:" ? "wss" : "ws";
        const socket = new WebSocket(`${scheme}://${location.host}/bridge`);
        socket.onopen = () => socket.send(JSON.stringify({ id: 1, cmd, args }));
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.id !== 1) return;
          socket.close();
          if (message.ok) resolve(message.result);
          else reject(new Error(message.error));
        };
        socket.onerror = () => reject(new Error("bridge socket failed"));
      }),
    { cmd, args },
  );
}

// Polls `read` until `accept` holds for its value; fails with the last value after `ms`.
export async function waitFor(read, accept, ms = 15_000, what = "condition") {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    last = await read();
    if (accept(last)) return last;
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}; last value: ${JSON.stringify(last)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The root canvas's cards as the engine holds them: id → {type, x, y}.
export async function engineCards(page) {
  const document = await engineCall(page, "document.snapshot");
  const cards = {};
  for (const item of document.root.items) {
    cards[item.id] = {
      type: item.xynode.type,
      x: item.xynode.position.x,
      y: item.xynode.position.y,
    };
  }
  return cards;
}

// The cards as the page draws them: id → {type, x, y} from xyflow's node elements.
export function drawnCards(page) {
  return page.$$eval(".react-flow__node", (nodes) => {
    const cards = {};
    for (const node of nodes) {
      const match = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)/.exec(node.style.transform);
      const type = [...node.classList]
        .find((name) => name.startsWith("react-flow__node-"))
        ?.slice("react-flow__node-".length);
      cards[node.getAttribute("data-id")] = {
        type,
        x: match ? Number(match[1]) : NaN,
        y: match ? Number(match[2]) : NaN,
      };
    }
    return cards;
  });
}

// A real pointer drag from `from` to `to` in small steps, so the view sees a gesture and not
// a jump. With `threshold` the first step only goes that many pixels down, crossing the view's
// drag threshold: the view moves cards from where the drag started, so after it the cards
// follow the pointer's moves exactly across. `during` runs before the button is let go.
export async function dragPointer(page, from, to, { steps = 12, threshold = 0, during } = {}) {
  const mouse = page.mouse;
  await mouse.move(from.x, from.y);
  await mouse.down();
  if (threshold > 0) await mouse.move(from.x, from.y + threshold);
  for (let step = 1; step <= steps; step += 1) {
    await mouse.move(
      from.x + ((to.x - from.x) * step) / steps,
      from.y + ((to.y - from.y) * step) / steps,
    );
  }
  if (during !== undefined) await during();
  await mouse.up();
}

export function screenshotPath(name) {
  fs.mkdirSync(artifacts, { recursive: true });
  return path.join(artifacts, name);
}

// One test file's fixture: `orvane serve` on a fresh data directory and Chromium, made before
// the file's tests and removed after them. `page` (with `errors`, the page's uncaught errors)
// is opened unless `{ page: false }`. A test may restart the server by assigning
// `session.server`; the teardown stops whichever server is current.
export function browserSession(name, { env = {}, page = true } = {}) {
  const session = {};
  before(async () => {
    session.dataDir = tempDir(name);
    session.server = await startServer(session.dataDir, env);
    session.browser = await launchBrowser();
    if (page) {
      session.page = await session.browser.context.newPage();
      session.errors = watchErrors(session.page);
    }
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.stop();
    if (session.dataDir !== undefined) {
      fs.rmSync(session.dataDir, { recursive: true, force: true });
    }
  });
  return session;
}
