// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ContextMenu, type ContextMenuItem } from './ContextMenu';
import { ModalShell } from './ModalShell';
import { rootForEachTest } from './testing/testRoot';

const view = rootForEachTest();
const render = view.render;
const fire = (target: EventTarget, ev: Event) => act(() => void target.dispatchEvent(ev));

describe('ContextMenu', () => {
  function setup() {
    const log: string[] = [];
    const onClose = vi.fn(() => log.push('close'));
    const items: ContextMenuItem[] = [
      { type: 'item', id: 'dup', label: 'Duplicate', shortcut: 'Ctrl+D', onSelect: () => log.push('dup') },
      { type: 'separator', id: 's1' },
      { type: 'item', id: 'del', label: 'Delete', danger: true, disabled: true, onSelect: () => log.push('del') },
    ];
    render(<ContextMenu x={40} y={50} items={items} onClose={onClose} />);
    const menu = document.querySelector('[role="menu"]') as HTMLElement;
    return { log, onClose, menu };
  }

  it('draws items, separators and shortcuts in order', () => {
    const { menu } = setup();
    expect([...menu.children].map((c) => c.getAttribute('role'))).toEqual(['menuitem', 'separator', 'menuitem']);
    expect(menu.textContent).toBe('DuplicateCtrl+DDelete');
  });

  it('closes first, then runs the chosen item; a disabled item ignores the click', () => {
    const { log, menu } = setup();
    fire(menu.children[2], new MouseEvent('click', { bubbles: true }));
    expect(log).toEqual([]);
    fire(menu.children[0], new MouseEvent('click', { bubbles: true }));
    expect(log).toEqual(['close', 'dup']);
  });

  it('Escape closes it and never reaches the page’s own key handlers', () => {
    const { onClose } = setup();
    const pageHandler = vi.fn();
    document.addEventListener('keydown', pageHandler);
    fire(document.body, new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(pageHandler).not.toHaveBeenCalled();
    fire(document.body, new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    expect(pageHandler).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
    document.removeEventListener('keydown', pageHandler);
  });

  it.each([
    ['a press outside', () => new MouseEvent('mousedown', { bubbles: true }), () => document.body],
    ['losing focus', () => new Event('blur'), () => window],
    ['resizing', () => new Event('resize'), () => window],
  ])('closes on %s', (_n, make, target) => {
    const { onClose } = setup();
    fire(target(), make());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a press inside does not close it, and its own right click opens no system menu', () => {
    const { onClose, menu } = setup();
    fire(menu.children[0], new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).not.toHaveBeenCalled();
    const ctx = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    fire(menu, ctx);
    expect(ctx.defaultPrevented).toBe(true);
  });

  it('an empty list shows an empty frame', () => {
    render(<ContextMenu x={0} y={0} items={[]} onClose={() => undefined} />);
    expect(document.querySelector('[role="menu"]')?.children.length).toBe(0);
  });
});

describe('ModalShell', () => {
  it('renders nothing when closed', () => {
    render(<ModalShell open={false}>x</ModalShell>);
    expect(view.host.innerHTML).toBe('');
  });

  it('calls onBackdropClick only for a press that starts on the backdrop, and ignores Escape', () => {
    const onBackdrop = vi.fn();
    render(
      <ModalShell size="sm" onBackdropClick={onBackdrop}>
        <button type="button">inside</button>
      </ModalShell>,
    );
    const backdrop = view.host.querySelector('[data-testid="modal-backdrop"]') as HTMLElement;
    const panel = view.host.querySelector('.bx-modal-shell') as HTMLElement;
    expect(panel.className).toContain('max-w-[min(94vw,26rem)]');
    fire(panel.querySelector('button')!, new MouseEvent('pointerdown', { bubbles: true }));
    fire(backdrop, new MouseEvent('pointerup', { bubbles: true })); // released on the backdrop
    expect(onBackdrop).not.toHaveBeenCalled();
    fire(backdrop, new MouseEvent('pointerdown', { bubbles: true }));
    expect(onBackdrop).toHaveBeenCalledTimes(1);
    fire(document.body, new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(view.host.querySelector('.bx-modal-shell')).not.toBeNull();
  });

  it('is a form when asked, so Enter in a field submits', () => {
    const onSubmit = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    render(
      <ModalShell asForm onSubmit={onSubmit}>
        <input />
      </ModalShell>,
    );
    const form = view.host.querySelector('form.bx-modal-shell') as HTMLFormElement;
    expect(form).not.toBeNull();
    fire(form, new Event('submit', { bubbles: true, cancelable: true }));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});
