// @vitest-environment jsdom
// Text fields of the inspector commit what was typed, and nothing when it was typed back.
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { rootForEachTest } from '../../kit/testing/testRoot';
import { CommitTextField, MemoArea } from './fields';

const view = rootForEachTest();

// Types `text` the way a person's input reaches React, then leaves the field.
function typeAndLeave(el: HTMLInputElement | HTMLTextAreaElement, texts: string[]) {
  const proto = el instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  const setValue = Object.getOwnPropertyDescriptor(proto, 'value')!.set!;
  act(() => el.focus());
  for (const text of texts) {
    act(() => {
      setValue.call(el, text);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }
  act(() => el.blur());
}

describe.each([
  ['CommitTextField', 'input'],
  ['MemoArea', 'textarea'],
] as const)('%s', (name, tag) => {
  const mount = (onCommit: (t: string) => void) => {
    view.render(
      name === 'CommitTextField' ? (
        <CommitTextField value="Rain" onCommit={onCommit} />
      ) : (
        <MemoArea value="Rain" onCommit={onCommit} placeholder="memo" />
      ),
    );
    return view.host.querySelector(tag) as HTMLInputElement | HTMLTextAreaElement;
  };

  it.each([
    ['typed back to what it was', ['Rainy', 'Rain'], []],
    ['left untouched', [], []],
    ['changed', ['Rainy'], ['Rainy']],
  ])('%s', (_case, typed, commits) => {
    const onCommit = vi.fn();
    typeAndLeave(mount(onCommit), typed);
    expect(onCommit.mock.calls.map((c) => c[0])).toEqual(commits);
  });
});
