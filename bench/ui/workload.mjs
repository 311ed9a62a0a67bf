// Writes a workspace of `count` cards on the root canvas into a data directory, the way the
// engine stores it: one workspace record in the default space's database, written through
// `orvane rpc` (space.open makes the schema; sql_execute stores the record).
import { spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";

const STICKY_COLORS = ["yellow", "pink", "green", "blue", "purple", "peach", "white"];
const STICKY_STYLES = ["classic", "ticket", "notebook", "pinned", "grid", "taped", "stamp"];
const SPACING = 260;
export const FOLDER_ID = "6a1c3f0e-5b7d-4c2a-9e8f-0d1b2c3a4f5e";

function xynode(id, type, x, y, data, size) {
  return { id, type, position: { x, y }, ...size, data };
}

// Cards on a square grid: six stickies, two notes and two text cards in every ten. `linked`
// makes one card in ten a free arrow instead of a text card and joins one sticky in ten to its
// right-hand neighbour: 1,000 arrows and 1,000 connections at 10,000 cards.
// `folder` puts every card into one folder on an otherwise empty home canvas (FOLDER_ID).
export function makeRecord(count, now = Date.now(), { linked = false, folder = false } = {}) {
  const columns = Math.ceil(Math.sqrt(count));
  const items = [];
  for (let i = 0; i < count; i += 1) {
    const id = randomUUID();
    const x = (i % columns) * SPACING;
    const y = Math.floor(i / columns) * SPACING;
    const kind = i % 10;
    let node;
    if (kind < 6) {
      node = xynode(
        id,
        "sticky",
        x,
        y,
        {
          text: `Sticky ${i}\nA second line of text`,
          color: STICKY_COLORS[i % STICKY_COLORS.length],
          style: STICKY_STYLES[i % STICKY_STYLES.length],
          createdAt: now,
        },
        { width: 200, height: 200 },
      );
    } else if (kind < 8) {
      node = xynode(id, "blockNote", x, y, {}, { width: 160, height: 226 });
    } else if (linked && kind === 9) {
      // A straight arrow across its cell, from (x + 20, y + 40) to (x + 180, y + 160): its
      // box is the ends padded by 20.
      node = xynode(
        id,
        "arrow",
        x,
        y + 20,
        {
          start: { x: 20, y: 20 },
          end: { x: 180, y: 140 },
          color: "#1e1e1e",
          stroke: "bold",
          dash: i % 20 === 9 ? "solid" : "dashed",
          heads: "end",
        },
        { width: 200, height: 160 },
      );
    } else {
      node = xynode(id, "text", x, y, { text: `Text card ${i}`, size: "md" }, { width: 260 });
    }
    items.push({ id, name: kind === 6 ? `Note ${i}` : "", kind: "node", xynode: node });
  }
  const edges = [];
  if (linked) {
    for (let i = 0; i + 1 < count; i += 10) {
      edges.push({
        id: randomUUID(),
        source: items[i].id,
        target: items[i + 1].id,
        sourceHandle: null,
        targetHandle: null,
        ...(i % 20 === 0 ? { label: `Link ${i}` } : {}),
      });
    }
  }
  const canvas = (id, name, children, canvasEdges) => ({
    id,
    name,
    kind: "canvas",
    xynode: { id, type: "canvas", position: { x: 0, y: 0 }, width: 240, height: 200, data: {} },
    items: children,
    edges: canvasEdges,
  });
  const root = folder
    ? canvas("root", "Home", [canvas(FOLDER_ID, "Everything", items, edges)], [])
    : canvas("root", "Home", items, edges);
  return { id: "default", documentId: randomUUID(), version: 1, root, updatedAt: now };
}

function rpc(orvane, dataDir, requests) {
  const input = requests.map((request) => JSON.stringify(request)).join("\n") + "\n";
  const run = spawnSync(orvane, ["rpc", "--data-dir", dataDir], {
    input,
    maxBuffer: 256 * 1024 * 1024,
    encoding: "utf8",
  });
  if (run.status !== 0) throw new Error(`orvane rpc failed: ${run.stderr}`);
  const replies = run.stdout
    .split("\n")
    .filter((line) => line.startsWith("{"))
    .map((line) => JSON.parse(line))
    .filter((message) => message.id !== undefined);
  for (const reply of replies) {
    if (!reply.ok) throw new Error(`orvane rpc: ${reply.error}`);
  }
  return replies;
}

export function writeWorkspace(orvane, dataDir, count, options = {}) {
  rpc(orvane, dataDir, [{ id: 1, cmd: "space.open" }]);
  const record = makeRecord(count, Date.now(), options);
  rpc(orvane, dataDir, [
    {
      id: 1,
      cmd: "sql_execute",
      args: {
        statements: [
          {
            sql: "INSERT OR REPLACE INTO workspace (id, record) VALUES (?, ?)",
            params: ["default", JSON.stringify(record)],
          },
        ],
      },
    },
  ]);
  const [reply] = rpc(orvane, dataDir, [{ id: 1, cmd: "document.snapshot" }]);
  const stored = options.folder
    ? reply.result.root.items[0].items.length
    : reply.result.root.items.length;
  if (stored !== count) {
    throw new Error(`the stored workspace has ${stored} cards`);
  }
}
