import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { LEVEL1_LABEL } from '@generated/level1Label';
import {
  CONTAINER_PREFIX,
  HEADER_SIZE,
  INVALID_CONTAINER_ERROR,
  containerFlags,
  deriveFallbackContainerKey,
  readFallbackContainerHeader,
  saltText,
  trimSecret,
} from './pageContainer';

const SALT = Uint8Array.from({ length: 16 }, (_, i) => (i === 15 ? 255 : i));
const SALT_TEXT = '0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255';
const IV = new Uint8Array(12).fill(9);
const PROBE = new TextEncoder().encode('probe text');

/** A header of `size` bytes: prefix, the given flags, salt 0..15 style bytes. */
function header(flags: number, size = HEADER_SIZE, prefix: ArrayLike<number> = CONTAINER_PREFIX) {
  const bytes = new Uint8Array(size);
  bytes.set(Array.from(prefix).slice(0, size));
  if (size > 6) bytes[6] = flags;
  return bytes;
}

/** A key made the way the container's key should be made, from its digest. */
function referenceKey(message: string) {
  const digest = createHash('sha256').update(message, 'utf8').digest();
  return crypto.subtle.importKey('raw', digest, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
}

/** Whether two keys are the same key: the same plaintext and IV give the same ciphertext. */
async function sameKey(a: CryptoKey, b: CryptoKey) {
  const [x, y] = await Promise.all(
    [a, b].map(async (k) => new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: IV }, k, PROBE))),
  );
  return x.every((v, i) => v === y[i]);
}

describe('readFallbackContainerHeader', () => {
  const lower = [0x7a, 0x6f, 0x72, 0x76, 0x01, 0x00];
  it.each([
    ['empty', new Uint8Array(0)],
    ['the prefix alone', header(0x01, 6)],
    ['34 bytes', header(0x01, 34)],
    ['version 2', header(0x01, 35, [0x5a, 0x4f, 0x52, 0x56, 0x02, 0x00])],
    ['version 256', header(0x01, 35, [0x5a, 0x4f, 0x52, 0x56, 0x00, 0x01])],
    ['magic in lower case', header(0x01, 35, lower)],
    ['other magic', header(0x01, 35, [0x5a, 0x4f, 0x52, 0x57, 0x01, 0x00])],
  ])('%s is not a container', (_, bytes) => {
    expect(() => readFallbackContainerHeader(bytes)).toThrow(new Error(INVALID_CONTAINER_ERROR));
  });

  it.each([
    [0x01, 'l1', false],
    [0x02, 'l2', false],
    [0x04, 'l3', false],
    [0x03, 'l2', false],
    [0x05, 'l3', false],
    [0x06, 'l3', false],
    [0x0c, 'l3', true],
    [0x09, 'l1', true],
    [0x0a, 'l2', true],
    // No level bit: level "l1" here, where the native reader refuses the file.
    [0x00, 'l1', false],
    [0x08, 'l1', true],
    [0x10, 'l1', false],
    [0xf2, 'l2', false],
    [0xff, 'l3', true],
  ])('flags 0x%s read as %s, archive %s', (flags, securityLevel, isArchive) => {
    expect(readFallbackContainerHeader(header(flags))).toEqual({ securityLevel, isArchive });
  });

  it('reads a header with a longer file behind it', () => {
    expect(readFallbackContainerHeader(header(0x0a, 200))).toEqual({ securityLevel: 'l2', isArchive: true });
  });
});

describe('containerFlags', () => {
  it.each([
    ['l1', false, 0x01],
    ['l2', false, 0x02],
    ['l3', false, 0x04],
    ['l1', true, 0x09],
    ['l2', true, 0x0a],
    ['l3', true, 0x0c],
    ['L2', false, 0x01],
    ['', true, 0x09],
    ['l4', false, 0x01],
  ])('level %j, archive %s: 0x%s', (level, archive, flags) => {
    expect(containerFlags(level, archive)).toBe(flags);
  });
});

