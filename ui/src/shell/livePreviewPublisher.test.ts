import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { image, page, panel } from '../model/testing/fixtures';
import type { PreviewSnapshot, SnapshotInput } from '../preview/previewSnapshot';
import { createPreviewPublisher } from './livePreviewPublisher';

beforeEach(() => vi.useFakeTimers({ now: 10_000 }));
afterEach(() => vi.useRealTimers());

function setup() {
  let state: SnapshotInput = {
    pages: [0, 1, 2, 3].map((i) => page(`p${i}`, [panel(`a${i}`, { image: image({ src: `data:,${i}` }) })])),
    activePageId: 'p0',
    projectDefaultPageBackground: { color: '#ffffff', image: null },
    readingDirection: 'rtl',
    locale: 'en',
  };
  const sent: PreviewSnapshot[] = [];
  const publisher = createPreviewPublisher({ read: () => state, send: (s) => sent.push(s), source: 'ed' });
  return {
    publisher,
    sent,
    edit: (change: Partial<SnapshotInput>) => {
      state = { ...state, ...change };
      publisher.changed();
    },
  };
}

describe('publishing to the preview', () => {
  it('ten changes within 50 ms publish one snapshot, 60 ms after the last, read when it fires', () => {
    const { sent, edit } = setup();
    for (let i = 0; i < 10; i++) {
      edit({ activePageId: `p${i % 4}` });
      vi.advanceTimersByTime(5);
    }
    vi.advanceTimersByTime(54);
    expect(sent).toHaveLength(0);
    edit({ activePageId: 'p3' }); // one more, 59 ms after the previous
    vi.advanceTimersByTime(59);
    expect(sent).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ activePageId: 'p3', cause: 'change', updatedAt: Date.now() });
  });

  it('answers each announcement at once, once per subscription, with every picture it needs', () => {
    const { publisher, sent, edit } = setup();
    edit({});
    vi.advanceTimersByTime(60);
    expect(Object.keys(sent[0].images)).toHaveLength(1);
    publisher.ready('sub-1');
    publisher.ready('sub-1'); // the same announcement by the other path
    expect(sent).toHaveLength(2);
    expect(sent[1].cause).toBe('ready');
    expect(Object.values(sent[1].images)).toEqual(['data:,0']);
    // An announcement without a subscription is always answered.
    publisher.ready(null);
    publisher.ready(null);
    publisher.ready('sub-2');
    expect(sent.map((s) => s.cause)).toEqual(['change', 'ready', 'ready', 'ready', 'ready']);
  });

  it('carries the pages a preview asks for from then on', () => {
    const { publisher, sent, edit } = setup();
    publisher.showing(['p3']);
    expect(sent[0]).toMatchObject({ cause: 'request' });
    expect(sent[0].pages.map((p) => p.id)).toEqual(['p0', 'p3']);
    edit({ activePageId: 'p1' });
    vi.advanceTimersByTime(60);
    expect(sent[1].pages.map((p) => p.id)).toEqual(['p1', 'p2', 'p3']);
    publisher.showing([]);
    expect(sent[2].pages.map((p) => p.id)).toEqual(['p1', 'p2']);
  });

  it('publishes nothing once stopped, not even a pending change', () => {
    const { publisher, sent, edit } = setup();
    edit({});
    publisher.stop();
    vi.advanceTimersByTime(1000);
    publisher.ready('late');
    publisher.showing(['p1']);
    edit({});
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(0);
  });
});
