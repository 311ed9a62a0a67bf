// Files inside notes. A file block's `url` is either an asset reference, "asset:" followed by
// the stored file's id (64 lower-case hex digits), or an ordinary web address of an embedded
// file. Files chosen, dropped or pasted into a note are stored in the space and referenced;
// to show one, the editor asks for an address the page can load.
//
// Pictures, files and (in a browser) media show from the asset route's own address (see
// assets.ts): nothing is copied into memory and the browser caches them. A PDF shows in an
// inline frame, and there it is an object URL of its bytes typed application/pdf instead: the
// asset route answers every user file with a `sandbox` policy (so that an HTML or SVG file
// opened as a document never runs as the app), which browsers' PDF viewers need not honour
// alike, while an object URL typed as a PDF can only ever be shown as a PDF, whatever the bytes.
// Those bytes live in memory, so frames acquire and release them like the display URLs of
// displayUrls.ts: one entry per asset, kept a while after the last frame closed, then revoked.

import { UPLOAD_FAILED, assetUrl, isAssetId, uploadAsset, type ImportedAsset } from "./assets";
import { acquireAssetUrl, pageDisplayUrlCache, type DisplayUrlCache } from "./displayUrls";

export const ASSET_REFERENCE_PREFIX = "asset:";
export const PDF_TYPE = "application/pdf";

// The reference written into a note for a stored file.
export function assetReference(id: string): string {
  if (!isAssetId(id)) throw new Error(`Not an asset id: ${id}`);
  return ASSET_REFERENCE_PREFIX + id;
}

// The asset id of a reference, or undefined when `value` is not exactly a reference.
export function assetIdOfReference(value: string): string | undefined {
  if (!value.startsWith(ASSET_REFERENCE_PREFIX)) return undefined;
  const id = value.slice(ASSET_REFERENCE_PREFIX.length);
  return isAssetId(id) ? id : undefined;
}

// The type without parameters, lower-cased ("application/pdf" of "Application/PDF; x=y").
function essence(mimeType: string): string {
  return (mimeType.split(";")[0] ?? "").trim().toLowerCase();
}

// Whether a file of `mimeType` fits a block that accepts `accept` (MIME types, `type/*` and
// `*/*` patterns as the editor's file blocks declare them). No list accepts everything.
export function acceptsType(accept: readonly string[] | undefined, mimeType: string): boolean {
  if (accept === undefined || accept.length === 0) return true;
  const [type, subtype] = essence(mimeType).split("/");
  return accept.some((pattern) => {
    const [want, wantSub] = essence(pattern).split("/");
    if (want === "*" && wantSub === "*") return true;
    return want === type && (wantSub === "*" || wantSub === subtype);
  });
}

export interface StoreFileOptions {
  // The types the receiving block takes; a stored file of another type is refused with
  // `wrongType` (or the importer's own notice about the file, when it gave one).
  accept?: readonly string[];
  wrongType?: string;
  // Stores the file (a fake in tests).
  upload?: (file: File) => Promise<ImportedAsset>;
}

// Stores `file` in the open space and answers its reference. The type checked is the one the
// importer told from the bytes (a picture that does not decode is kept as a plain file), not
// the one the file claims. Fails with an Error whose message is one line for the user: the
// upload's own messages (too large, not reachable, ...), or the refusal above. A refused file
// stays stored until the asset sweep finds nothing using it.
export async function uploadFileToAssets(
  file: File,
  options: StoreFileOptions = {},
): Promise<string> {
  const upload = options.upload ?? ((f: File) => uploadAsset(f));
  const imported = await upload(file);
  if (!acceptsType(options.accept, imported.mimeType)) {
    throw new Error(imported.notice ?? options.wrongType ?? UPLOAD_FAILED);
  }
  return assetReference(imported.assetId);
}

// What the resolvers need from the page (fakes stand in for them in tests).
export interface AssetFileDeps {
  // The stored type of an asset; undefined when the space has no such asset. Rejects when it
  // cannot be asked (no space open, the host gone).
  probe(id: string): Promise<string | undefined>;
  // An address to show the asset with (acquireAssetUrl). Never released: each id asks once
  // for the page's life.
  displayUrl(id: string, mimeType: string): Promise<string | undefined>;
  // Object URLs of PDF bytes: counted users per asset id.
  pdfFrames: Pick<DisplayUrlCache, "acquire" | "release">;
}

