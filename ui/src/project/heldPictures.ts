// The pictures of a project the core opened stay in the core: the page knows
// each by an address of the app's scheme, which serves it. The core puts the
// data URLs back into every file it writes; a copy the page writes itself
// fetches them first.

import { PICTURE_PREFIX, PICTURE_TEXT_PREFIX } from '../bridge';

// A JSON string that is one address, its opening quote escaped by no backslash. The prefix
// holds no character a pattern treats specially.
const ADDRESS_IN_JSON = new RegExp(`(?<!\\\\)"${PICTURE_PREFIX}([0-9a-f]+-[0-9]+)"`, 'g');

export type FetchText = (url: string) => Promise<string>;

async function fetchText(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error('A picture of this project is no longer held by the app.');
  return response.text();
}

/** JSON text with every held picture's address replaced by its data URL. */
export async function withHeldPictures(json: string, fetch: FetchText = fetchText): Promise<string> {
  const keys = new Set<string>();
  for (const match of json.matchAll(ADDRESS_IN_JSON)) keys.add(match[1]);
  if (keys.size === 0) return json;
  const texts = new Map<string, string>();
  for (const key of keys) texts.set(key, JSON.stringify(await fetch(PICTURE_TEXT_PREFIX + key)));
  return json.replace(ADDRESS_IN_JSON, (_all, key: string) => texts.get(key) ?? _all);
}
