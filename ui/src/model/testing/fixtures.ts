// Small builders for test fixtures (no test-runner imports, so the benchmarks can use them too).
import { rectPoints } from '../geometry/bounds';
import { DEFAULT_PAGE_SETUP, pageSetupFromPreset } from '../presets';
import {
  DEFAULT_PANEL_STYLE,
  type AutoRecoveryRecord,
  type Bubble,
  type Group,
  type Page,
  type Panel,
  type PanelImage,
} from '../records';

export { rectPoints as rect };

/** x, y, width and height of a rectangle on the page. */
export type Box = [number, number, number, number];

/** A panel of the default style; a `box` shorthand makes it that rectangle. */
export function panel(id: string, fields?: Partial<Panel>): Panel;
export function panel(id: string, box: Box, extra?: Partial<Panel>): Panel;
export function panel(id: string, boxOrFields: Box | Partial<Panel> = {}, extra: Partial<Panel> = {}): Panel {
  const fields = Array.isArray(boxOrFields) ? { points: rectPoints(...boxOrFields), ...extra } : boxOrFields;
  return {
    id,
    type: 'panel',
    name: id,
    points: rectPoints(0.1, 0.1, 0.3, 0.2),
    x: 0,
    y: 0,
    rotation: 0,
    ...DEFAULT_PANEL_STYLE,
    groupId: null,
    ...fields,
  };
}

export function group(id: string, childIds: string[], fields: Partial<Group> = {}): Group {
  return { id, name: id, childIds, parentGroupId: null, ...fields };
}

/** A page of the default setup; a list shorthand gives it those panels. */
export function page(id: string, fields?: Partial<Page>): Page;
export function page(id: string, panels: Panel[], extra?: Partial<Page>): Page;
export function page(id: string, panelsOrFields: Panel[] | Partial<Page> = {}, extra: Partial<Page> = {}): Page {
  const fields = Array.isArray(panelsOrFields) ? { panels: panelsOrFields, ...extra } : panelsOrFields;
  return { id, name: id, ...DEFAULT_PAGE_SETUP, panels: [], bubbles: [], groups: [], ...fields };
}

/** A framed picture: 1600 x 1200, centred, unscaled, unrotated, unflipped. */
export function image(fields: Partial<PanelImage> = {}): PanelImage {
  return {
    src: 'data:image/png;base64,AAAA',
    name: 'hero.png',
    naturalWidth: 1600,
    naturalHeight: 1200,
    offsetX: 0,
    offsetY: 0,
    scale: 1,
    rotation: 0,
    flipX: false,
    flipY: false,
    missingVariant: false,
    ...fields,
  };
}

export function bubble(id: string, fields: Partial<Bubble> = {}): Bubble {
  return {
    id,
    type: 'bubble',
    name: id,
    text: '',
    style: 'ellipse',
    writingMode: 'vertical',
    x: 0,
    y: 0,
    width: 0.1,
    height: 0.1,
    tailX: 0,
    tailY: 0,
    showTail: true,
    fontSize: 16,
    strokeWidth: 2,
    strokeColor: '#18181b',
    fillColor: '#ffffff',
    textColor: '#18181b',
    groupId: null,
    visible: true,
    ...fields,
  };
}

/** An auto-recovery snapshot of two pages with the project defaults, the second page active. */
export function recoveryRecord(fields: Partial<AutoRecoveryRecord> = {}): AutoRecoveryRecord {
  return {
    projectName: 'Night Shift',
    savedAt: 1234,
    activePageId: 'p2',
    pages: [page('p1', [panel('a', [0.1, 0.1, 0.2, 0.2])]), page('p2')],
    assetRootDir: '/art',
    defaultPageSetup: pageSetupFromPreset('a5'),
    defaultPageBackground: { color: '#111111', image: null },
    ...fields,
  };
}
