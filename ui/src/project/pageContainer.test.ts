import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { LEVEL1_LABEL } from '@generated/level1Label';
import {
  CONTAINER_PREFIX,
  HEADER_SIZE,
  INVALID_CONTAINER_ERROR,
  buildFallbackContainer,
  containerFlags,
  deriveFallbackContainerKey,
  openFallbackContainer,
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

/** A file sealed by hand under the page's key, for plaintexts the builder never makes. */
async function sealRaw(plain: Uint8Array<ArrayBuffer>, flags = 0x01, secret?: string) {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const nonce = crypto.getRandomValues(new Uint8Array(12));
  const level = flags & 4 ? 'l3' : flags & 2 ? 'l2' : 'l1';
  const key = await deriveFallbackContainerKey(level, salt, secret);
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: nonce }, key, plain));
  const file = header(flags, HEADER_SIZE + sealed.length);
  file.set(salt, 7);
  file.set(nonce, 23);
  file.set(sealed, HEADER_SIZE);
  return file;
}

/** The error the platform itself raises when authentication fails. */
async function platformDecryptionError(): Promise<unknown> {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['decrypt']);
  return crypto.subtle.decrypt({ name: 'AES-GCM', iv: IV }, key, new Uint8Array(32)).then(
    () => null,
    (e: unknown) => e,
  );
}

async function rejection(p: Promise<unknown>): Promise<unknown> {
  return p.then(
    () => {
      throw new Error('expected a rejection');
    },
    (e: unknown) => e,
  );
}

