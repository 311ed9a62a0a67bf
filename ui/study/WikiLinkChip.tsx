import { Tooltip } from "@mantine/core";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { LinkTarget } from "./linkTargets";
import { useWikiLinkEnvironment } from "./wikiLinkContext";

function FolderIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path
        d="M1.5 3.5h4.2l1.5 1.5h7.3v8h-13z"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
        strokeLinejoin="round"
      />
    </svg>
  );
}

function DocumentIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path
        d="M3.5 1.5h6l3 3v10h-9zM9.5 1.5v3h3M5.5 8h5M5.5 10.5h5"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
        strokeLinejoin="round"
      />
    </svg>
  );
}

// A wiki link in a note: an icon and the target's current title, or the stored label when the
// target is gone (then marked broken). Pressing it leaves the text cursor where it was;
// clicking opens the target.
export function WikiLinkChip({ targetId, label }: { targetId: string; label: string }) {
  const { t } = useTranslation("study");
  const environment = useWikiLinkEnvironment();
  // undefined while being read
  const [target, setTarget] = useState<LinkTarget | null | undefined>(undefined);
  const generation = environment?.generation;
  useEffect(() => {
    if (environment === null || targetId === "") {
      setTarget(null);
      return;
    }
    let live = true;
    void environment.targets.get(targetId).then((found) => {
      if (live) setTarget(found);
    });
    return () => {
      live = false;
    };
    // Read again when the document or the notes changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [environment?.targets, generation, targetId]);
  const broken = target === null;
  const title = target?.title ?? label;
  return (
    <Tooltip label={broken ? t("brokenLink") : t("openLink", { title })} openDelay={400}>
      <span
        className={broken ? "wiki-link wiki-link--broken" : "wiki-link"}
        data-wiki-link={targetId}
        data-testid="wiki-link"
        role="link"
        aria-disabled={broken}
        onMouseDown={(event) => event.preventDefault()}
        onClick={(event) => {
          event.preventDefault();
          if (target != null) environment?.open(target, event.ctrlKey || event.metaKey);
        }}
      >
        {target?.kind === "canvas" ? <FolderIcon /> : <DocumentIcon />}
        <span className="wiki-link__title">{title}</span>
      </span>
    </Tooltip>
  );
}
