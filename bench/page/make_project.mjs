// A project document the editor opens as it is: PAGES pages of the B5 preset, PICTURES framed
// pictures spread over them, each a small real PNG followed by filler bytes so that the
// document reaches about MB megabytes (browsers ignore what follows a PNG's last chunk).
//   node bench/page/make_project.mjs OUT [PAGES=200] [PICTURES=500] [MB=200]
import { writeFileSync } from 'node:fs';
import { rgbPng } from '../../e2e/lib/png.js';

const [out, pages = 200, pictures = 500, mb = 200] = process.argv.slice(2).map((v, i) => (i ? Number(v) : v));
if (!out) throw new Error('usage: make_project.mjs OUT [PAGES] [PICTURES] [MB]');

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
            src: picture(placed),
            name: `p${p}_${r}.png`,
            assetRelPath: `ch01/p${p}_${r}.png`,
            naturalWidth: 32,
            naturalHeight: 24,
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
    preset: 'b5',
    unit: 'mm',
    widthMm: 182,
    heightMm: 257,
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
writeFileSync(out, JSON.stringify(doc));
console.log(`${out}: ${pages} pages, ${placed} pictures, ${(JSON.stringify(doc).length / 1e6).toFixed(1)} MB`);
