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
  // The reported platform name decides; a web view that reports none (or a blank one) still
  // names the system in its user agent.
  const reported = [nav.userAgentData?.platform, nav.platform].find((name) => name?.trim());
  return APPLE_PLATFORM.test(reported ?? nav.userAgent ?? '');
}

export const isMacPlatform: boolean = detectApplePlatform(
  typeof navigator === 'undefined' ? undefined : (navigator as NavigatorLike),
);
