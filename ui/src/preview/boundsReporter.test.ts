import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBoundsReporter, type WindowGeometry } from './boundsReporter';
import { trailingTimer } from './trailingTimer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a trailing timer', () => {
  it('fires once, the given time after the last restart of a burst', () => {
    const fire = vi.fn();
    const timer = trailingTimer(60, fire);
    for (let i = 0; i < 10; i++) {
      timer.restart();
      vi.advanceTimersByTime(5);
    }
    vi.advanceTimersByTime(54);
    expect(fire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fire).toHaveBeenCalledTimes(1);
    expect(timer.pending).toBe(false);
    timer.restart();
    timer.cancel();
    vi.advanceTimersByTime(1000);
    expect(fire).toHaveBeenCalledTimes(1);
  });
});

function geometry(scale: number, fail?: keyof WindowGeometry): WindowGeometry & { reads: number } {
  const g = {
    reads: 0,
    outerPosition: () => {
      g.reads++;
      return fail === 'outerPosition' ? Promise.reject('gone') : Promise.resolve({ x: 300, y: 120 });
    },
    innerSize: () => (fail === 'innerSize' ? Promise.reject('gone') : Promise.resolve({ width: 1920, height: 1520 })),
    scaleFactor: () => (fail === 'scaleFactor' ? Promise.reject('gone') : Promise.resolve(scale)),
  };
  return g;
}

describe('the preview window reports its bounds', () => {
  it('once, 300 ms after three moves within 300 ms, in logical pixels', async () => {
    const report = vi.fn();
    const g = geometry(2);
    const r = createBoundsReporter(g, report);
    r.notify();
    vi.advanceTimersByTime(150);
    r.notify();
    vi.advanceTimersByTime(299);
    r.notify();
    vi.advanceTimersByTime(299);
    expect(g.reads).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(report).toHaveBeenCalledTimes(1);
    expect(report).toHaveBeenCalledWith({ x: 150, y: 60, width: 960, height: 760 });
  });

  it.each(['outerPosition', 'innerSize', 'scaleFactor'] as const)('says nothing when %s fails', async (fail) => {
    const report = vi.fn();
    createBoundsReporter(geometry(1, fail), report).notify();
    await vi.advanceTimersByTimeAsync(300);
    expect(report).not.toHaveBeenCalled();
  });

  it('says nothing with a scale factor of 0, or once stopped', async () => {
    const report = vi.fn();
    createBoundsReporter(geometry(0), report).notify();
    const stopped = createBoundsReporter(geometry(1), report);
    stopped.notify();
    stopped.stop();
    stopped.notify();
    await vi.advanceTimersByTimeAsync(1000);
    expect(report).not.toHaveBeenCalled();
  });

  it('a report that cannot be sent is dropped quietly', async () => {
    const report = vi.fn(() => Promise.reject('no core'));
    createBoundsReporter(geometry(1), report).notify();
    await vi.advanceTimersByTimeAsync(300);
    expect(report).toHaveBeenCalledTimes(1);
  });
});
