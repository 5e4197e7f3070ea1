// Runs in the bridge's own script world, which page scripts cannot reach: it
// alone holds the key and the message handler. The page part talks to it
// through DOM events on the document carrying strings.
// The core fills in the launch's invoke key (a JSON string) where KEY is set.
(() => {
  'use strict';
  const KEY = @KEY@;
  const mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brindlex;
  if (!mh) return;
  const doc = document;
  const keyJson = JSON.stringify(KEY);
  const ipcUrl = 'brindlex://localhost/__brindlex__/ipc';
  const send = (id, ok, text) =>
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-answer', { detail: id + '\n' + (ok ? '1' : '0') + '\n' + text }));
  const onCall = (e) => {
    const d = e.detail;
    if (typeof d !== 'string') return;
    const a = d.indexOf('\n');
    const b = d.indexOf('\n', a + 1);
    const c = d.indexOf('\n', b + 1);
    if (a < 1 || b < 0 || c < 0) return;
    const id = d.slice(0, a);
    if (!/^[0-9]+$/.test(id)) return;
    const nameJson = d.slice(b + 1, c);
    const args = d.slice(c + 1);
    if (d.charCodeAt(a + 1) !== 49) {
      // An empty reply means the answer went to the page by script.
      mh.postMessage('[' + keyJson + ',' + id + ',' + nameJson + ']\n' + args).then(
        (v) => { if (typeof v === 'string' && v !== '') send(id, true, v); },
        (err) => send(id, false, err && typeof err.message === 'string' ? err.message : String(err)));
      return;
    }
    let name;
    try {
      name = encodeURIComponent(JSON.parse(nameJson));
    } catch (err) {
      send(id, false, String(err));
      return;
    }
    // The body goes as the string itself (a Blob body crashes WebKit; encoding
    // to bytes here first is slower than letting WebKit do it). Its length is
    // the byte count for ASCII, which large payloads (Base64) are.
    fetch(ipcUrl, {
      method: 'POST',
      headers: { 'X-Brindlex-Key': KEY, 'X-Brindlex-Call': id, 'X-Brindlex-Command': name,
                 'X-Brindlex-Length': String(args.length) },
      body: args,
    }).then((r) => r.text()).then(
      (t) => { if (t !== '') send(id, t.charCodeAt(0) === 49, t.slice(1)); },
      (err) => send(id, false, String(err)));
  };
  // document.open() drops every listener of the document: put this one back.
  const attach = () => doc.addEventListener('brindlex:ipc-call', onCall);
  attach();
  new MutationObserver(attach).observe(doc, { childList: true });
})();
