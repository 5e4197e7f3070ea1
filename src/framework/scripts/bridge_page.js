// The bridge in the page's own world: invoke, events, and the link opener's
// click rule. The core fills in the window's label, the OS name and the size
// from which arguments and answers count as large, per window.
//
// invoke(name, args, { bytes: true }) resolves with the answer's JSON text as
// UTF-8 bytes (a Uint8Array) instead of the parsed value, which spares the
// page decoding and parsing an answer of hundreds of MB it only passes on.
//
// Bytes anywhere in the arguments (a Uint8Array or another view of memory)
// reach the command as they are, for the fields that take a file's bytes:
// beside the text through the channel, named {"$bytes": n} in it, or as
// {"$bytes": "Base64"} when the call goes WebKit's way.
//
// A JSON text given in parts, { $jsonParts: [text, string, text, …, text] }
// (the strings being values written into the text escaped), is a string
// argument: the channel sends the parts as they are, escaped on the way, so a
// document whose pictures the page holds as strings of their own is never
// joined into one text here.
(() => {
  'use strict';
  // The web-process extension leaves its entry here, when it loaded, for
  // this script alone: taken and removed before any other script runs.
  const bulkEntry = typeof globalThis.__brindlexBulk === 'function' ? globalThis.__brindlexBulk : null;
  delete globalThis.__brindlexBulk;
  if (globalThis.__BRINDLEX_IPC__) return;
  const LABEL = @LABEL@;
  const OS = @OS@;
  const LARGE = @LARGE@;
  const doc = document;
  const pending = new Map();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  // Large answers arrive by script or by the channel; numbering from the
  // clock keeps a late answer meant for the page before a reload from
  // settling a call of this one.
  let nextCall = Date.now() * 1000;
  const take = (id) => {
    const p = pending.get(id);
    pending.delete(id);
    return p;
  };
  // An answer that came as a value (by script).
  const settle = (id, ok, value) => {
    const p = take(id);
    if (!p) return;
    if (!ok) p.reject(value);
    else if (p.bytes) p.resolve(encoder.encode(JSON.stringify(value)));
    else p.resolve(value);
  };
  // An answer that came as JSON text or its bytes; by the channel, large
  // texts of it may come beside it, each decoded as it came (status 3 below)
  // and going in place of a {"$text": n} of the JSON.
  const settleText = (p, text, texts) => {
    const beside = texts && texts.length > 0;
    if (p.bytes && !beside) {
      p.resolve(typeof text === 'string' ? encoder.encode(text) : text);
      return;
    }
    let value;
    try {
      const json = typeof text === 'string' ? text : decoder.decode(text);
      value = beside ? JSON.parse(json, textReviver(texts)) : JSON.parse(json);
      // Rare: bytes asked for, texts sent beside (the call could not take the channel).
      if (p.bytes) value = encoder.encode(JSON.stringify(value));
    } catch (err) {
      p.reject(String(err));
      return;
    }
    p.resolve(value);
  };
  const textReviver = (texts) => function (key, v) {
    if (v === null || typeof v !== 'object' || Array.isArray(v)) return v;
    const keys = Object.keys(v);
    if (keys.length !== 1 || keys[0] !== '$text' || typeof v.$text !== 'number') return v;
    const text = texts[v.$text];
    if (typeof text !== 'string') throw new Error('the answer names text ' + v.$text + ', which did not come');
    return text;
  };
  const onAnswer = (e) => {
    const d = e.detail;
    if (typeof d !== 'string') return;
    const a = d.indexOf('\n');
    const p = take(Number(d.slice(0, a)));
    if (!p) return;
    const text = d.slice(a + 3);
    if (d.charCodeAt(a + 1) !== 49) p.reject(text);
    else settleText(p, text);
  };
  // document.open() drops every listener of the document: put this one back.
  const attach = () => doc.addEventListener('brindlex:ipc-answer', onAnswer);
  attach();
  new MutationObserver(attach).observe(doc, { childList: true });
  const sendByEvent = (id, name, json) =>
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-call', {
      detail: id + '\n' + (json.length > LARGE ? '1' : '0') + '\n' + JSON.stringify(name) + '\n' + json,
    }));
  // The channel's answers: 1 the JSON text's bytes, 0 the error, 2 it could
  // not take the call, which then goes the usual way.
  const onBulk = (id, status, value, texts) => {
    // A text of an answer still arriving, as a string, before its bytes are
    // used for the next.
    if (status === 3) return decoder.decode(value);
    const p = pending.get(id);
    if (!p) return;
    if (status === 2) {
      const retry = p.retry;
      p.retry = null;
      if (!retry) return;
      let json;
      try { json = retry(); } catch (err) { pending.delete(id); p.reject(String(err)); return; }
      sendByEvent(id, p.name, json);
      return;
    }
    pending.delete(id);
    if (status === 1) settleText(p, value, texts);
    else p.reject(typeof value === 'string' ? value : decoder.decode(value));
  };
  let bulkCall = null;
  try {
    bulkCall = bulkEntry ? bulkEntry(onBulk) : null;
  } catch {
    bulkCall = null;
  }
  const toBase64 = (u8) => {
    if (typeof u8.toBase64 === 'function') return u8.toBase64();
    let text = '';
    for (let i = 0; i < u8.length; i += 0x8000) text += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
    return btoa(text);
  };
  // JSON.stringify's replacer for bytes: into `attachments` when there is
  // such a list (the channel's call), else inline as Base64.
  const isJsonParts = (v) => {
    if (v === null || typeof v !== 'object' || !Array.isArray(v.$jsonParts) || v.$jsonParts.length % 2 !== 1) return false;
    for (const part of v.$jsonParts) if (typeof part !== 'string') return false;
    return true;
  };
  const joinJsonParts = (parts) => {
    let text = parts[0];
    for (let i = 1; i < parts.length; i += 2) text += JSON.stringify(parts[i]).slice(1, -1) + parts[i + 1];
    return text;
  };
  const partsLength = (parts) => {
    let n = 0;
    for (const part of parts) n += part.length;
    return n;
  };
  const bytesReplacer = (attachments) => function (key, v) {
    if (isJsonParts(v)) return joinJsonParts(v.$jsonParts);
    if (!ArrayBuffer.isView(v)) return v;
    const u8 = v instanceof Uint8Array ? v : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    if (!attachments) return { $bytes: toBase64(u8) };
    attachments.push(u8);
    return { $bytes: attachments.length - 1 };
  };
  // The arguments as JSON text. With the channel, a plain object's large
  // string values stay out of that text and go beside it, to be escaped on
  // the way: [text, string, text, …, text]. JSON.stringify would copy them.
  // `nested` gets the places of strings that go escaped twice.
  const isLarge = (v) =>
    (typeof v === 'string' && v.length > LARGE) || (isJsonParts(v) && partsLength(v.$jsonParts) > LARGE);
  const argumentParts = (args, attachments, nested) => {
    const replacer = bytesReplacer(attachments);
    if (attachments && args !== null && typeof args === 'object' && Object.getPrototypeOf(args) === Object.prototype &&
        !('toJSON' in args)) {
      const keys = Object.keys(args);
      if (keys.some((k) => isLarge(args[k]))) {
        const parts = [];
        let text = '{';
        let first = true;
        for (const k of keys) {
          const v = args[k];
          const comma = first ? '' : ',';
          if (isLarge(v)) {
            const own = typeof v === 'string' ? [v] : v.$jsonParts;
            // The text parts of a document are strings here, its strings strings within strings.
            parts.push(text + comma + JSON.stringify(k) + ':"', own[0]);
            for (let i = 1; i < own.length; i += 2) {
              parts.push('', own[i]);
              nested.push(parts.length - 1);
              parts.push('', own[i + 1]);
            }
            text = '"';
            first = false;
            continue;
          }
          // As JSON.stringify writes the member, toJSON(key) and all; none for undefined.
          const member = JSON.stringify({ [k]: v }, replacer);
          if (member === '{}') continue;
          text += comma + member.slice(1, -1);
          first = false;
        }
        parts.push(text + '}');
        return parts;
      }
    }
    const json = JSON.stringify(args, replacer);
    return [json === undefined ? 'null' : json];
  };
  const invoke = (name, args, options) => new Promise((resolve, reject) => {
    if (args === undefined) args = {};
    const attachments = bulkCall ? [] : null;
    const nested = [];
    let parts;
    try { parts = argumentParts(args, attachments, nested); } catch (err) { reject(String(err)); return; }
    const id = nextCall++;
    const p = { resolve, reject, bytes: !!(options && options.bytes), name: String(name), retry: null };
    pending.set(id, p);
    let size = 0;
    for (const part of parts) size += part.length;
    if (bulkCall && (p.bytes || size > LARGE || attachments.length > 0)) {
      // Kept until the channel took it, to go the usual way if it cannot:
      // bytes then go inline, and the strings beside the text go escaped in it.
      const retry = parts.length > 1 || attachments.length > 0 ? () => argumentParts(args, null)[0] : () => parts[0];
      p.retry = retry;
      let taken = false;
      try { taken = bulkCall(id, p.name, p.bytes, parts, attachments, nested); } catch { taken = false; }
      if (taken) return;
      p.retry = null;
      try { parts = [retry()]; } catch (err) { pending.delete(id); reject(String(err)); return; }
    }
    sendByEvent(id, p.name, parts.length === 1 ? parts[0] : parts.join(''));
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
