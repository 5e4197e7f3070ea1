// Whether the interface runs on an Apple platform, decided once per page from what the
// web view reports. Keyboard labels and the command modifier depend on it.

export interface NavigatorLike {
  platform?: string;
  userAgent?: string;
  userAgentData?: { platform?: string };
}

const APPLE_PLATFORM = /mac|iphone|ipad|ipod/i;

export function detectApplePlatform(nav: NavigatorLike | undefined): boolean {
  if (!nav) return false;
  // The reported platform name decides; the user agent only stands in when no platform is
  // reported at all.
  const platform = nav.userAgentData?.platform || nav.platform || nav.userAgent || '';
  return APPLE_PLATFORM.test(platform);
}

export const isMacPlatform: boolean = detectApplePlatform(
  typeof navigator === 'undefined' ? undefined : (navigator as NavigatorLike),
);
