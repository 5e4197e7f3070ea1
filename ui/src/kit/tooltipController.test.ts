// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TIP_ATTR, TooltipController, type ShownTip } from './tooltipController';

function fire(type: string, target: Element, init: MouseEventInit = {}) {
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: 10, clientY: 20, ...init }));
}

describe('TooltipController', () => {
  let shown: ShownTip | null;
  let ctl: TooltipController;
  let button: HTMLButtonElement;
  let icon: HTMLSpanElement;
  let other: HTMLDivElement;

  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML =
      '<button id="b" title="Undo (Ctrl+Z)"><span id="i">x</span></button><div id="o">plain</div><div id="blank" title="   ">b</div>';
    button = document.getElementById('b') as HTMLButtonElement;
    icon = document.getElementById('i') as HTMLSpanElement;
    other = document.getElementById('o') as HTMLDivElement;
    shown = null;
    ctl = new TooltipController({
      show: (t) => (shown = t),
      move: (x, y) => shown && (shown = { ...shown, x, y }),
      hide: () => (shown = null),
    });
    ctl.attach(document);
  });

  afterEach(() => {
    ctl.detach();
    vi.useRealTimers();
  });

  it('shows after 260 ms with the title text and parks the title meanwhile', () => {
    fire('pointerover', button);
    expect(button.hasAttribute('title')).toBe(false);
    expect(button.getAttribute(TIP_ATTR)).toBe('Undo (Ctrl+Z)');
    vi.advanceTimersByTime(259);
    expect(shown).toBeNull();
    vi.advanceTimersByTime(1);
    expect(shown).toEqual({ text: 'Undo (Ctrl+Z)', x: 10, y: 20 });
  });

  it('a blank title shows nothing and keeps its title', () => {
    const blank = document.getElementById('blank')!;
    fire('pointerover', blank);
    vi.advanceTimersByTime(500);
    expect(shown).toBeNull();
    expect(blank.getAttribute('title')).toBe('   ');
    expect(blank.hasAttribute(TIP_ATTR)).toBe(false);
  });

  it('a key press hides the tooltip and puts the title back', () => {
    fire('pointerover', button);
    vi.advanceTimersByTime(300);
    expect(shown).not.toBeNull();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
    expect(button.hasAttribute(TIP_ATTR)).toBe(false);
  });

  it('a mouse press hides it too', () => {
    fire('pointerover', button);
    vi.advanceTimersByTime(300);
    fire('mousedown', button);
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
  });

  it('moving from the button into its icon keeps the tooltip; leaving the button hides it', () => {
    fire('pointerover', button);
    vi.advanceTimersByTime(300);
    fire('pointerout', button, { relatedTarget: icon });
    fire('pointerover', icon);
    fire('pointermove', icon, { clientX: 30, clientY: 40 });
    expect(shown).toMatchObject({ text: 'Undo (Ctrl+Z)', x: 30, y: 40 });
    fire('pointerout', icon, { relatedTarget: other });
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
  });

  it('moving over an element without a tip restores the current one', () => {
    fire('pointerover', button);
    fire('pointermove', other);
    vi.advanceTimersByTime(300);
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
  });

  it('detaching restores at once and stops listening', () => {
    fire('pointerover', button);
    vi.advanceTimersByTime(300);
    ctl.detach();
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
    fire('pointerover', button);
    vi.advanceTimersByTime(300);
    expect(shown).toBeNull();
    expect(button.getAttribute('title')).toBe('Undo (Ctrl+Z)');
  });
});
