// Checks that read the laid-out page: text contrast (axe-core), labels cut off or running out
// of their controls, and controls cut off or covered by something else.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const axeSource = readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/**
 * Runs axe-core's colour-contrast rule (WCAG AA for text) over the whole page. Answers the
 * violations as readable lines and, for each selector of `checked`, whether axe could measure
 * an element it matches and found it passing. `rootSelector` narrows the run to one part (a dialog).
 */
export async function contrast(page, checked = [], rootSelector = null) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: await axeSource });
  return page.evaluate(async ([selectors, root]) => {
    const result = await window.axe.run(root ?? document, {
      runOnly: { type: 'rule', values: ['color-contrast'] },
      elementRef: true,
    });
    const nodes = (list) => list.flatMap((rule) => rule.nodes);
    return {
      violations: nodes(result.violations).map(
        (n) => `${n.element.textContent.trim().slice(0, 40)} :: ${n.any.map((c) => c.message).join(' ')}`,
      ),
      passed: selectors.map((s) => nodes(result.passes).some((n) => n.element.matches(s))),
    };
  }, [checked, rootSelector]);
}

/**
 * In the page: every visible element that carries text of its own (and every select, by its
 * shown option) whose text is wider or taller than its box, or reaches out of a box that clips
 * it. Boxes that scroll on purpose, and text cut with an ellipsis under a tooltip, are by design.
 */
export function cutLabels(rootSelector) {
  const root = rootSelector ? document.querySelector(rootSelector) : document.body;
  if (!root) return [`missing ${rootSelector}`];
  const found = [];
  const scrolls = (cs, axis) => /auto|scroll/.test(axis === 'x' ? cs.overflowX : cs.overflowY);
  const clips = (cs, axis) => /hidden|clip/.test(axis === 'x' ? cs.overflowX : cs.overflowY);
  // A tooltip that shows the whole of the cut text, on the element or a near ancestor.
  const hasTip = (el, text) => {
    for (let e = el, i = 0; e && i < 4; e = e.parentElement, i++) {
      const tip = e.title || e.dataset?.zorvTip || '';
      if (tip.includes(text)) return true;
    }
    return false;
  };
  const ownText = (el) =>
    [...el.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent)
      .join('')
      .trim();
  const describe = (el, text, why) => {
    const id = el.closest('[data-testid]')?.dataset.testid ?? el.tagName.toLowerCase();
    return `${why}: "${text.slice(0, 60)}" in ${id}`;
  };
  const canvas = document.createElement('canvas').getContext('2d');

  for (const el of root.querySelectorAll('*')) {
    if (el.closest('.sr-only, [hidden], svg, canvas')) continue;
    if (el.getClientRects().length === 0) continue;
    const cs = getComputedStyle(el);
    if (cs.visibility === 'hidden' || Number(cs.opacity) === 0) continue;

    if (el.tagName === 'SELECT') {
      const text = el.selectedOptions[0]?.textContent.trim() ?? '';
      canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      // The text, its padding and the drop-down arrow must fit.
      const need = canvas.measureText(text).width + parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight) + 16;
      if (need > el.clientWidth + 1) found.push(describe(el, text, 'select too narrow'));
      continue;
    }
    // An empty one-line field shows its placeholder, which is its label: it must be whole.
    if (el.tagName === 'INPUT' && el.placeholder && !el.value) {
      canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      if (canvas.measureText(el.placeholder).width > room + 1) found.push(describe(el, el.placeholder, 'placeholder cut off'));
      continue;
    }
    const text = ownText(el);
    if (!text) continue;
    // An inline piece of text is measured by the box that lays it out.
    let box = el;
    while (box && getComputedStyle(box).display === 'inline') box = box.parentElement;
    if (!box) continue;
    const bs = getComputedStyle(box);
    // A glyph from a fallback font may reach a little past a tight line box; a wrapped line
    // or a clipped half line may not.
    const slack = 0.5 * parseFloat(bs.fontSize);
    const lines = new Set(
      [...el.childNodes]
        .filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim())
        .flatMap((n) => {
          const range = document.createRange();
          range.selectNodeContents(n);
          return [...range.getClientRects()].map((rect) => Math.round(rect.top));
        }),
    ).size;
    const tooTall = (over) => over > (lines > 1 ? 1 : slack);
    const ellipsisByDesign = bs.textOverflow === 'ellipsis' && hasTip(box, text);
    if (!ellipsisByDesign && !scrolls(bs, 'x') && box.scrollWidth > box.clientWidth + 1) {
      found.push(describe(el, text, `wider than its box (${box.scrollWidth} > ${box.clientWidth})`));
      continue;
    }
    if (!scrolls(bs, 'y') && box.clientHeight > 0 && tooTall(box.scrollHeight - box.clientHeight)) {
      found.push(describe(el, text, `taller than its box (${box.scrollHeight} > ${box.clientHeight}, ${lines} lines)`));
      continue;
    }
    // Pushed out of a box that clips it (a button, a card, a panel), unless that box scrolls.
    const r = box.getBoundingClientRect();
    for (let a = box.parentElement; a && a !== document.body; a = a.parentElement) {
      const as = getComputedStyle(a);
      const ar = a.getBoundingClientRect();
      const outX = r.right > ar.right + 1 || r.left < ar.left - 1;
      const outY = tooTall(Math.max(r.bottom - ar.bottom, ar.top - r.top));
      if ((outX && scrolls(as, 'x')) || (outY && scrolls(as, 'y'))) break;
      if ((outX && clips(as, 'x')) || (outY && clips(as, 'y'))) {
        if (!(as.textOverflow === 'ellipsis' && hasTip(a, text))) found.push(describe(el, text, 'cut by a clipping box'));
        break;
      }
    }
  }
  return [...new Set(found)];
}

