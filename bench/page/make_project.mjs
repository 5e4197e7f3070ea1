// A project document the editor opens as it is: PAGES pages of the B5 preset, PICTURES framed
// pictures spread over them, each a small real PNG followed by filler bytes so that the
// document reaches about MB megabytes (browsers ignore what follows a PNG's last chunk).
// With PICTURE_DIR (the JPEGs of make_pictures.py) the pictures are those files in turn, at
// their own pixel size, each made distinct by a comment segment with its number; MB is then
// not used. PRESET is the page size: b5 or a4.
//   node bench/page/make_project.mjs OUT [PAGES=200] [PICTURES=500] [MB=200] [PICTURE_DIR] [PRESET=b5]
import { closeSync, openSync, readFileSync, readdirSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { rgbPng } from '../../e2e/lib/png.js';

const args = process.argv.slice(2);
const [out, pages = 200, pictures = 500, mb = 200] = args.slice(0, 4).map((v, i) => (i ? Number(v) : v));
const [pictureDir = null, preset = 'b5'] = args.slice(4);
if (!out) throw new Error('usage: make_project.mjs OUT [PAGES] [PICTURES] [MB] [PICTURE_DIR] [PRESET]');
const sizes = { b5: [182, 257], a4: [210, 297] };
if (!sizes[preset]) throw new Error(`unknown preset ${preset}: b5 or a4`);
const [widthMm, heightMm] = sizes[preset];

// A seeded generator: the same document every time.
let seed = 42;
const nextByte = () => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return seed & 255;
};

const perPicture = Math.floor((mb * 1e6) / pictures / 1.34);
function picture(n) {
  const png = rgbPng(32, 24, (x, y) => [(n * 37) % 256, (x * 8) % 256, (y * 10) % 256]);
  const filler = Buffer.alloc(Math.max(0, perPicture - png.length));
  for (let i = 0; i < filler.length; i++) filler[i] = nextByte();
  return `data:image/png;base64,${Buffer.concat([png, filler]).toString('base64')}`;
}

// The width and height in a JPEG's frame header.
function jpegSize(b) {
  for (let i = 2; i + 9 < b.length; i += 2 + b.readUInt16BE(i + 2)) {
    const marker = b.readUInt16BE(i);
    if (marker >= 0xffc0 && marker <= 0xffc2) return [b.readUInt16BE(i + 7), b.readUInt16BE(i + 5)];
  }
  throw new Error('no frame header');
}
const jpegs = pictureDir
  ? readdirSync(pictureDir)
      .filter((n) => n.endsWith('.jpg'))
      .sort()
      .map((n) => readFileSync(join(pictureDir, n)))
  : [];
if (pictureDir && !jpegs.length) throw new Error(`no .jpg files in ${pictureDir}`);
// A comment segment right after the start marker: the same pixels, other bytes.
function jpegPicture(n) {
  const jpg = jpegs[n % jpegs.length];
  const note = Buffer.from(`picture ${n}`);
  const com = Buffer.alloc(4);
  com.writeUInt16BE(0xfffe, 0);
  com.writeUInt16BE(note.length + 2, 2);
  const bytes = Buffer.concat([jpg.subarray(0, 2), com, note, jpg.subarray(2)]);
  const [w, h] = jpegSize(jpg);
  return { src: `data:image/jpeg;base64,${bytes.toString('base64')}`, w, h };
}
const framed = (n) => (pictureDir ? jpegPicture(n) : { src: picture(n), w: 32, h: 24 });

const rect = (x, y, w, h) => [x, y, x + w, y, x + w, y + h, x, y + h];
const base = 1767225600000;
const list = [];
let placed = 0;
for (let p = 0; p < pages; p++) {
  const panels = [];
  // Pictures spread evenly: page p holds those whose share falls on it.
  const upto = Math.round(((p + 1) * pictures) / pages);
  const rows = 3;
  for (let r = 0; r < rows; r++) {
    const withPicture = placed < upto;
    const pic = withPicture ? framed(placed) : null;
    panels.push({
      id: `panel-${p}-${r}`,
      type: 'panel',
      name: `Panel ${r + 1}`,
      points: rect(0.06, 0.06 + r * 0.3, 0.88, 0.27),
      x: 0,
      y: 0,
      rotation: 0,
      strokeWidth: 2.5,
      strokeColor: '#18181b',
      fillColor: '#f4f4f5',
      groupId: null,
      image: withPicture
        ? {
            src: pic.src,
            name: `p${p}_${r}.png`,
            assetRelPath: `ch01/p${p}_${r}.png`,
            naturalWidth: pic.w,
            naturalHeight: pic.h,
            offsetX: 0,
            offsetY: 0,
            scale: 1,
            rotation: 0,
            flipX: false,
            flipY: false,
          }
        : null,
    });
    if (withPicture) placed++;
  }
  list.push({
    id: `page-${base + p}`,
    name: `Page ${p + 1}`,
    preset,
    unit: 'mm',
    widthMm,
    heightMm,
    bleedMm: 3,
    safeMarginMm: 12,
    dpi: 300,
    panels,
    bubbles: [],
    groups: [],
  });
}
const doc = {
  schemaVersion: 1,
  projectName: 'Bench',
  savedAt: base,
  isArchive: false,
  assetRootDir: null,
  variantRoots: {},
  activeVariantLocale: 'ja',
  activePageId: list[0].id,
  pages: list,
};
// Written a page at a time: a book of large pictures is longer than one string may be.
const fd = openSync(out, 'w');
const head = JSON.stringify({ ...doc, pages: [] });
let length = 0;
const put = (text) => (length += writeSync(fd, text));
put(head.slice(0, -2));
list.forEach((page, i) => put((i ? ',' : '') + JSON.stringify(page)));
put(head.slice(-2));
closeSync(fd);
console.log(`${out}: ${pages} pages, ${placed} pictures, ${(length / 1e6).toFixed(1)} MB`);
