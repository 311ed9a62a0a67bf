import { describe, expect, test, vi } from "vitest";
import {
  AssetFileResolver,
  assetIdOfReference,
  loadPdf,
  probeAsset,
  uploadFileToAssets,
  type AssetFileDeps,
} from "./assetFiles";
import { UPLOAD_FAILED, UPLOAD_TOO_LARGE, type ImportedAsset } from "./assets";

const PDF_ID = "a".repeat(64);
const PICTURE_ID = "b".repeat(64);
const MISSING_ID = "c".repeat(64);
const HTML_ID = "d".repeat(64);
const ref = (id: string) => `asset:${id}`;

function imported(mimeType: string, notice?: string): ImportedAsset {
  return { assetId: PDF_ID, mimeType, fileName: "f", size: 3, ...(notice ? { notice } : {}) };
}

describe("uploadFileToAssets", () => {
  const file = new File(["%PDF"], "paper.pdf", { type: "application/pdf" });
  test.each([
    { what: "any stored file, with no types asked", accept: undefined, stored: "text/plain" },
    { what: "a PDF for a PDF block", accept: ["application/pdf"], stored: "application/pdf" },
    { what: "a type with parameters", accept: ["application/pdf"], stored: "Application/PDF; v=1" },
    { what: "a picture for type/*", accept: ["image/*"], stored: "image/webp" },
    { what: "anything for */*", accept: ["*/*"], stored: "application/zip" },
  ])("answers the reference of $what", async ({ accept, stored }) => {
    const upload = vi.fn(async () => imported(stored));
    await expect(uploadFileToAssets(file, { accept, upload })).resolves.toBe(ref(PDF_ID));
    expect(upload).toHaveBeenCalledWith(file);
  });

  test.each([
    {
      what: "a file the importer typed as another kind than the block takes",
      accept: ["application/pdf"],
      answer: async () => imported("text/html"),
      message: "Not a PDF",
    },
    {
      what: "a picture that did not decode, with the importer's notice",
      accept: ["image/*"],
      answer: async () => imported("application/octet-stream", "Kept as a file: it is damaged"),
      message: "Kept as a file: it is damaged",
    },
    {
      what: "a failed upload, with the upload's own message",
      accept: ["application/pdf"],
      answer: async (): Promise<ImportedAsset> => {
        throw new Error(UPLOAD_TOO_LARGE);
      },
      message: UPLOAD_TOO_LARGE,
    },
  ])("refuses $what", async ({ accept, answer, message }) => {
    await expect(
      uploadFileToAssets(file, { accept, wrongType: "Not a PDF", upload: answer }),
    ).rejects.toThrow(message);
  });

  test("a refusal without its own text falls back to the plain upload message", async () => {
    const upload = async () => imported("text/plain");
    await expect(uploadFileToAssets(file, { accept: ["image/*"], upload })).rejects.toThrow(
      UPLOAD_FAILED,
    );
  });
});

test("asset references are asset: and exactly 64 lower-case hex digits", () => {
  expect(assetIdOfReference(ref(PDF_ID))).toBe(PDF_ID);
  for (const other of [
    PDF_ID,
    `asset:${"A".repeat(64)}`,
    `asset:${"a".repeat(63)}`,
    "asset:",
    "",
  ]) {
    expect(assetIdOfReference(other)).toBeUndefined();
  }
});

// A resolver over a fake space: stored types by id, display addresses from the type, and a
// counting fake of the PDF frame cache.
function setup() {
  const stored: Record<string, string> = {
    [PDF_ID]: "application/pdf",
    [PICTURE_ID]: "image/png",
    [HTML_ID]: "text/html",
  };
  let failProbe = false;
  const probes: string[] = [];
  const users = new Map<string, number>();
  const deps: AssetFileDeps = {
    probe: async (id) => {
      probes.push(id);
      if (failProbe) throw new Error("no space open");
      return stored[id];
    },
    displayUrl: async (id) => `/asset/${id}`,
    pdfFrames: {
      acquire: async (id) => {
        if (stored[id] !== "application/pdf") return undefined;
        users.set(id, (users.get(id) ?? 0) + 1);
        return `blob:pdf-${id.slice(0, 4)}`;
      },
      release: (id) => users.set(id, (users.get(id) ?? 0) - 1),
    },
  };
  return {
    resolver: new AssetFileResolver(deps),
    probes,
    users,
    stored,
    failProbes: (fail: boolean) => (failProbe = fail),
  };
}

