// The document's records. They are saved exactly as held in memory, so every
// field here is also a key of the project document; optional fields that are
// absent in memory stay absent in the file. One exception: a picture of a
// project the core opened has for its source an address the core serves it
// at, and the core writes the data URL back into every file.
import { DEFAULT_PAGE_SETUP } from './presets';
import { deepFreeze } from './freeze';
import type { PageSetup } from './units';

export interface PanelStyle {
  strokeWidth: number;
  strokeColor: string;
  fillColor: string;
}

/** Framing fields shared by a framed picture and a pop-out cut-out. */
export interface PictureFraming {
  offsetX: number;
  offsetY: number;
  scale: number;
  rotation: number;
  flipX: boolean;
  flipY: boolean;
}

export interface PictureSource {
  src: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
}

export interface PanelImage extends PictureSource, PictureFraming {
  assetRelPath?: string;
  missingVariant?: boolean;
}

export interface PopoutOverlay extends PictureSource, PictureFraming {
  enabled: boolean;
}

export interface PopoutBrushStroke {
  id: string;
  points: number[];
  radiusNorm: number;
}

export interface Panel extends PanelStyle {
  id: string;
  type: 'panel';
  name: string;
  points: number[];
  x: number;
  y: number;
  rotation: number;
  groupId: string | null;
  visible?: boolean;
  locked?: boolean;
  memo?: string;
  image?: PanelImage | null;
  popoutOverlay?: PopoutOverlay | null;
  popoutBrushStrokes?: PopoutBrushStroke[];
  popoutBrushEnabled?: boolean;
}

export type BubbleStyle = 'ellipse' | 'rect' | 'burst' | 'cloud';
export type WritingMode = 'vertical' | 'horizontal';

export interface Bubble {
  id: string;
  type: 'bubble';
  name: string;
  text: string;
  style: BubbleStyle;
  writingMode: WritingMode;
  x: number;
  y: number;
  width: number;
  height: number;
  tailX: number;
  tailY: number;
  showTail: boolean;
  fontSize: number;
  strokeWidth: number;
  strokeColor: string;
  fillColor: string;
  textColor: string;
  groupId: string | null;
  visible: boolean;
  variants?: unknown;
  locked?: boolean;
}

export interface Group {
  id: string;
  name: string;
  childIds: string[];
  parentGroupId: string | null;
  visible?: boolean;
  locked?: boolean;
}

export type BackgroundFit = 'cover' | 'contain' | 'tile';

export interface BackgroundImage {
  src: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
  fit: BackgroundFit;
  opacity: number;
}

export interface PageBackground {
  color: string;
  image: BackgroundImage | null;
}

export interface Page extends PageSetup {
  id: string;
  name: string;
  panels: Panel[];
  bubbles: Bubble[];
  groups: Group[];
  background?: PageBackground | null;
  pageNumber?: number;
  memo?: string;
  locked?: boolean;
  lockedAt?: number | null;
}

/** One undo or redo entry: nothing else (not the page setup, modes or view). */
export interface HistorySnapshot {
  pages: Page[];
  activePageId: string;
  selectedIds: string[];
  projectDefaultPageBackground: PageBackground;
}

export interface PanelClipboard {
  panels: Panel[];
  groups: Group[];
}

/**
 * The auto-recovery snapshot. Besides the pages it carries the project's
 * default page setup and background, so that a restored document looks as it
 * did (pages without their own background show the default).
 */
export interface AutoRecoveryRecord {
  projectName: string;
  savedAt: number;
  activePageId: string;
  pages: Page[];
  assetRootDir: string | null;
  defaultPageSetup?: PageSetup;
  defaultPageBackground?: PageBackground;
}

export const DEFAULT_PANEL_STYLE: Readonly<PanelStyle> = Object.freeze({
  strokeWidth: 2.5,
  strokeColor: '#18181b',
  fillColor: '#f4f4f5',
});

export const DEFAULT_PAGE_BACKGROUND: Readonly<PageBackground> = Object.freeze({
  color: '#ffffff',
  image: null,
});

export interface BackgroundSwatch {
  key: 'white' | 'warmPaper' | 'lightGray' | 'flashbackBlack' | 'nightNavy';
  hex: string;
}

/** Offered background colours; label key `pageBg.presets.` + key. */
export const backgroundSwatches: readonly BackgroundSwatch[] = [
  { key: 'white', hex: '#FFFFFF' },
  { key: 'warmPaper', hex: '#FAF6EE' },
  { key: 'lightGray', hex: '#E5E7EB' },
  { key: 'flashbackBlack', hex: '#111111' },
  { key: 'nightNavy', hex: '#0F172A' },
];

export function isCurrentSwatch(swatch: BackgroundSwatch, color: string): boolean {
  return swatch.hex.toLowerCase() === color.toLowerCase();
}

/**
 * A deep copy of record data. Objects and arrays are copied; strings are
 * immutable and shared, so a page holding megabytes of data URLs copies in
 * microseconds and costs no memory for its pictures (a structured clone would
 * duplicate every string). Anything that is not plain data goes through the
 * structured clone.
 */
export function deepClone<T>(value: T): T {
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((item) => deepClone(item)) as T;
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return structuredClone(value);
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) out[key] = deepClone((value as Record<string, unknown>)[key]);
  return out as T;
}

function defaultPanel(id: string, name: string, points: number[]): Panel {
  return {
    id,
    type: 'panel',
    name,
    points,
    x: 0,
    y: 0,
    rotation: 0,
    ...DEFAULT_PANEL_STYLE,
    groupId: null,
  };
}

/** The single page of a new document: a wide top panel over two side-by-side panels. */
export const defaultFirstPage: Readonly<Page> = deepFreeze({
  id: 'page-1',
  name: 'Page 1',
  ...DEFAULT_PAGE_SETUP,
  panels: [
    defaultPanel('panel-1', 'Zorv 1', [0.1, 0.08, 0.9, 0.08, 0.9, 0.43, 0.1, 0.46]),
    defaultPanel('panel-2', 'Zorv 2', [0.1, 0.49, 0.54, 0.47, 0.54, 0.91, 0.1, 0.91]),
    defaultPanel('panel-3', 'Zorv 3', [0.57, 0.47, 0.9, 0.46, 0.9, 0.91, 0.57, 0.91]),
  ],
  bubbles: [],
  groups: [],
});
