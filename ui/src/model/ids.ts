// Record ids are a kind prefix and the creation time in ms. The clock used for
// them never repeats or runs backwards, so two creating actions within the same
// millisecond still get distinct ids of the same form.
let lastStamp = 0;

/** The creation time for new ids: max(now, previous + 1). */
export function nextIdStamp(): number {
  lastStamp = Math.max(Date.now(), lastStamp + 1);
  return lastStamp;
}

/** `kind-ms`, or `kind-ms-index` when several ids are made from one clock reading. */
export function makeId(kind: string, ms: number, index?: number): string {
  return index === undefined ? `${kind}-${ms}` : `${kind}-${ms}-${index}`;
}