describe("resolveAssetFileUrl", () => {
  test.each([
    { url: "https://example.com/a.png", want: "https://example.com/a.png" },
    { url: "", want: "" },
    { url: `asset:${"a".repeat(63)}`, want: `asset:${"a".repeat(63)}` },
    { url: ref(PICTURE_ID), want: `/asset/${PICTURE_ID}` },
    { url: ref(PDF_ID), want: `/asset/${PDF_ID}` },
    { url: ref(MISSING_ID), want: "" },
  ])("$url → '$want'", async ({ url, want }) => {
    await expect(setup().resolver.resolveAssetFileUrl(url)).resolves.toBe(want);
  });

  test("asks once per asset, and again after a failure, which shows as an empty address", async () => {
    const { resolver, probes, failProbes, stored } = setup();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await resolver.resolveAssetFileUrl(ref(PICTURE_ID));
    await resolver.resolveAssetFileUrl(ref(PICTURE_ID));
    expect(probes).toEqual([PICTURE_ID]);

    failProbes(true);
    await expect(resolver.resolveAssetFileUrl(ref(MISSING_ID))).resolves.toBe("");
    failProbes(false);
    stored[MISSING_ID] = "image/jpeg"; // arrived from the cloud meanwhile
    await expect(resolver.resolveAssetFileUrl(ref(MISSING_ID))).resolves.toBe(
      `/asset/${MISSING_ID}`,
    );
    expect(probes).toEqual([PICTURE_ID, MISSING_ID, MISSING_ID]);
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});

describe("resolvePdfFrameUrl", () => {
  test.each([
    { url: "https://example.com/paper.pdf", want: "https://example.com/paper.pdf" },
    { url: "http://example.com/paper.pdf", want: "http://example.com/paper.pdf" },
    { url: "HTTPS://EXAMPLE.COM/P.PDF", want: "HTTPS://EXAMPLE.COM/P.PDF" },
    { url: "/asset/paper.pdf", want: undefined },
    { url: "paper.pdf", want: undefined },
    { url: "ftp://example.com/paper.pdf", want: undefined },
    { url: "javascript:alert(1)", want: undefined },
    { url: "data:application/pdf;base64,JVBERi0=", want: undefined },
    { url: "blob:https://example.com/1234", want: undefined },
    { url: "", want: undefined },
    { url: ref(PDF_ID), want: `blob:pdf-${PDF_ID.slice(0, 4)}` },
    { url: ref(HTML_ID), want: undefined },
    { url: ref(MISSING_ID), want: undefined },
  ])("$url → $want", async ({ url, want }) => {
    await expect(setup().resolver.resolvePdfFrameUrl(url)).resolves.toBe(want);
  });

  test("each frame address given is held until released; web addresses hold nothing", async () => {
    const { resolver, users } = setup();
    await resolver.resolvePdfFrameUrl(ref(PDF_ID));
    await resolver.resolvePdfFrameUrl(ref(PDF_ID));
    expect(users.get(PDF_ID)).toBe(2);
    resolver.releasePdfFrameUrl(ref(PDF_ID));
    resolver.releasePdfFrameUrl("https://example.com/paper.pdf");
    expect(users.get(PDF_ID)).toBe(1);
    expect(users.size).toBe(1);
  });
});

// A fetch over a fake asset route: each id answers a status and a type.
function fakeRoute(answers: Record<string, { status: number; type?: string; body?: string }>) {
  const requests: { url: string; method: string }[] = [];
  const fetchImpl = (async (url: string, init?: RequestInit) => {
    requests.push({ url, method: init?.method ?? "GET" });
    const id = url.slice("/asset/".length);
    const answer = answers[id] ?? { status: 404 };
    const body = init?.method === "HEAD" ? null : (answer.body ?? "");
    return new Response(body, {
      status: answer.status,
      headers: answer.type ? { "Content-Type": answer.type } : {},
    });
  }) as typeof fetch;
  return { fetchImpl, requests };
}

describe("reading assets from their route", () => {
  const route = fakeRoute({
    [PDF_ID]: { status: 200, type: "application/pdf", body: "%PDF-1.4" },
    [HTML_ID]: { status: 200, type: "text/html; charset=utf-8", body: "<script>" },
    [PICTURE_ID]: { status: 503 },
  });

  test("a PDF's bytes come typed application/pdf; other files and missing ones give none", async () => {
    const pdf = await loadPdf(PDF_ID, route.fetchImpl);
    expect(pdf?.type).toBe("application/pdf");
    expect(await pdf?.text()).toBe("%PDF-1.4");
    await expect(loadPdf(HTML_ID, route.fetchImpl)).resolves.toBeUndefined();
    await expect(loadPdf(MISSING_ID, route.fetchImpl)).resolves.toBeUndefined();
    await expect(loadPdf(PICTURE_ID, route.fetchImpl)).rejects.toThrow("503");
  });

  test("a probe asks with HEAD for the stored type", async () => {
    await expect(probeAsset(HTML_ID, route.fetchImpl)).resolves.toBe("text/html; charset=utf-8");
    await expect(probeAsset(MISSING_ID, route.fetchImpl)).resolves.toBeUndefined();
    await expect(probeAsset(PICTURE_ID, route.fetchImpl)).rejects.toThrow("503");
    expect(route.requests.at(-1)).toEqual({ url: `/asset/${PICTURE_ID}`, method: "HEAD" });
  });
});
