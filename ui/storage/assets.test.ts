import { describe, expect, test, vi } from "vitest";
import {
  assetUrl,
  BUSY_RETRIES,
  MAX_UPLOAD_BYTES,
  UPLOAD_CANCELLED,
  UPLOAD_FAILED,
  UPLOAD_INCOMPLETE,
  UPLOAD_TOO_LARGE,
  UPLOAD_UNREACHABLE,
  uploadAsset,
  type UploadProgress,
  type UploadRequest,
} from "./assets";

const ID = "a".repeat(64);

class FakeRequest implements UploadRequest {
  method = "";
  url = "";
  headers: Record<string, string> = {};
  body: Blob | ArrayBuffer | undefined;
  aborted = false;
  status = 0;
  statusText = "";
  responseText = "";
  responseHeaders: Record<string, string> = {};
  upload: UploadRequest["upload"] = { onprogress: null };
  onload: UploadRequest["onload"] = null;
  onerror: UploadRequest["onerror"] = null;
  onabort: UploadRequest["onabort"] = null;
  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }
  send(body: Blob | ArrayBuffer): void {
    this.body = body;
  }
  getResponseHeader(name: string): string | null {
    return this.responseHeaders[name] ?? null;
  }
  abort(): void {
    this.aborted = true;
    this.onabort?.({} as ProgressEvent);
  }
  progress(loaded: number, total: number): void {
    this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
  }
  answer(status: number, text: string, statusText = ""): void {
    this.status = status;
    this.statusText = statusText;
    this.responseText = text;
    this.onload?.({} as ProgressEvent);
  }
}

// Starts an upload and waits until its request has been sent.
async function start(file: Blob, options: { signal?: AbortSignal; sendBytes?: boolean } = {}) {
  const request = new FakeRequest();
  const progress: UploadProgress[] = [];
  const result = uploadAsset(file, {
    createRequest: () => request,
    onProgress: (p) => progress.push(p),
    ...options,
  });
  result.catch(() => undefined); // each test awaits the outcome itself
  await vi.waitFor(() => expect(request.body).toBeDefined());
  return { request, progress, result };
}

describe("assetUrl", () => {
  test("is the same absolute path on both transports, for asset ids only", () => {
    expect(assetUrl(ID)).toBe(`/asset/${ID}`);
    for (const bad of ["", `asset:${ID}`, ID.toUpperCase(), "../index.html", `${ID}0`]) {
      expect(() => assetUrl(bad)).toThrow("Not an asset id");
    }
  });
});