/** With `sameText`, also the platform's wording for a tag that does not verify. */
async function expectDecryptionError(p: Promise<unknown>, sameText = true) {
  const error = await rejection(p);
  const platform = (await platformDecryptionError()) as DOMException;
  expect(error).toBeInstanceOf(DOMException);
  expect((error as DOMException).name).toBe(platform.name);
  if (sameText) expect((error as DOMException).message).toBe(platform.message);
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

describe('buildFallbackContainer and openFallbackContainer', () => {
  const documents = ['', '{"schemaVersion":1,"pages":[]}', '見本「ここだ！」 🎨\n'];
  const cases: [string, boolean, string | undefined, string | undefined][] = [
    ['l1', false, undefined, undefined],
    ['l1', true, 'ignored', undefined],
    ['l2', false, 'correct horse', 'correct horse'],
    ['l2', true, '  correct horse  ', '\tcorrect horse'],
    ['l3', false, 'owner key 3141', ' owner key 3141\u3000'],
    ['l3', true, '\u00a0owner key 3141', 'owner key 3141'],
  ];

  it.each(cases)('round trip at %s, archive %s', async (level, isArchive, secret, openSecret) => {
    for (const doc of documents) {
      const file = await buildFallbackContainer(doc, level, isArchive, secret);
      const bytes = new TextEncoder().encode(doc);
      expect(file.length).toBe(HEADER_SIZE + bytes.length + 16);
      expect([...file.slice(0, 6)]).toEqual([...CONTAINER_PREFIX]);
      expect(file[6]).toBe(containerFlags(level, isArchive));
      expect(readFallbackContainerHeader(file)).toEqual({ securityLevel: level, isArchive });
      expect(await openFallbackContainer(file, openSecret)).toEqual({
        jsonPayload: doc,
        securityLevel: level,
        isArchive,
      });
    }
  });

  it('seals the document uncompressed under the key of the salt in the file, with the nonce from the file', async () => {
    const doc = '{"projectName":"見本"}';
    const file = await buildFallbackContainer(doc, 'l2', false, ' pw ');
    const d = saltText(file.slice(7, 23));
    const key = await referenceKey(`pw|${d}`);
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: file.slice(23, 35) }, key, file.slice(35));
    expect(new TextDecoder().decode(plain)).toBe(doc);
  });

  it('draws a new salt and nonce for every build', async () => {
    const a = await buildFallbackContainer('same', 'l1', false);
    const b = await buildFallbackContainer('same', 'l1', false);
    expect(a.slice(7, 23)).not.toEqual(b.slice(7, 23));
    expect(a.slice(23, 35)).not.toEqual(b.slice(23, 35));
    expect((await openFallbackContainer(a)).jsonPayload).toBe('same');
    expect((await openFallbackContainer(b)).jsonPayload).toBe('same');
  });

  it('writes a level text it does not know with the l1 flag but keys it by the secret', async () => {
    await expect(buildFallbackContainer('doc', 'L2', false)).rejects.toThrow(new Error('Secret required for L2'));
    const file = await buildFallbackContainer('doc', 'L2', false, 'pw');
    expect(readFallbackContainerHeader(file)).toEqual({ securityLevel: 'l1', isArchive: false });
    // Read back as l1, the label's key is tried, which is not the key it was sealed with.
    await expectDecryptionError(openFallbackContainer(file, 'pw'));
  });

  it('refuses to build at l2 or l3 without a secret', async () => {
    await expect(buildFallbackContainer('doc', 'l2', false, '   ')).rejects.toThrow(
      new Error('Secret required for L2'),
    );
    await expect(buildFallbackContainer('doc', 'l3', true)).rejects.toThrow(new Error('Secret required for L3'));
  });

  it('asks for the secret before decrypting anything', async () => {
    // A damaged tag would fail decryption; the missing secret is reported first.
    const file = await buildFallbackContainer('doc', 'l2', false, 'pw');
    file[file.length - 1] ^= 1;
    await expect(openFallbackContainer(file)).rejects.toThrow(new Error('Secret required for L2'));
    await expect(openFallbackContainer(file, ' ')).rejects.toThrow(new Error('Secret required for L2'));
  });

  it.each([
    ['l2', 'correct horse', 'correct hors'],
    ['l2', 'correct horse', 'correct  horse'],
    ['l3', 'owner', 'Owner'],
  ])('a wrong secret at %s fails with the platform decryption error', async (level, secret, wrong) => {
    const file = await buildFallbackContainer('doc', level, false, secret);
    await expectDecryptionError(openFallbackContainer(file, wrong));
  });

  it('passes header errors on', async () => {
    await expect(openFallbackContainer(header(0x01, 34))).rejects.toThrow(new Error(INVALID_CONTAINER_ERROR));
    const file = await buildFallbackContainer('doc', 'l1', false);
    file[4] = 2;
    await expect(openFallbackContainer(file)).rejects.toThrow(new Error(INVALID_CONTAINER_ERROR));
  });

  it.each([35, 50])('a %i-byte file reads as a header but does not open', async (size) => {
    const file = (await buildFallbackContainer('', 'l1', false)).slice(0, size);
    expect(readFallbackContainerHeader(file)).toEqual({ securityLevel: 'l1', isArchive: false });
    // Too short to hold a tag, which the platform words in its own way.
    await expectDecryptionError(openFallbackContainer(file), false);
  });

  it('fails to open after any change from the salt to the end', async () => {
    const file = await buildFallbackContainer('{"a":1}', 'l1', true);
    for (let i = 7; i < file.length; i++) {
      const damaged = file.slice();
      damaged[i] ^= 0x40;
      await expectDecryptionError(openFallbackContainer(damaged));
    }
    await expectDecryptionError(openFallbackContainer(file.slice(0, -1)));
  });

  it.each([
    [0x08, '{"a":1}', false],
    [0x10, '{"a":1}', true],
    [0xf0, '{"a":1}', true],
  ])('opens with flag bits 0x%s flipped, the header unauthenticated', async (bits, doc, isArchive) => {
    const file = await buildFallbackContainer(doc, 'l1', true);
    file[6] ^= bits;
    expect(await openFallbackContainer(file)).toEqual({ jsonPayload: doc, securityLevel: 'l1', isArchive });
  });

  it('opens a file without level bits as level l1', async () => {
    const file = await buildFallbackContainer('doc', 'l1', false);
    file[6] = 0x00;
    expect(await openFallbackContainer(file)).toEqual({ jsonPayload: 'doc', securityLevel: 'l1', isArchive: false });
  });

  it.each([
    ['drops a leading byte-order mark', [0xef, 0xbb, 0xbf, 0x61], 'a'],
    ['keeps a second byte-order mark', [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], '\ufeff'],
    ['replaces an invalid byte', [0x61, 0xff, 0x62], 'a\ufffdb'],
    ['replaces a cut-off sequence at the end', [0x61, 0xe8, 0xa6], 'a\ufffd'],
    ['replaces an encoded surrogate', [0xed, 0xa0, 0x80], '\ufffd\ufffd\ufffd'],
  ])('decoding never fails: %s', async (_, plain, text) => {
    const file = await sealRaw(Uint8Array.from(plain), 0x04, 'k');
    expect(await openFallbackContainer(file, 'k')).toEqual({
      jsonPayload: text,
      securityLevel: 'l3',
      isArchive: false,
    });
  });
});

// Written once by the native core's sealing (the body of its save command):
//   native-l1.zorv          level l1,           document {"schemaVersion":1,"projectName":"見本 l1","pages":[]}
//   native-l2-archive.zorv  level l2, archive,  password "correct horse battery staple",
//                                               document {"schemaVersion":1,"projectName":"見本 l2","pages":[]}
//   native-l3.zorv          level l3,           owner key "  owner key 3141  ",
//                                               document {"schemaVersion":1,"projectName":"見本 l3","pages":[]}
describe('files written by the native core', () => {
  const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/${name}`, import.meta.url)));

  it.each([
    ['native-l1.zorv', { securityLevel: 'l1', isArchive: false }, undefined],
    ['native-l2-archive.zorv', { securityLevel: 'l2', isArchive: true }, 'correct horse battery staple'],
    ['native-l3.zorv', { securityLevel: 'l3', isArchive: false }, 'owner key 3141'],
  ])('%s: same header, but it does not open here', async (name, info, secret) => {
    const file = fixture(name);
    expect(readFallbackContainerHeader(file)).toEqual(info);
    await expectDecryptionError(openFallbackContainer(file, secret));
  });

  it('asks for the secret of a native l2 file before trying to decrypt it', async () => {
    await expect(openFallbackContainer(fixture('native-l2-archive.zorv'))).rejects.toThrow(
      new Error('Secret required for L2'),
    );
  });
});