export class AssetFileResolver {
  // One answer per asset id for the page's life; a failed one is forgotten, so that a later
  // call tries again (the asset may arrive from the cloud, the space may open).
  private readonly fileUrls = new Map<string, Promise<string>>();

  constructor(private readonly deps: AssetFileDeps) {}

  // An address the page can load for a file block's `url`: a value that is not an asset
  // reference is returned unchanged; for a reference, the address to show the asset with, or
  // "" when the asset cannot be had. Never rejects (the editor awaits it while drawing).
  resolveAssetFileUrl(url: string): Promise<string> {
    const id = assetIdOfReference(url);
    if (id === undefined) return Promise.resolve(url);
    let answer = this.fileUrls.get(id);
    if (answer === undefined) {
      answer = this.fileUrlOf(id);
      this.fileUrls.set(id, answer);
      void answer.then((resolved) => {
        if (resolved === "" && this.fileUrls.get(id) === answer) this.fileUrls.delete(id);
      });
    }
    return answer;
  }

  private async fileUrlOf(id: string): Promise<string> {
    try {
      const mimeType = await this.deps.probe(id);
      if (mimeType === undefined) return "";
      return (await this.deps.displayUrl(id, mimeType)) ?? "";
    } catch (error) {
      console.warn(`Reading file ${id.slice(0, 12)} failed`, error);
      return "";
    }
  }

  // The address of an inline frame showing the PDF at `url`: for an asset reference, an
  // object URL of its bytes typed application/pdf (none when the asset cannot be had or is not
  // a PDF); otherwise `url` itself when it is an absolute http: or https: address, else none.
  // Pair every call that gave an address with releasePdfFrameUrl(url).
  async resolvePdfFrameUrl(url: string): Promise<string | undefined> {
    const id = assetIdOfReference(url);
    if (id === undefined) return isWebAddress(url) ? url : undefined;
    try {
      return await this.deps.pdfFrames.acquire(id);
    } catch (error) {
      console.warn(`Reading PDF ${id.slice(0, 12)} failed`, error);
      return undefined;
    }
  }

  releasePdfFrameUrl(url: string): void {
    const id = assetIdOfReference(url);
    if (id !== undefined) this.deps.pdfFrames.release(id);
  }
}

function isWebAddress(url: string): boolean {
  if (!URL.canParse(url)) return false;
  const { protocol } = new URL(url);
  return protocol === "http:" || protocol === "https:";
}

// The stored type of an asset from a HEAD of its route: undefined for 404.
export async function probeAsset(
  id: string,
  fetchImpl: typeof fetch = fetch,
): Promise<string | undefined> {
  const response = await fetchImpl(assetUrl(id), { method: "HEAD" });
  if (response.status === 404) return undefined;
  if (!response.ok) throw new Error(`Reading the file failed (${response.status})`);
  return response.headers.get("Content-Type") ?? "application/octet-stream";
}

// An asset's bytes typed application/pdf, or undefined when the space has no such asset or it
// is not a PDF (the importer types a PDF from its bytes).
export async function loadPdf(
  id: string,
  fetchImpl: typeof fetch = fetch,
): Promise<Blob | undefined> {
  const response = await fetchImpl(assetUrl(id));
  if (response.status === 404) return undefined;
  if (!response.ok) throw new Error(`Reading the file failed (${response.status})`);
  if (essence(response.headers.get("Content-Type") ?? "") !== PDF_TYPE) {
    await response.body?.cancel();
    return undefined;
  }
  const bytes = await response.blob();
  return bytes.type === PDF_TYPE ? bytes : bytes.slice(0, bytes.size, PDF_TYPE);
}

let shared: AssetFileResolver | undefined;

function sharedResolver(): AssetFileResolver {
  shared ??= new AssetFileResolver({
    probe: (id) => probeAsset(id),
    displayUrl: acquireAssetUrl,
    pdfFrames: pageDisplayUrlCache((id) => loadPdf(id)),
  });
  return shared;
}

export function resolveAssetFileUrl(url: string): Promise<string> {
  return sharedResolver().resolveAssetFileUrl(url);
}

export function resolvePdfFrameUrl(url: string): Promise<string | undefined> {
  return sharedResolver().resolvePdfFrameUrl(url);
}

export function releasePdfFrameUrl(url: string): void {
  sharedResolver().releasePdfFrameUrl(url);
}
