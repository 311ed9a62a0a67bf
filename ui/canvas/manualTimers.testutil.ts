// A manual clock for tests: timers run only when the test advances time.
export function manualTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map<number, { at: number; run: () => void }>();
  const timers = {
    set: (run: () => void, ms: number): unknown => {
      const id = next++;
      pending.set(id, { at: now + ms, run });
      return id;
    },
    clear: (timer: unknown): void => {
      pending.delete(timer as number);
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [id, entry] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
      if (entry.at <= now && pending.has(id)) {
        pending.delete(id);
        entry.run();
      }
    }
  };
  return { timers, advance };
}
