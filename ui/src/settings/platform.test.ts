import { describe, expect, it } from 'vitest';
import { detectApplePlatform, type NavigatorLike } from './platform';

const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) AppleWebKit/605.1.15';
const IPAD_UA = 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';

describe('Apple platform detection', () => {
  it.each<[NavigatorLike | undefined, boolean]>([
    [{ platform: 'MacIntel' }, true],
    [{ platform: 'iPhone' }, true],
    [{ platform: 'iPad' }, true],
    [{ platform: 'iPod touch' }, true],
    [{ platform: 'macintosh' }, true],
    // A reported platform decides even when the user agent says otherwise.
    [{ platform: 'Linux x86_64', userAgent: MAC_UA }, false],
    [{ platform: 'Win32' }, false],
    [{ userAgentData: { platform: 'macOS' }, platform: 'MacIntel' }, true],
    [{ userAgentData: { platform: 'Linux' }, userAgent: MAC_UA }, false],
    // No platform reported: the user agent stands in.
    [{ userAgent: MAC_UA }, true],
    [{ userAgent: IPAD_UA }, true],
    [{ userAgent: LINUX_UA }, false],
    [{ platform: '', userAgent: MAC_UA }, true],
    [{ platform: '  ', userAgent: MAC_UA }, true],
    [{ userAgentData: { platform: '' }, platform: '', userAgent: MAC_UA }, true],
    [{ userAgentData: {}, userAgent: IPAD_UA }, true],
    [{ platform: '', userAgent: LINUX_UA }, false],
    [{}, false],
    [undefined, false],
  ])('%j → %s', (nav, expected) => {
    expect(detectApplePlatform(nav)).toBe(expected);
  });
});
