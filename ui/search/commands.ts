// The commands the search box offers after ">": every open screen registers a provider, and
// the palette lists what the providers give at the moment it opens.

export interface PaletteCommand {
  id: string;
  title: string;
  group: string;
  keywords?: readonly string[];
  shortcut?: string;
  run(): void;
}

export type CommandProvider = () => readonly PaletteCommand[];

// Providers by scope (`app`, `canvas`, ...); a scope registered again replaces the earlier one.
export class CommandRegistry {
  private readonly providers = new Map<string, CommandProvider>();

  // Registers `provider` under `scope`; the returned function removes it (only if it is still
  // the one registered).
  register(scope: string, provider: CommandProvider): () => void {
    this.providers.set(scope, provider);
    return () => {
      if (this.providers.get(scope) === provider) this.providers.delete(scope);
    };
  }

  // Every command of every provider, in registration order.
  commands(): PaletteCommand[] {
    return [...this.providers.values()].flatMap((provider) => provider());
  }
}

// Ranks commands for a query: per lower-cased word, 3 when the title starts with it, else 2
// when a word of the title (split on spaces and colons) starts with it, else 1 when the
// title, group or keywords contain it; a word matching none drops the command. Highest total
// first, ties in the given order. An empty query keeps every command.
export function rankCommands<T extends Pick<PaletteCommand, "title" | "group" | "keywords">>(
  commands: readonly T[],
  query: string,
): T[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...commands];
  const scored: { command: T; score: number; order: number }[] = [];
  commands.forEach((command, order) => {
    const title = command.title.toLowerCase();
    const titleWords = title.split(/[\s:]+/).filter(Boolean);
    const rest = [command.group, ...(command.keywords ?? [])].join(" ").toLowerCase();
    let score = 0;
    for (const word of words) {
      if (title.startsWith(word)) score += 3;
      else if (titleWords.some((part) => part.startsWith(word))) score += 2;
      else if (title.includes(word) || rest.includes(word)) score += 1;
      else return;
    }
    scored.push({ command, score, order });
  });
  scored.sort((a, b) => b.score - a.score || a.order - b.order);
  return scored.map((entry) => entry.command);
}
