import type { NodeProps } from "@xyflow/react";
import { memo, useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ItemRecord } from "../../storage/records";
import { assetUrl, isAssetId } from "../../storage/assets";
import { collapsedSubtitle, displayName } from "../cardNames";
import type { CardNode } from "../flowNodes";
import { nameWords, subtitleWords } from "../nameWords";
import { useCardActions } from "./cardActions";
import { canResize, CardResizer } from "./CardResizer";
import { LockBadge } from "./LockBadge";

function assetIdOf(value: unknown): string | undefined {
  return typeof value === "string" && isAssetId(value) ? value : undefined;
}

// Whether a shown card lacks a thumbnail the engine can make: an image card without the
// `thumbnailId` field (null means none is needed), a video file card without one at all.
export function needsThumbnail(type: string, data: Readonly<Record<string, unknown>>): boolean {
  if (assetIdOf(data.assetId) === undefined) return false;
  if (type === "image") return !("thumbnailId" in data);
  if (type === "file") {
    const video = typeof data.mimeType === "string" && data.mimeType.startsWith("video/");
    return video && (data.thumbnailId === undefined || data.thumbnailId === null);
  }
  return false;
}

// Asks once per card and asset while the card is shown; the engine's patch brings the result.
function useThumbnailUpkeep(item: ItemRecord) {
  const actions = useCardActions();
  const { type, data } = item.xynode;
  const needed = needsThumbnail(type, data);
  const assetId = assetIdOf(data.assetId);
  useEffect(() => {
    if (needed) actions.ensureThumbnail(item.id);
    // Once per mounted card and asset: `needed` turning false must not ask again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [actions, item.id, assetId]);
}

// Pictures load lazily and decode off the main thread: a canvas of many image cards must not
// stall on the ones out of view, nor on one large picture (cardPictures). Tries each of `ids`
// in turn (thumbnail, then the full asset); past the last one shows `missing`. REQUIRES: a
// new `key` when `ids` change.
function Picture({ ids, alt, missing }: { ids: string[]; alt: string; missing: ReactNode }) {
  const [attempt, setAttempt] = useState(0);
  const id = ids[attempt];
  if (id === undefined) return missing;
  return (
    <img
      className="asset__picture"
      src={assetUrl(id)}
      alt={alt}
      loading="lazy"
      decoding="async"
      draggable={false}
      onError={() => setAttempt((current) => current + 1)}
    />
  );
}

// The most pixels a card decodes from the picture itself, when it has no thumbnail to show:
// the size of a picture prepared for storage (2560 on its longer side). A larger one would
// hold the page while the browser decodes it, and the card shows it no sharper than a
// thumbnail at canvas scale.
export const CARD_PICTURE_MAX_PIXELS = 2560 * 2560;
// The engine decodes no picture of more pixels than this.
const DECODE_MAX_PIXELS = 100_000_000;

// What an image card draws, in the order to try: its thumbnail; the picture itself only when
// it is light enough to draw on the canvas (a vector picture, or one of unknown size: an older
// card) — as a stand-in for a thumbnail that cannot be had, or when none is needed (null).
// `wait` when there is nothing to draw yet: a thumbnail not made yet (absent), or a picture
// too large to draw without one.
export function cardPictures(data: Readonly<Record<string, unknown>>): {
  ids: string[];
  wait?: "preparing" | "tooLarge";
} {
  const thumbnail = assetIdOf(data.thumbnailId);
  const full = assetIdOf(data.assetId);
  const width = typeof data.naturalWidth === "number" ? data.naturalWidth : 0;
  const height = typeof data.naturalHeight === "number" ? data.naturalHeight : 0;
  // A vector picture is drawn at the card's size, whatever size it declares.
  const vector = data.mimeType === "image/svg+xml";
  const light = vector || !(width > 0 && height > 0) || width * height <= CARD_PICTURE_MAX_PIXELS;
  const ids = [thumbnail, light ? full : undefined].filter(
    (id, index, all): id is string => id !== undefined && all.indexOf(id) === index,
  );
  if (ids.length > 0 || full === undefined) return { ids };
  // The engine makes no thumbnail of a picture past its decoding limit.
  const coming = !("thumbnailId" in data) && width * height <= DECODE_MAX_PIXELS;
  return { ids, wait: coming ? "preparing" : "tooLarge" };
}

function ImageBody({ item }: { item: ItemRecord }) {
  const { t } = useTranslation("canvas");
  const data = item.xynode.data;
  const { ids, wait } = cardPictures(data);
  const alt = typeof data.alt === "string" ? data.alt : "";
  if (wait !== undefined) {
    return (
      <div className="asset__missing">
        {t(wait === "preparing" ? "cards.imagePreparing" : "cards.imageTooLarge")}
      </div>
    );
  }
  return (
    <Picture
      key={ids.join(" ")}
      ids={ids}
      alt={alt}
      missing={<div className="asset__missing">{t("cards.imageMissing")}</div>}
    />
  );
}

// A picture fills its card; a file shows its first page or poster (when it has one) above its
// kind line and name.
function AssetCardView({ data, selected }: NodeProps<CardNode>) {
  const { child } = data;
  const kind = child.kind === "canvas" ? "folder" : child.xynode.type;
  const item = child.kind === "canvas" ? null : (child as ItemRecord);
  return (
    <>
      <div className={`card card--asset card--${kind}`} data-selected={selected} data-kind={kind}>
        {item !== null && kind === "image" ? (
          <ImageBody item={item} />
        ) : (
          <>
            {item !== null ? <FilePreview item={item} /> : null}
            <div className="card__subtitle asset__summary">
              {collapsedSubtitle(child, "", subtitleWords())}
            </div>
            <div className="card__title">{displayName(child, "", nameWords())}</div>
          </>
        )}
        {item !== null ? <Upkeep item={item} /> : null}
        {child.locked === true ? <LockBadge /> : null}
      </div>
      {selected && canResize(child, data.editing) ? <CardResizer child={child} /> : null}
    </>
  );
}

function FilePreview({ item }: { item: ItemRecord }) {
  const thumbnailId = assetIdOf(item.xynode.data.thumbnailId);
  if (thumbnailId === undefined) return null;
  return (
    <div className="asset__preview">
      <Picture key={thumbnailId} ids={[thumbnailId]} alt="" missing={null} />
    </div>
  );
}

function Upkeep({ item }: { item: ItemRecord }) {
  useThumbnailUpkeep(item);
  return null;
}

export const AssetCard = memo(AssetCardView);
