import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { computeCoverScale } from '../../model/geometry/picture';
import { createPanelImage } from '../images';
import type { Page, Panel, PanelImage, PopoutBrushStroke, PopoutOverlay } from '../../model/records';
import { group, image, page, panel } from '../../model/testing/fixtures';
import { stateWith, runActionCase, type ActionCase } from '../testing/actionCases';
import * as a from './images';

beforeAll(() => vi.useFakeTimers());
afterAll(() => vi.useRealTimers());

// A 100 mm x 100 mm box on the default page (full page 188 mm x 263 mm).
const BOX: [number, number, number, number] = [0.1, 0.1, 100 / 188, 100 / 263];
const P = (extra: Partial<Panel> = {}) => panel('P', BOX, extra);
const withImage = (img: Partial<PanelImage> = {}, extra: Partial<Panel> = {}) => P({ image: image(img), ...extra });
const one = (p: Panel, pageExtra: Partial<Page> = {}) => [page('p1', [p], pageExtra)];
const overlay = (extra: Partial<PopoutOverlay> = {}): PopoutOverlay => ({
  src: 'data:image/png;base64,BBBB',
  name: 'cut.png',
  naturalWidth: 1000,
  naturalHeight: 1200,
  enabled: true,
  offsetX: 0,
  offsetY: -0.08,
  scale: 0.9,
  rotation: 0,
  flipX: false,
  flipY: false,
  ...extra,
});
const stroke = (id: string, points: number[]): PopoutBrushStroke => ({ id, points, radiusNorm: 0.01 });
const source = { src: 'data:image/png;base64,CCCC', name: 'new.png', naturalWidth: 1600, naturalHeight: 1200 };

