// Project files written and read inside the page, for when the native core is
// not there or its save failed. Same header and cipher as the native files,
// but the key is one SHA-256 (no password hashing in the page) and the
// document is stored uncompressed, so the two kinds do not open each other;
// either can read the other's header.
import { LEVEL1_LABEL } from '@generated/level1Label';
import type { SecurityLevel } from './projectStore';

/** Magic "ZORV" and version 1 as unsigned 16-bit little-endian. */
export const CONTAINER_PREFIX: Readonly<Uint8Array> = Uint8Array.of(0x5a, 0x4f, 0x52, 0x56, 0x01, 0x00);
export const HEADER_SIZE = 35;
export const FLAGS_OFFSET = 6;
export const SALT_OFFSET = 7;
export const SALT_SIZE = 16;
export const NONCE_OFFSET = 23;
export const NONCE_SIZE = 12;
export const TAG_SIZE = 16;

export const LEVEL_FLAGS = { l1: 0x01, l2: 0x02, l3: 0x04 } as const;
export const ARCHIVE_FLAG = 0x08;

export const INVALID_CONTAINER_ERROR = 'Invalid .zorv binary container';
export const SECRET_REQUIRED_ERROR_PREFIX = 'Secret required for ';

export interface ContainerInfo {
  securityLevel: SecurityLevel;
  isArchive: boolean;
}

export interface LoadedContainer {
  jsonPayload: string;
  securityLevel: SecurityLevel;
  isArchive: boolean;
}

// Written out rather than left to String.prototype.trim, so that the set stays
// fixed whatever Unicode version the engine knows.
const EDGE_WHITE_SPACE =
  /^[\t\n\v\f\r \u00a0\ufeff\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u00a0\ufeff\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

/** A secret as the key is made from it: without surrounding white space. */
export function trimSecret(secret: string | null | undefined): string {
  return (secret ?? '').replace(EDGE_WHITE_SPACE, '');
}

/** The salt as key material: its bytes in decimal, joined by commas. */
export function saltText(salt: Uint8Array): string {
  return Array.from(salt).join(',');
}

/** Flags byte: 0x04 for "l3", 0x02 for "l2", 0x01 for any other level text; 0x08 for an archive. */
export function containerFlags(level: string, isArchive: boolean): number {
  const levelBit = level === 'l3' ? LEVEL_FLAGS.l3 : level === 'l2' ? LEVEL_FLAGS.l2 : LEVEL_FLAGS.l1;
  return levelBit | (isArchive ? ARCHIVE_FLAG : 0);
}

/** The text that is hashed into the key, before "|" and the salt text. */
function passphrase(level: string, salt: string, secret: string | null | undefined): string {
  if (level === 'l1') return `${LEVEL1_LABEL}:${salt}`;
  const trimmed = trimSecret(secret);
  if (trimmed === '') throw new Error(SECRET_REQUIRED_ERROR_PREFIX + level.toUpperCase());
  return trimmed;
}

export async function deriveFallbackContainerKey(
  level: string,
  salt: Uint8Array,
  secret?: string | null,
): Promise<CryptoKey> {
  const d = saltText(salt);
  const p = passphrase(level, d, secret);
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(`${p}|${d}`));
  return crypto.subtle.importKey('raw', digest, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
}

export async function buildFallbackContainer(
  documentText: string,
  level: string,
  isArchive: boolean,
  secret?: string | null,
): Promise<Uint8Array<ArrayBuffer>> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_SIZE));
  const nonce = crypto.getRandomValues(new Uint8Array(NONCE_SIZE));
  const key = await deriveFallbackContainerKey(level, salt, secret);
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt(
      { name: 'AES-GCM', iv: nonce, tagLength: TAG_SIZE * 8 },
      key,
      new TextEncoder().encode(documentText),
    ),
  );
  const file = new Uint8Array(HEADER_SIZE + sealed.length);
  file.set(CONTAINER_PREFIX, 0);
  file[FLAGS_OFFSET] = containerFlags(level, isArchive);
  file.set(salt, SALT_OFFSET);
  file.set(nonce, NONCE_OFFSET);
  file.set(sealed, HEADER_SIZE);
  return file;
}

/**
 * Reads the header of a page-written or native file. Unlike the native reader
 * it takes a flags byte without level bits as level "l1".
 */
export function readFallbackContainerHeader(bytes: Uint8Array): ContainerInfo {
  if (bytes.length < HEADER_SIZE || CONTAINER_PREFIX.some((b, i) => bytes[i] !== b)) {
    throw new Error(INVALID_CONTAINER_ERROR);
  }
  const flags = bytes[FLAGS_OFFSET];
  const securityLevel: SecurityLevel = flags & LEVEL_FLAGS.l3 ? 'l3' : flags & LEVEL_FLAGS.l2 ? 'l2' : 'l1';
  return { securityLevel, isArchive: (flags & ARCHIVE_FLAG) !== 0 };
}

/**
 * Opens a page-written file. A wrong secret, another label, a native file or
 * any damage rejects with the platform's own decryption error, passed on as it is.
 */
export async function openFallbackContainer(
  bytes: Uint8Array<ArrayBuffer>,
  secret?: string | null,
): Promise<LoadedContainer> {
  const info = readFallbackContainerHeader(bytes);
  const salt = bytes.subarray(SALT_OFFSET, SALT_OFFSET + SALT_SIZE);
  const nonce = bytes.subarray(NONCE_OFFSET, NONCE_OFFSET + NONCE_SIZE);
  const key = await deriveFallbackContainerKey(info.securityLevel, salt, secret);
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: nonce, tagLength: TAG_SIZE * 8 },
    key,
    bytes.subarray(HEADER_SIZE),
  );
  // Not fatal: bad sequences become U+FFFD and a leading byte-order mark goes.
  const jsonPayload = new TextDecoder('utf-8').decode(plain);
  return { jsonPayload, securityLevel: info.securityLevel, isArchive: info.isArchive };
}
