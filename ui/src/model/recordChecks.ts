// Shape checks for documents that come from outside the stores (a stored
// auto-recovery snapshot). They answer whether the editor can show a record
// without failing, not whether every value is one the editor would make.
import type { Page, PageBackground } from './records';
import type { PageSetup } from './units';

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isStr = (v: unknown): v is string => typeof v === 'string';
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const optional = (v: unknown, check: (x: unknown) => boolean) => v === undefined || check(v);
const nullable = (v: unknown, check: (x: unknown) => boolean) => v === undefined || v === null || check(v);
const numberList = (v: unknown) => Array.isArray(v) && v.every(isNum);
const stringList = (v: unknown) => Array.isArray(v) && v.every(isStr);

function isPicture(v: unknown): boolean {
  return (
    isObj(v) &&
    isStr(v.src) &&
    isStr(v.name) &&
    isNum(v.naturalWidth) &&
    isNum(v.naturalHeight) &&
    isNum(v.offsetX) &&
    isNum(v.offsetY) &&
    isNum(v.scale) &&
    isNum(v.rotation) &&
    optional(v.flipX, isBool) &&
    optional(v.flipY, isBool)
  );
}

function isPanelImage(v: unknown): boolean {
  return isPicture(v) && isObj(v) && optional(v.assetRelPath, isStr) && optional(v.missingVariant, isBool);
}

function isOverlay(v: unknown): boolean {
  return isPicture(v) && isObj(v) && optional(v.enabled, isBool);
}

function isStroke(v: unknown): boolean {
  return isObj(v) && isStr(v.id) && numberList(v.points) && isNum(v.radiusNorm);
}

function isPanel(v: unknown): boolean {
  return (
    isObj(v) &&
    isStr(v.id) &&
    v.type === 'panel' &&
    isStr(v.name) &&
    numberList(v.points) &&
    isNum(v.x) &&
    isNum(v.y) &&
    isNum(v.rotation) &&
    isNum(v.strokeWidth) &&
    isStr(v.strokeColor) &&
    isStr(v.fillColor) &&
    nullable(v.groupId, isStr) &&
    optional(v.visible, isBool) &&
    optional(v.memo, isStr) &&
    nullable(v.image, isPanelImage) &&
    nullable(v.popoutOverlay, isOverlay) &&
    optional(v.popoutBrushStrokes, (s) => Array.isArray(s) && s.every(isStroke)) &&
    optional(v.popoutBrushEnabled, isBool)
  );
}

function isBubble(v: unknown): boolean {
  return (
    isObj(v) &&
    isStr(v.id) &&
    v.type === 'bubble' &&
    isNum(v.x) &&
    isNum(v.y) &&
    isNum(v.width) &&
    isNum(v.height) &&
    nullable(v.groupId, isStr)
  );
}

function isGroup(v: unknown): boolean {
  return (
    isObj(v) &&
    isStr(v.id) &&
    isStr(v.name) &&
    stringList(v.childIds) &&
    nullable(v.parentGroupId, isStr) &&
    optional(v.visible, isBool)
  );
}

export function isWellFormedPageSetup(v: unknown): v is PageSetup {
  return (
    isObj(v) &&
    isStr(v.preset) &&
    (v.unit === 'mm' || v.unit === 'px') &&
    isNum(v.widthMm) &&
    v.widthMm > 0 &&
    isNum(v.heightMm) &&
    v.heightMm > 0 &&
    isNum(v.bleedMm) &&
    v.bleedMm >= 0 &&
    isNum(v.safeMarginMm) &&
    isNum(v.dpi) &&
    v.dpi > 0
  );
}

export function isWellFormedBackground(v: unknown): v is PageBackground {
  return (
    isObj(v) &&
    isStr(v.color) &&
    nullable(
      v.image,
      (img) => isObj(img) && isStr(img.src) && isStr(img.name) && isNum(img.naturalWidth) && isNum(img.naturalHeight),
    )
  );
}

export function isWellFormedPage(v: unknown): v is Page {
  return (
    isWellFormedPageSetup(v) &&
    isObj(v) &&
    isStr(v.id) &&
    isStr(v.name) &&
    Array.isArray(v.panels) &&
    v.panels.every(isPanel) &&
    Array.isArray(v.bubbles) &&
    v.bubbles.every(isBubble) &&
    Array.isArray(v.groups) &&
    v.groups.every(isGroup) &&
    nullable(v.background, isWellFormedBackground) &&
    optional(v.memo, isStr)
  );
}

/** A non-empty list of well-formed pages. */
export function areWellFormedPages(v: unknown): v is Page[] {
  return Array.isArray(v) && v.length > 0 && v.every(isWellFormedPage);
}
