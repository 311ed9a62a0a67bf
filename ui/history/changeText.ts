import type { TFunction } from "i18next";
import type { Change } from "./diffModel";

// A change's sentence from the interface's own table (its `key`, filled with its `values`),
// or the engine's English sentence when the table has none for that key.
export function changeText(t: TFunction, change: Change): string {
  return t(`change.${change.key}`, {
    ...(change.values ?? {}),
    defaultValue: change.label,
    ns: "history",
  });
}