/**
 * In the page: every visible control, and every element with text of its own, that a box which
 * clips without scrolling cuts off, that reaches out of the window, or whose visible middle is
 * covered by an element that is neither inside it nor around it. Parts scrolled out of a box
 * with a scroll bar, or of one of the boxes `lists` names (rows of any length), are by design.
 */
export function cutOrCovered({ root: rootSelector = null, lists = [] } = {}) {
  const root = rootSelector ? document.querySelector(rootSelector) : document.body;
  if (!root) return [`missing ${rootSelector}`];
  const controls =
    'button, input:not([type="hidden"]), select, textarea, a[href], [role="tab"], [role="button"], [role="switch"], [role="checkbox"], [role="radio"], [role="slider"], [role="combobox"]';
  const found = [];
  const name = (el) => {
    const id = el.closest('[data-testid]')?.dataset.testid ?? el.tagName.toLowerCase();
    const label = (el.getAttribute('aria-label') || el.title || el.textContent || el.value || '').trim().slice(0, 40);
    return label ? `${id} "${label}"` : id;
  };
  const hasOwnText = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  const shown = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (Number(cs.opacity) === 0) return false;
    }
    return getComputedStyle(el).visibility !== 'hidden';
  };
  const vw = document.documentElement.clientWidth;
  const vh = document.documentElement.clientHeight;

  for (const el of root.querySelectorAll('*')) {
    if (el.closest('.sr-only, [hidden], svg, canvas')) continue;
    const isControl = el.matches(controls);
    if (!isControl && !hasOwnText(el)) continue;
    if (el.getClientRects().length === 0) continue;
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2 || !shown(el)) continue;

    // The part left visible by the boxes around it. A box that clips without scrolling must
    // hold a control whole; the text inside controls is the label check's business.
    const vis = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    let cut = null;
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const as = getComputedStyle(a);
      const clipX = as.overflowX !== 'visible';
      const clipY = as.overflowY !== 'visible';
      if (!clipX && !clipY) continue;
      const ar = a.getBoundingClientRect();
      const inner = {
        left: ar.left + a.clientLeft,
        top: ar.top + a.clientTop,
        right: ar.left + a.clientLeft + a.clientWidth,
        bottom: ar.top + a.clientTop + a.clientHeight,
      };
      // A strip that hides its scroll bar gives no sign that more lies beyond: what it
      // scrolls out of view is cut off.
      const bar = as.scrollbarWidth !== 'none' || lists.some((l) => a.matches(l));
      const scrollsX = bar && /auto|scroll/.test(as.overflowX);
      const scrollsY = bar && /auto|scroll/.test(as.overflowY);
      // Measured against what the boxes inside left visible: a part scrolled away is not cut.
      if (isControl && !cut) {
        if (clipX && !scrollsX && (vis.left < inner.left - 1 || vis.right > inner.right + 1)) cut = a;
        if (clipY && !scrollsY && (vis.top < inner.top - 1 || vis.bottom > inner.bottom + 1)) cut = a;
      }
      if (clipX) [vis.left, vis.right] = [Math.max(vis.left, inner.left), Math.min(vis.right, inner.right)];
      if (clipY) [vis.top, vis.bottom] = [Math.max(vis.top, inner.top), Math.min(vis.bottom, inner.bottom)];
    }
    if (cut) {
      found.push(`${name(el)} cut off by ${name(cut)}`);
      continue;
    }
    if (vis.right - vis.left < 1 || vis.bottom - vis.top < 1) continue; // scrolled out of view
    if (isControl && (vis.left < -1 || vis.top < -1 || vis.right > vw + 1 || vis.bottom > vh + 1)) {
      found.push(`${name(el)} reaches out of the window`);
      continue;
    }
    if (getComputedStyle(el).pointerEvents === 'none') continue; // a hit test cannot find it
    const x = (Math.max(vis.left, 0) + Math.min(vis.right, vw)) / 2;
    const y = (Math.max(vis.top, 0) + Math.min(vis.bottom, vh)) / 2;
    const top = document.elementFromPoint(x, y);
    if (top && !el.contains(top) && !top.contains(el)) found.push(`${name(el)} covered by ${name(top)}`);
  }
  return [...new Set(found)];
}
