import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { releasePdfFrameUrl, resolvePdfFrameUrl } from "../storage/assetFiles";

// A document outline marked PDF, for the block's add button and the slash menu.
export function PdfIcon({ size = 24 }: { size?: number }) {
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} aria-hidden="true">
      <path
        d="M5.5 2.75h9l4 4v14.5h-13zM14.5 2.75v4h4"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.4"
        strokeLinejoin="round"
      />
      <text x="12" y="17" textAnchor="middle" fontSize="6" fontWeight="700" fill="currentColor">
        PDF
      </text>
    </svg>
  );
}

// What a frame shows for one `url`: undefined while resolving, null when nothing can be shown.
type Frame = { url: string; src: string | null | undefined };

// The document of a `pdf` block in an inline frame. The frame's address comes from
// resolvePdfFrameUrl and is released when the block stops showing it (another url, or gone).
export function PdfFrame({
  url,
  name,
  previewWidth,
}: {
  url: string;
  name: string;
  previewWidth: number | undefined;
}) {
  const { t } = useTranslation("study");
  const [frame, setFrame] = useState<Frame>({ url, src: undefined });
  useEffect(() => {
    let live = true;
    let held = false;
    setFrame({ url, src: undefined });
    void resolvePdfFrameUrl(url).then((src) => {
      held = src !== undefined;
      if (live) setFrame({ url, src: src ?? null });
      else if (held) releasePdfFrameUrl(url);
    });
    return () => {
      live = false;
      if (held) releasePdfFrameUrl(url);
    };
  }, [url]);

  const src = frame.url === url ? frame.src : undefined;
  if (src === undefined) {
    return (
      <div className="note-pdf-status" role="status" contentEditable={false}>
        {t("pdfLoading")}
      </div>
    );
  }
  if (src === null) {
    return (
      <div className="note-pdf-status note-pdf-status--missing" contentEditable={false}>
        {t("pdfUnavailable")}
      </div>
    );
  }
  return (
    <iframe
      className="note-pdf__frame"
      src={src}
      title={name || "PDF"}
      // A resized block sets its width; the frame then fills it.
      style={previewWidth !== undefined ? { width: "100%" } : undefined}
      referrerPolicy="no-referrer"
      contentEditable={false}
    />
  );
}