describe('key material', () => {
  it('writes salt bytes in decimal without leading zeros or spaces', () => {
    expect(saltText(Uint8Array.of(0, 7, 255))).toBe('0,7,255');
    expect(saltText(SALT)).toBe(SALT_TEXT);
  });

  const trimmed = [
    '\t',
    '\n',
    '\v',
    '\f',
    '\r',
    ' ',
    '\u00a0',
    '\ufeff',
    '\u1680',
    '\u2000',
    '\u2005',
    '\u200a',
    '\u2028',
    '\u2029',
    '\u202f',
    '\u205f',
    '\u3000',
  ];
  it.each(trimmed.map((c) => [c.codePointAt(0)!.toString(16), c]))('U+%s is trimmed from both ends', (_, c) => {
    expect(trimSecret(`${c}${c}pass word${c}`)).toBe('pass word');
  });
  it.each([
    ['U+0085', '\u0085'],
    ['U+180E', '\u180e'],
    ['U+200B', '\u200b'],
    ['U+2060', '\u2060'],
  ])('%s stays', (_, c) => {
    expect(trimSecret(`${c}pw${c}`)).toBe(`${c}pw${c}`);
  });
  it('takes an absent secret as empty', () => {
    expect(trimSecret(undefined)).toBe('');
    expect(trimSecret(null)).toBe('');
  });
});

describe('deriveFallbackContainerKey', () => {
  it('level l1: SHA-256 of the label, ":", the salt text, "|", the salt text', async () => {
    const key = await deriveFallbackContainerKey('l1', SALT);
    expect(await sameKey(key, await referenceKey(`${LEVEL1_LABEL}:${SALT_TEXT}|${SALT_TEXT}`))).toBe(true);
  });

  it('level l2: SHA-256 of the trimmed secret, "|", the salt text (known answer)', async () => {
    // printf '%s' 'correct horse|0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255' | sha256sum
    const digest = 'c94c615aca7d5c217e82dde1532f8600f50b2e8bacf5bd7d1dca9fdd2703dd62';
    const reference = await crypto.subtle.importKey('raw', Buffer.from(digest, 'hex'), 'AES-GCM', false, ['encrypt']);
    for (const secret of ['correct horse', '  correct horse\t', '\u3000correct horse\n']) {
      expect(await sameKey(await deriveFallbackContainerKey('l2', SALT, secret), reference)).toBe(true);
    }
  });

  it('gives l2 and l3 the same key for the same secret, and l1 ignores the secret', async () => {
    const l2 = await deriveFallbackContainerKey('l2', SALT, 'owner');
    expect(await sameKey(l2, await deriveFallbackContainerKey('l3', SALT, ' owner '))).toBe(true);
    const l1 = await deriveFallbackContainerKey('l1', SALT);
    expect(await sameKey(l1, await deriveFallbackContainerKey('l1', SALT, 'anything'))).toBe(true);
    expect(await sameKey(l1, await deriveFallbackContainerKey('l1', Uint8Array.of(...SALT.slice(0, 15), 254)))).toBe(
      false,
    );
  });

  it('makes a raw AES-GCM key for encrypting and decrypting that cannot be exported', async () => {
    const key = await deriveFallbackContainerKey('l3', SALT, 'k');
    expect(key.algorithm).toEqual({ name: 'AES-GCM', length: 256 });
    expect(key.extractable).toBe(false);
    expect([...key.usages].sort()).toEqual(['decrypt', 'encrypt']);
  });

  it.each([
    ['l2', undefined, 'Secret required for L2'],
    ['l2', null, 'Secret required for L2'],
    ['l2', '', 'Secret required for L2'],
    ['l2', ' \t\u3000\ufeff', 'Secret required for L2'],
    ['l3', undefined, 'Secret required for L3'],
    ['l3', '\n', 'Secret required for L3'],
    ['L1', undefined, 'Secret required for L1'],
    ['x', '', 'Secret required for X'],
  ])('level %j with secret %j fails with %j', async (level, secret, message) => {
    await expect(deriveFallbackContainerKey(level, SALT, secret)).rejects.toThrow(new Error(message));
  });
});
