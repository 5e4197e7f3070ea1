import { describe, expect, it } from 'vitest';
import { defaultFirstPage } from '../model/records';
import { createInitialDocumentState } from './documentState';

describe('defaultFirstPage', () => {
  it('the store starts from an unfrozen copy of it', () => {
    const s = createInitialDocumentState();
    expect(s.pages[0]).toEqual(defaultFirstPage);
    expect(s.pages[0]).not.toBe(defaultFirstPage);
    expect(Object.isFrozen(s.pages[0].panels[0])).toBe(false);
  });
});
