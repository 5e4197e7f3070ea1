import { describe, expect, it } from 'vitest';
import { panel } from '../../model/testing/fixtures';
import { dragDraft, draftedSelectionBounds, draftOffset, knifeDraft } from './drafts';
import { IDLE, type GestureState } from './gestureMachine';
import { computeView, pageToStage } from './viewGeometry';

const a = panel('a', [0.1, 0.1, 0.2, 0.2]);
const b = panel('b', [0.5, 0.1, 0.2, 0.2]);
const l = panel('l', [0.1, 0.5, 0.1, 0.1]);
const visible = [a, b, l];
const locked = new Set(['l']);

const dragging = (targetIds: string[], altDuplicate: boolean): GestureState => ({
  kind: 'dragging',
  leaderId: targetIds[0],
  startClientX: 0,
  startClientY: 0,
  targetIds,
  altDuplicate,
  dx: 0.05,
  dy: -0.02,
  guides: [],
});

describe('dragDraft', () => {
  it.each([
    ['nothing while no drag runs', IDLE, null],
    [
      'nothing before the drag has begun',
      { kind: 'pointing', leaderId: 'a', startClientX: 0, startClientY: 0 } as const,
      null,
    ],
    ['the unlocked targets of a move', dragging(['a', 'l'], false), ['a']],
    ['every target of a copy, locked ones too', dragging(['a', 'l'], true), ['a', 'l']],
    ['only targets that are drawn', dragging(['a', 'gone'], false), ['a']],
  ] as const)('carries %s', (_n, g, moving) => {
    const d = dragDraft(g, visible, locked);
    expect(d && [...d.moving]).toEqual(moving);
  });

  it('offsets the carried panels only', () => {
    const d = dragDraft(dragging(['a', 'l'], false), visible, locked);
    expect([draftOffset(d, 'a'), draftOffset(d, 'l'), draftOffset(null, 'a')]).toEqual([
      { dx: 0.05, dy: -0.02 },
      { dx: 0, dy: 0 },
      { dx: 0, dy: 0 },
    ]);
  });
});

describe('draftedSelectionBounds', () => {
  const drag = dragDraft(dragging(['a', 'l'], false), visible, locked);
  it.each([
    ['no visible selected panel', ['hidden'], null, null],
    ['the selection as stored', ['a', 'b'], null, { minX: 0.1, minY: 0.1, maxX: 0.7, maxY: 0.3 }],
    // a moves right and up, b stays, the locked l stays behind.
    ['a drag shifts the carried panels', ['a', 'b'], drag, { minX: 0.15, minY: 0.08, maxX: 0.7, maxY: 0.3 }],
    ['a locked panel of a move stays where it is', ['l'], drag, { minX: 0.1, minY: 0.5, maxX: 0.2, maxY: 0.6 }],
  ] as const)('%s', (_n, selected, d, want) => {
    const got = draftedSelectionBounds(visible, new Set(selected), 1, d);
    if (want === null) expect(got).toBeNull();
    else for (const k of ['minX', 'minY', 'maxX', 'maxY'] as const) expect(got?.[k]).toBeCloseTo(want[k], 12);
  });
});

describe('knifeDraft', () => {
  const view = computeView(1000, 800, { widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12 }, 1, 0, 0);
  it('draws the page-normalised line on screen with its preview', () => {
    const k = knifeDraft({ kind: 'knife', x1: 0.1, y1: 0.5, x2: 0.9, y2: 0.5 }, view, 4);
    expect(k?.start).toEqual(pageToStage(view, 0.1, 0.5));
    expect(k?.end).toEqual(pageToStage(view, 0.9, 0.5));
    expect(k?.preview.label?.text).toBe('0° · 4mm');
    expect(knifeDraft(IDLE, view, 4)).toBeNull();
  });
});
