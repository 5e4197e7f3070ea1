/** The live-preview window loads the same page with `?mode=preview`. */
export function isPreviewMode(
  search: string | undefined = typeof window === 'undefined' ? undefined : window.location.search,
): boolean {
  if (search === undefined) return false;
  return new URLSearchParams(search).get('mode') === 'preview';
}