describe('putting a picture into a panel and framing it', () => {
  const cases: ActionCase[] = [
    {
      name: 'setPanelImage frames at the cover scale and selects only that panel',
      state: () =>
        stateWith(
          [
            page('p1', [P({ groupId: 'g' }), panel('Q', [0.7, 0.7, 0.1, 0.1], { groupId: 'g' })], {
              groups: [group('g', ['P', 'Q'])],
            }),
          ],
          {
            editingPanelId: 'Q',
          },
        ),
      act: (s) => a.setPanelImage(s, 'P', source),
      pages: (b) => [
        {
          ...b.pages[0],
          panels: [
            { ...b.pages[0].panels[0], image: { ...createPanelImage(source, P(), b.pages[0]), missingVariant: false } },
            b.pages[0].panels[1],
          ],
        },
      ],
      recorded: true,
      check: (after) => expect(after).toMatchObject({ selectedIds: ['P'], editingPanelId: null }),
    },
    {
      name: 'setPanelImage keeps scale and rotation in range, offsets unrounded, asset path normalised',
      state: () => stateWith(one(P({ popoutOverlay: overlay() }))),
      act: (s) =>
        a.setPanelImage(s, 'P', {
          ...source,
          scale: 20,
          rotation: 270,
          offsetX: 0.123456,
          flipY: true,
          assetRelPath: 'chars\\\\hero.png',
          missingVariant: true,
        }),
      pages: () =>
        one(
          P({
            popoutOverlay: overlay(),
            image: {
              ...source,
              offsetX: 0.123456,
              offsetY: 0,
              scale: 8,
              rotation: -90,
              flipX: false,
              flipY: true,
              assetRelPath: 'chars/hero.png',
              missingVariant: true,
            },
          }),
        ),
      recorded: true,
    },
    {
      name: 'setPanelImage on a locked panel',
      state: () => stateWith(one(P({ locked: true }))),
      act: (s) => a.setPanelImage(s, 'P', source),
      recorded: false,
    },
    {
      name: 'setPanelImage on a locked page',
      state: () => stateWith(one(P(), { locked: true })),
      act: (s) => a.setPanelImage(s, 'P', source),
      recorded: false,
    },
    {
      name: 'updatePanelImageTransform rounds and clamps each field given',
      state: () => stateWith(one(withImage())),
      act: (s) => a.updatePanelImageTransform(s, 'P', { scale: 0.05, offsetX: 0.123456, rotation: 190, flipX: true }),
      pages: () => one(withImage({ scale: 0.1, offsetX: 0.1235, rotation: -170, flipX: true })),
      recorded: true,
    },
    {
      name: 'updatePanelImageTransform with the current values',
      state: () => stateWith(one(withImage({ scale: 1.5 }))),
      act: (s) => a.updatePanelImageTransform(s, 'P', { scale: 1.5004, offsetX: 0.00001 }),
      recorded: false,
    },
    {
      name: 'updatePanelImageTransform without recording replaces the pages only',
      state: () => stateWith(one(withImage())),
      act: (s) => a.updatePanelImageTransform(s, 'P', { offsetY: 0.25 }, false),
      pages: () => one(withImage({ offsetY: 0.25 })),
      recorded: false,
      check: (after) => expect(after.pages[0].panels[0].image?.offsetY).toBe(0.25),
    },
    {
      name: 'updatePanelImageTransform on a locked panel',
      state: () => stateWith(one(withImage({}, { locked: true }))),
      act: (s) => a.updatePanelImageTransform(s, 'P', { scale: 2 }),
      recorded: false,
    },
    {
      name: 'panPanelImageDelta adds and rounds',
      state: () => stateWith(one(withImage({ offsetX: 0.1 }))),
      act: (s) => a.panPanelImageDelta(s, 'P', 0.000049, -0.2),
      pages: () => one(withImage({ offsetX: 0.1, offsetY: -0.2 })),
      recorded: true,
    },
    {
      name: 'panPanelImageDelta by (0, 0)',
      state: () => stateWith(one(withImage())),
      act: (s) => a.panPanelImageDelta(s, 'P', 0, 0),
      recorded: false,
    },
    {
      name: 'zoomPanelImageByWheel',
      state: () => stateWith(one(withImage())),
      act: (s) => a.zoomPanelImageByWheel(s, 'P', 1.08),
      pages: () => one(withImage({ scale: 1.08 })),
      recorded: true,
    },
    {
      name: 'zoomPanelImageByWheel at the upper limit',
      state: () => stateWith(one(withImage({ scale: 8 }))),
      act: (s) => a.zoomPanelImageByWheel(s, 'P', 1.08),
      recorded: false,
    },
    {
      name: 'zoomPanelImageByWheel by 1',
      state: () => stateWith(one(withImage())),
      act: (s) => a.zoomPanelImageByWheel(s, 'P', 1),
      recorded: false,
    },
    {
      name: 'zoomPanelImageByWheel by a negative factor',
      state: () => stateWith(one(withImage())),
      act: (s) => a.zoomPanelImageByWheel(s, 'P', -2),
      recorded: false,
    },
    {
      name: 'zoomPanelImageByWheel without a picture',
      state: () => stateWith(one(P())),
      act: (s) => a.zoomPanelImageByWheel(s, 'P', 2),
      recorded: false,
    },
    {
      name: 'rotatePanelImageBy acts on a locked panel',
      state: () => stateWith(one(withImage({ rotation: 120 }, { locked: true }))),
      act: (s) => a.rotatePanelImageBy(s, 'P', 90),
      pages: () => one(withImage({ rotation: -150 }, { locked: true })),
      recorded: true,
    },
    {
      name: 'rotatePanelImageBy 0',
      state: () => stateWith(one(withImage())),
      act: (s) => a.rotatePanelImageBy(s, 'P', 0),
      recorded: false,
    },
    {
      name: 'flipPanelImage x on a locked page',
      state: () => stateWith(one(withImage(), { locked: true })),
      act: (s) => a.flipPanelImage(s, 'P', 'x'),
      pages: () => one(withImage({ flipX: true }), { locked: true }),
      recorded: true,
    },
    {
      name: 'flipPanelImage with any other axis flips y',
      state: () => stateWith(one(withImage({ flipY: true }))),
      act: (s) => a.flipPanelImage(s, 'P', 'vertical'),
      pages: () => one(withImage({ flipY: false })),
      recorded: true,
    },
    {
      name: 'autoCoverPanelImage covers at the picture rotation (45 degrees: 1.415)',
      state: () =>
        stateWith(
          one(withImage({ rotation: 45, offsetX: 0.3, offsetY: 0.1, scale: 0.5, flipX: true }, { locked: true })),
        ),
      act: (s) => a.autoCoverPanelImage(s, 'P'),
      pages: () => one(withImage({ rotation: 45, scale: 1.415, flipX: true }, { locked: true })),
      recorded: true,
    },
    {
      name: 'resetPanelImageTransform',
      state: () => stateWith(one(withImage({ rotation: 45, offsetX: 0.3, scale: 3, flipX: true, flipY: true }))),
      act: (s) => a.resetPanelImageTransform(s, 'P'),
      pages: () => one(withImage({ scale: 1 })),
      recorded: true,
    },
    {
      name: 'clearPanelImage keeps cut-out and strokes and ends framing and brushing',
      state: () =>
        stateWith(one(withImage({}, { popoutOverlay: overlay(), popoutBrushStrokes: [stroke('s', [0.2, 0.2])] })), {
          imageFramingMode: true,
          popoutBrushMode: true,
        }),
      act: (s) => a.clearPanelImage(s, 'P'),
      pages: () => one(P({ image: null, popoutOverlay: overlay(), popoutBrushStrokes: [stroke('s', [0.2, 0.2])] })),
      recorded: true,
      check: (after) => expect(after).toMatchObject({ imageFramingMode: false, popoutBrushMode: false }),
    },
    {
      name: 'clearPanelImage without a picture',
      state: () => stateWith(one(P({ image: null }))),
      act: (s) => a.clearPanelImage(s, 'P'),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);

  it('computes the cover scale the autoCover case expects', () => {
    expect(computeCoverScale(P(), page('x'), 1600, 1200, 45)).toBe(1.415);
  });
});

describe('pop-out cut-out and brush', () => {
  const cases: ActionCase[] = [
    {
      name: 'setPanelPopoutOverlay fills the defaults and selects the panel',
      state: () => stateWith(one(P({ locked: true })), { selectedIds: [] }),
      act: (s) => a.setPanelPopoutOverlay(s, 'P', { src: 'd', name: 'c.png', naturalWidth: 0, naturalHeight: 40 }),
      pages: () =>
        one(
          P({ locked: true, popoutOverlay: overlay({ src: 'd', name: 'c.png', naturalWidth: 1, naturalHeight: 40 }) }),
        ),
      recorded: true,
      check: (after) => expect(after.selectedIds).toEqual(['P']),
    },
    {
      name: 'setPanelPopoutOverlay keeps the scale within 8 and normalises the angle',
      state: () => stateWith(one(P())),
      act: (s) => a.setPanelPopoutOverlay(s, 'P', { ...overlay(), scale: 20, rotation: 200, enabled: false }),
      pages: () => one(P({ popoutOverlay: overlay({ scale: 8, rotation: -160, enabled: false }) })),
      recorded: true,
    },
    {
      name: 'togglePanelPopoutOverlay',
      state: () => stateWith(one(P({ popoutOverlay: overlay() }))),
      act: (s) => a.togglePanelPopoutOverlay(s, 'P'),
      pages: () => one(P({ popoutOverlay: overlay({ enabled: false }) })),
      recorded: true,
    },
    {
      name: 'togglePanelPopoutOverlay without a cut-out',
      state: () => stateWith(one(P())),
      act: (s) => a.togglePanelPopoutOverlay(s, 'P'),
      recorded: false,
    },
    {
      name: 'updatePanelPopoutOverlayTransform rounds like the picture and sets enabled',
      state: () => stateWith(one(P({ popoutOverlay: overlay() }))),
      act: (s) => a.updatePanelPopoutOverlayTransform(s, 'P', { scale: 12, offsetY: -0.123456, enabled: false }),
      pages: () => one(P({ popoutOverlay: overlay({ scale: 8, offsetY: -0.1235, enabled: false }) })),
      recorded: true,
    },
    {
      name: 'updatePanelPopoutOverlayTransform with the current values',
      state: () => stateWith(one(P({ popoutOverlay: overlay() }))),
      act: (s) => a.updatePanelPopoutOverlayTransform(s, 'P', { enabled: true, scale: 0.9 }),
      recorded: false,
    },
    {
      name: 'clearPanelPopoutOverlay',
      state: () => stateWith(one(P({ popoutOverlay: overlay() }))),
      act: (s) => a.clearPanelPopoutOverlay(s, 'P'),
      pages: () => one(P({ popoutOverlay: null })),
      recorded: true,
    },
    {
      name: 'clearPanelPopoutOverlay without a cut-out',
      state: () => stateWith(one(P({ popoutOverlay: null }))),
      act: (s) => a.clearPanelPopoutOverlay(s, 'P'),
      recorded: false,
    },
    {
      name: 'addPopoutBrushStroke creates the list and turns the mask on',
      state: () => stateWith(one(withImage({}, { popoutBrushEnabled: false }))),
      act: (s) => a.addPopoutBrushStroke(s, 'P', stroke('s1', [0.2, 0.2, 0.3, 0.3])),
      pages: () =>
        one(withImage({}, { popoutBrushEnabled: true, popoutBrushStrokes: [stroke('s1', [0.2, 0.2, 0.3, 0.3])] })),
      recorded: true,
    },
    {
      name: 'addPopoutBrushStroke without a picture',
      state: () => stateWith(one(P())),
      act: (s) => a.addPopoutBrushStroke(s, 'P', stroke('s', [0.2, 0.2])),
      recorded: false,
    },
    {
      name: 'addPopoutBrushStroke with one number',
      state: () => stateWith(one(withImage())),
      act: (s) => a.addPopoutBrushStroke(s, 'P', stroke('s', [0.2])),
      recorded: false,
    },
    {
      name: 'addPopoutBrushStroke on a locked panel',
      state: () => stateWith(one(withImage({}, { locked: true }))),
      act: (s) => a.addPopoutBrushStroke(s, 'P', stroke('s', [0.2, 0.2])),
      recorded: false,
    },
    {
      name: 'erasePopoutBrushStrokesAt removes whole strokes that come near',
      state: () =>
        stateWith(
          one(
            withImage(
              {},
              {
                popoutBrushStrokes: [
                  stroke('far', [0.9, 0.9]),
                  stroke('near', [0.9, 0.1, 0.5, 0.5]),
                  stroke('edge', [0.5, 0.535]),
                ],
              },
            ),
          ),
        ),
      act: (s) => a.erasePopoutBrushStrokesAt(s, 'P', 0.5, 0.51, 0.01),
      pages: () =>
        one(withImage({}, { popoutBrushStrokes: [stroke('far', [0.9, 0.9]), stroke('edge', [0.5, 0.535])] })),
      recorded: true,
    },
    {
      name: 'erasePopoutBrushStrokesAt: a point exactly at the radius plus the stroke radius goes',
      state: () =>
        stateWith(one(withImage({}, { popoutBrushStrokes: [{ id: 's', points: [1, 0.5], radiusNorm: 0.25 }] }))),
      act: (s) => a.erasePopoutBrushStrokesAt(s, 'P', 0.5, 0.5, 0.25),
      pages: () => one(withImage({}, { popoutBrushStrokes: [] })),
      recorded: true,
    },
    {
      // Radii are page widths: 0.45 page heights down is 0.45 / (188 / 263) = 0.63 widths away.
      name: 'erasePopoutBrushStrokesAt measures vertical distance in page widths, as the ring is drawn',
      state: () =>
        stateWith(
          one(
            withImage(
              {},
              {
                popoutBrushStrokes: [
                  { id: 'below', points: [0.5, 0.95], radiusNorm: 0.25 },
                  { id: 'side', points: [0.95, 0.5], radiusNorm: 0.25 },
                ],
              },
            ),
          ),
        ),
      act: (s) => a.erasePopoutBrushStrokesAt(s, 'P', 0.5, 0.5, 0.25),
      pages: () => one(withImage({}, { popoutBrushStrokes: [{ id: 'below', points: [0.5, 0.95], radiusNorm: 0.25 }] })),
      recorded: true,
    },
    {
      name: 'erasePopoutBrushStrokesAt far from every stroke',
      state: () => stateWith(one(withImage({}, { popoutBrushStrokes: [stroke('s', [0.9, 0.9])] }))),
      act: (s) => a.erasePopoutBrushStrokesAt(s, 'P', 0.1, 0.1, 0.02),
      recorded: false,
    },
    {
      name: 'togglePanelPopoutBrush: absent counts as on',
      state: () => stateWith(one(withImage())),
      act: (s) => a.togglePanelPopoutBrush(s, 'P'),
      pages: () => one(withImage({}, { popoutBrushEnabled: false })),
      recorded: true,
    },
    {
      name: 'togglePanelPopoutBrush turns a paused mask on',
      state: () => stateWith(one(withImage({}, { popoutBrushEnabled: false }))),
      act: (s) => a.togglePanelPopoutBrush(s, 'P'),
      pages: () => one(withImage({}, { popoutBrushEnabled: true })),
      recorded: true,
    },
    {
      name: 'clearPanelPopoutBrushStrokes',
      state: () => stateWith(one(withImage({}, { popoutBrushStrokes: [stroke('s', [0.2, 0.2])] }))),
      act: (s) => a.clearPanelPopoutBrushStrokes(s, 'P'),
      pages: () => one(withImage({}, { popoutBrushStrokes: [] })),
      recorded: true,
    },
    {
      name: 'clearPanelPopoutBrushStrokes without strokes',
      state: () => stateWith(one(withImage())),
      act: (s) => a.clearPanelPopoutBrushStrokes(s, 'P'),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('jumping to panels and swapping asset files', () => {
  const hero = (img: Partial<PanelImage>) => image({ src: 'old', name: 'Hero.png', ...img });
  const twoPages = () => [
    page('p1', [
      P({ image: hero({ assetRelPath: 'chars\\Hero.png' }) }),
      panel('Q', BOX, { image: hero({ name: 'other.png', assetRelPath: 'other.png' }) }),
    ]),
    page('p2', [
      panel('R', BOX, { image: hero({ name: 'chars/Hero.png' }) }),
      panel('S', BOX, { image: hero({ name: 'dropped.png' }) }),
    ]),
  ];
  const reloaded = { src: 'new', naturalWidth: 10, naturalHeight: 0 };
  const cases: ActionCase[] = [
    {
      name: 'jumpToPanel activates the page and selects the panel, keeping the view',
      state: () => stateWith(twoPages(), { popoutBrushMode: true, editingPanelId: 'P', zoom: 2, panX: 4 }),
      act: (s) => a.jumpToPanel(s, 'p2', 'R'),
      recorded: false,
      check: (after) =>
        expect(after).toMatchObject({
          activePageId: 'p2',
          selectedIds: ['R'],
          editingPanelId: null,
          popoutBrushMode: false,
          zoom: 2,
          panX: 4,
        }),
    },
    {
      name: 'jumpToPanel to a panel the page lacks empties the selection',
      state: () => stateWith(twoPages(), { selectedIds: ['P'] }),
      act: (s) => a.jumpToPanel(s, 'p2', 'P'),
      recorded: false,
      check: (after) => expect(after).toMatchObject({ activePageId: 'p2', selectedIds: [] }),
    },
    {
      name: 'jumpToPanel to an unknown page',
      state: () => stateWith(twoPages()),
      act: (s) => a.jumpToPanel(s, 'p9', 'P'),
      recorded: false,
    },
    {
      name: 'reloadPanelsByAssetPath updates every page in one step, by asset path or by name',
      state: () => stateWith(twoPages(), { selectedIds: ['Q'] }),
      act: (s) => a.reloadPanelsByAssetPath(s, 'chars/Hero.png', 'new', 10, 0).state,
      pages: (b) => {
        const [p1, p2] = b.pages;
        const fresh = (p: Panel): Panel => ({
          ...p,
          image: { ...p.image!, src: 'new', naturalWidth: 10, naturalHeight: 1, missingVariant: false },
        });
        return [
          { ...p1, panels: [fresh(p1.panels[0]), p1.panels[1]] },
          { ...p2, panels: [fresh(p2.panels[0]), p2.panels[1]] },
        ];
      },
      recorded: true,
      check: (after, before) => {
        expect(after.selectedIds).toEqual(['Q']);
        expect(a.reloadPanelsByAssetPath(before, 'chars/Hero.png', 'new', 10, 0).count).toBe(2);
      },
    },
    {
      name: 'reloadPanelsByAssetPath of a file no panel shows',
      state: () => stateWith(twoPages()),
      act: (s) => a.reloadPanelsByAssetPath(s, 'nobody.png', 'new', 1, 1).state,
      recorded: false,
    },
    {
      name: 'applyVariantAssets swaps matches, marks asset pictures without a file, never records',
      state: () => stateWith(twoPages()),
      act: (s) => a.applyVariantAssets(s, { 'chars\\Hero.png': reloaded }).state,
      pages: (b) => {
        const [p1, p2] = b.pages;
        const fresh = (p: Panel): Panel => ({
          ...p,
          image: { ...p.image!, src: 'new', naturalWidth: 10, naturalHeight: 1, missingVariant: false },
        });
        const marked = (p: Panel): Panel => ({ ...p, image: { ...p.image!, missingVariant: true } });
        return [
          { ...p1, panels: [fresh(p1.panels[0]), marked(p1.panels[1])] },
          { ...p2, panels: [fresh(p2.panels[0]), p2.panels[1]] },
        ];
      },
      recorded: false,
      check: (after, before) => {
        expect(after.past).toBe(before.past);
        expect(a.applyVariantAssets(before, new Map([['chars/Hero.png', reloaded]]))).toMatchObject({
          updated: 2,
          missing: 1,
        });
      },
    },
    {
      name: 'applyVariantAssets counts an already-marked picture as missing and changes nothing',
      state: () => stateWith([page('p1', [P({ image: hero({ assetRelPath: 'a.png', missingVariant: true }) })])]),
      act: (s) => {
        const result = a.applyVariantAssets(s, {});
        expect(result).toMatchObject({ updated: 0, missing: 1 });
        return result.state;
      },
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});