describe("uploadAsset", () => {
  test("posts the file with its name and type, reports progress and answers the record", async () => {
    const file = new File(["hello"], "Café menu.pdf", { type: "application/pdf" });
    const { request, progress, result } = await start(file);
    expect(request.method).toBe("POST");
    expect(request.url).toBe("/asset");
    expect(request.headers).toEqual({
      "X-File-Name": "Caf%C3%A9%20menu.pdf",
      "Content-Type": "application/pdf",
    });
    expect(request.body).toBe(file);
    request.progress(2, 5);
    request.progress(5, 5);
    // The importer's card facts travel on to canvas.addFiles untouched.
    const record = {
      assetId: ID,
      mimeType: "application/pdf",
      fileName: "Café menu.pdf",
      size: 5,
      kind: "pdf",
      thumbnailId: null,
      pageCount: 3,
    };
    request.answer(200, JSON.stringify({ ...record, received: 5 }));
    await expect(result).resolves.toEqual(record);
    expect(progress).toEqual([
      { loaded: 2, total: 5 },
      { loaded: 5, total: 5 },
    ]);
  });

  test("a blob without a name or type sends neither", async () => {
    const { request, result } = await start(new Blob(["x"]));
    expect(request.headers).toEqual({ "X-File-Name": "" });
    request.answer(
      200,
      JSON.stringify({
        assetId: ID,
        mimeType: "application/octet-stream",
        fileName: "",
        size: 1,
        received: 1,
      }),
    );
    await expect(result).resolves.toMatchObject({ assetId: ID });
  });

  test.each([
    ["the host's error text", 503, '{"error":"No space is open"}', "", "No space is open"],
    [
      "a plain-text refusal",
      403,
      "Forbidden. Open the address Orvane printed when it started.\n",
      "Forbidden",
      "Forbidden. Open the address Orvane printed when it started.",
    ],
    ["a bare status", 500, "", "Internal Server Error", "500 Internal Server Error"],
    ["a refusal for size", 413, "Request too large\n", "", UPLOAD_TOO_LARGE],
    ["a success without a record", 200, '{"assetId":"nope"}', "", UPLOAD_FAILED],
    ["a success that is not JSON", 200, "<html>", "", UPLOAD_FAILED],
    [
      "a success without the count received",
      200,
      JSON.stringify({ assetId: ID, mimeType: "text/plain", fileName: "a", size: 1 }),
      "",
      UPLOAD_FAILED,
    ],
  ])("%s becomes one plain message", async (_what, status, text, statusText, message) => {
    const { request, result } = await start(new Blob(["x"]));
    request.answer(status, text, statusText);
    await expect(result).rejects.toThrow(message);
  });

  test("a dropped connection and a cancelled upload say so", async () => {
    const dropped = await start(new Blob(["x"]));
    dropped.request.onerror?.({} as ProgressEvent);
    await expect(dropped.result).rejects.toThrow(UPLOAD_UNREACHABLE);

    const controller = new AbortController();
    const cancelled = await start(new Blob(["x"]), { signal: controller.signal });
    controller.abort();
    expect(cancelled.request.aborted).toBe(true);
    await expect(cancelled.result).rejects.toThrow(UPLOAD_CANCELLED);
  });

  test("in the desktop window the bytes are sent, and a short answer is no success", async () => {
    const file = new File(["hello"], "a.txt", { type: "text/plain" });
    const sent = await start(file, { sendBytes: true });
    expect(sent.request.body).toBeInstanceOf(ArrayBuffer);
    expect(new TextDecoder().decode(sent.request.body as ArrayBuffer)).toBe("hello");
    const record = { assetId: ID, mimeType: "text/plain", fileName: "a.txt", size: 5 };
    sent.request.answer(200, JSON.stringify({ ...record, received: 5 }));
    await expect(sent.result).resolves.toEqual(record);
    // No progress events came: the bar still ends full.
    expect(sent.progress).toEqual([{ loaded: 5, total: 5 }]);

    const short = await start(file, { sendBytes: true });
    short.request.answer(200, JSON.stringify({ ...record, received: 0 }));
    await expect(short.result).rejects.toThrow(UPLOAD_INCOMPLETE);
  });

  test("completeness is what arrived, not the size of what was stored", async () => {
    const photo = new File([new Uint8Array(5000)], "photo.jpg", { type: "image/jpeg" });
    // A large picture is stored re-encoded, smaller than the file sent.
    const stored = {
      assetId: ID,
      mimeType: "image/jpeg",
      fileName: "photo.jpg",
      size: 1200,
      kind: "image",
      naturalWidth: 2560,
      naturalHeight: 1920,
      thumbnailId: "b".repeat(64),
    };
    const whole = await start(photo);
    whole.request.answer(200, JSON.stringify({ ...stored, received: 5000 }));
    await expect(whole.result).resolves.toEqual(stored);

    const cut = await start(photo);
    cut.request.answer(200, JSON.stringify({ ...stored, size: 5000, received: 4096 }));
    await expect(cut.result).rejects.toThrow(UPLOAD_INCOMPLETE);
  });

  test("a notice about the file comes with the record", async () => {
    const file = new File(["not a picture"], "x.png", { type: "image/png" });
    const { request, result } = await start(file);
    const record = {
      assetId: ID,
      mimeType: "application/octet-stream",
      fileName: "x.png",
      size: 13,
      kind: "file",
      thumbnailId: null,
      notice: "“x.png” could not be read as a picture, so it was added as a file.",
    };
    request.answer(200, JSON.stringify({ ...record, received: 13 }));
    await expect(result).resolves.toEqual(record);
  });

  test("a busy host is asked again as it says, and its message told when it stays busy", async () => {
    const file = new File(["hello"], "a.txt", { type: "text/plain" });
    const requests: FakeRequest[] = [];
    const waits: number[] = [];
    const busy = (request: FakeRequest, retryAfter: string | undefined) => {
      if (retryAfter !== undefined) request.responseHeaders["Retry-After"] = retryAfter;
      request.answer(503, JSON.stringify({ error: "Orvane is storing other files." }));
    };
    const upload = (options: { signal?: AbortSignal } = {}) => {
      const result = uploadAsset(file, {
        createRequest: () => {
          requests.push(new FakeRequest());
          return requests.at(-1)!;
        },
        delay: async (ms) => {
          waits.push(ms);
        },
        ...options,
      });
      result.catch(() => undefined);
      return result;
    };
    const sent = async (count: number) =>
      vi.waitFor(() => expect(requests.at(count - 1)?.body).toBeDefined());

    // Busy twice, then stored: the same file goes up a third time.
    const stored = upload();
    await sent(1);
    busy(requests[0]!, "2");
    await sent(2);
    busy(requests[1]!, "600"); // a long wait asked for is shortened
    await sent(3);
    const record = { assetId: ID, mimeType: "text/plain", fileName: "a.txt", size: 5 };
    requests[2]!.answer(200, JSON.stringify({ ...record, received: 5 }));
    await expect(stored).resolves.toEqual(record);
    expect(waits).toEqual([2000, 10_000]);
    expect(requests[2]!.body).toBe(file);

    // A 503 without Retry-After (the space closed) is a failure at once.
    requests.length = 0;
    const closed = upload();
    await sent(1);
    busy(requests[0]!, undefined);
    await expect(closed).rejects.toThrow("Orvane is storing other files.");
    expect(requests).toHaveLength(1);

    // Cancelled while waiting: not sent again.
    requests.length = 0;
    const controller = new AbortController();
    const cancelled = upload({ signal: controller.signal });
    await sent(1);
    controller.abort();
    busy(requests[0]!, "1");
    await expect(cancelled).rejects.toThrow(UPLOAD_CANCELLED);
    expect(requests).toHaveLength(1);

    // Busy every time: after BUSY_RETRIES more tries, the host's message.
    requests.length = 0;
    const stuck = upload();
    for (let i = 1; i <= BUSY_RETRIES + 1; i++) {
      await sent(i);
      busy(requests[i - 1]!, "0");
    }
    await expect(stuck).rejects.toThrow("Orvane is storing other files.");
    expect(requests).toHaveLength(BUSY_RETRIES + 1);
  });

  test("a file over the limit is refused without a request", async () => {
    let made = false;
    const huge = { size: MAX_UPLOAD_BYTES + 1, type: "video/mp4" } as Blob;
    await expect(
      uploadAsset(huge, {
        createRequest: () => {
          made = true;
          return new FakeRequest();
        },
      }),
    ).rejects.toThrow(UPLOAD_TOO_LARGE);
    expect(made).toBe(false);
  });
});
