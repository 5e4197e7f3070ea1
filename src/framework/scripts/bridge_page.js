// The bridge in the page's own world: invoke, events, and the link opener's
// click rule. The core fills in the window's label, the OS name and the size
// from which answers come back by script, per window.
(() => {
  'use strict';
  if (globalThis.__BRINDLEX_IPC__) return;
  const LABEL = @LABEL@;
  const OS = @OS@;
  const LARGE = @LARGE@;
  const doc = document;
  const pending = new Map();
  // Large answers arrive by script; numbering from the clock keeps a late
  // answer meant for the page before a reload from settling a call of this one.
  let nextCall = Date.now() * 1000;
  const settle = (id, ok, value) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  };
  const onAnswer = (e) => {
    const d = e.detail;
    if (typeof d !== 'string') return;
    const a = d.indexOf('\n');
    const id = Number(d.slice(0, a));
    const text = d.slice(a + 3);
    if (d.charCodeAt(a + 1) !== 49) { settle(id, false, text); return; }
    let value;
    try { value = JSON.parse(text); } catch (err) { settle(id, false, String(err)); return; }
    settle(id, true, value);
  };
  // document.open() drops every listener of the document: put this one back.
  const attach = () => doc.addEventListener('brindlex:ipc-answer', onAnswer);
  attach();
  new MutationObserver(attach).observe(doc, { childList: true });
  const invoke = (name, args) => new Promise((resolve, reject) => {
    let json;
    try { json = JSON.stringify(args === undefined ? {} : args); } catch (err) { reject(String(err)); return; }
    if (json === undefined) json = 'null';
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-call', {
      detail: id + '\n' + (json.length > LARGE ? '1' : '0') + '\n' + JSON.stringify(String(name)) + '\n' + json,
    }));
  });
  const listeners = new Map();
  let nextListener = 1;
  const on = (event, handler) => {
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler });
    return id;
  };
  const off = (id) => { listeners.delete(id); };
  const deliver = (event, payload) => {
    for (const [id, l] of [...listeners]) {
      if (l.event !== event) continue;
      try { l.handler({ event, id, payload }); } catch (err) { setTimeout(() => { throw err; }); }
    }
  };
  Object.defineProperty(globalThis, '__BRINDLEX_IPC__', {
    value: Object.freeze({ label: LABEL, os: OS, invoke, on, off, __answer: settle, __event: deliver }),
    writable: false, configurable: false, enumerable: false,
  });

  // Links meant for a new window open in the user's default application,
  // on the user's own click only: a click made by script opens nothing.
  window.addEventListener('click', (e) => {
    if (!e.isTrusted || e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => el && el.tagName === 'A');
    if (!a || !a.href) return;
    const base = doc.querySelector('base');
    const target = a.target || (base && base.target) || '';
    if (target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
      e.preventDefault();
      invoke('plugin:opener|open_url', { url: url.href }).catch((err) => console.error(err));
    }
  });
})();
