// Built-in pictures for trying out framing without an asset folder. Each is an
// SVG whose width, height and view box equal its natural size.
import { svgDataUrl } from './images';

export interface SampleImage {
  id: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
  src: string;
}

function svg(width: number, height: number, body: string): string {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}">${body}</svg>`
  );
}

function sample(id: string, name: string, width: number, height: number, body: string): SampleImage {
  return { id, name, naturalWidth: width, naturalHeight: height, src: svgDataUrl(svg(width, height, body)) };
}

function speedLines(cx: number, cy: number, count: number, inner: number, outer: number): string {
  let out = '';
  for (let k = 0; k < count; k++) {
    const a = (2 * Math.PI * k) / count;
    const x1 = Math.round(cx + inner * Math.cos(a));
    const y1 = Math.round(cy + inner * Math.sin(a));
    const x2 = Math.round(cx + outer * Math.cos(a));
    const y2 = Math.round(cy + outer * Math.sin(a));
    out += `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}"/>`;
  }
  return out;
}

const heroBody =
  '<defs>' +
  '<linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">' +
  '<stop offset="0" stop-color="#0b1d4d"/><stop offset="1" stop-color="#1e3a8a"/></linearGradient>' +
  '<radialGradient id="glow" cx="0.62" cy="0.47" r="0.5">' +
  '<stop offset="0" stop-color="#fb923c" stop-opacity="0.9"/>' +
  '<stop offset="0.55" stop-color="#dc2626" stop-opacity="0.45"/>' +
  '<stop offset="1" stop-color="#dc2626" stop-opacity="0"/></radialGradient>' +
  '</defs>' +
  '<rect width="1600" height="1200" fill="url(#bg)"/>' +
  '<rect width="1600" height="1200" fill="url(#glow)"/>' +
  `<g stroke="#ffffff" stroke-opacity="0.12" stroke-width="6">${speedLines(1000, 560, 36, 160, 1400)}</g>` +
  '<circle cx="800" cy="560" r="330" fill="#facc15" fill-opacity="0.35"/>' +
  '<path d="M700 1200 L720 720 Q800 640 880 720 L900 1200 Z" fill="#111827"/>' +
  '<rect x="640" y="720" width="320" height="60" rx="30" fill="#111827"/>' +
  '<circle cx="800" cy="560" r="110" fill="#fde7d3"/>' +
  '<path d="M690 545 Q700 430 800 430 Q905 430 912 545 Q860 490 800 500 Q740 490 690 545 Z" fill="#1f2937"/>' +
  '<path d="M380 1080 L1260 300 L1300 340 L420 1120 Z" fill="#7dd3fc" fill-opacity="0.8"/>';

const cityBody =
  '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">' +
  '<stop offset="0" stop-color="#05050a"/><stop offset="1" stop-color="#312e81"/></linearGradient>' +
  '<radialGradient id="ground" cx="0.5" cy="1" r="0.6">' +
  '<stop offset="0" stop-color="#7dd3fc" stop-opacity="0.55"/>' +
  '<stop offset="1" stop-color="#7dd3fc" stop-opacity="0"/></radialGradient></defs>' +
  '<rect width="1200" height="1600" fill="url(#sky)"/>' +
  '<rect x="0" y="380" width="360" height="1220" fill="#0f0f1a"/>' +
  '<rect x="420" y="620" width="340" height="980" fill="#14142b"/>' +
  '<rect x="820" y="260" width="380" height="1340" fill="#0c0c18"/>' +
  '<rect x="70" y="560" width="220" height="70" rx="10" fill="#7dd3fc"/>' +
  '<rect x="880" y="480" width="90" height="300" rx="10" fill="#f472b6"/>' +
  '<rect x="480" y="760" width="200" height="60" rx="10" fill="#f472b6"/>' +
  '<rect x="1000" y="900" width="150" height="56" rx="10" fill="#7dd3fc"/>' +
  '<rect y="1200" width="1200" height="400" fill="url(#ground)"/>';

const closeupBody =
  '<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">' +
  '<stop offset="0" stop-color="#f4f4f5"/><stop offset="1" stop-color="#d4d4d8"/></linearGradient></defs>' +
  '<rect width="1920" height="1080" fill="url(#bg)"/>' +
  `<g stroke="#a1a1aa" stroke-opacity="0.25" stroke-width="4">${Array.from(
    { length: 24 },
    (_, k) => `<line x1="${k * 100 - 300}" y1="1080" x2="${k * 100 + 100}" y2="0"/>`,
  ).join('')}</g>` +
  '<path d="M420 1080 Q520 820 960 800 Q1400 820 1500 1080 Z" fill="#27272a"/>' +
  '<ellipse cx="960" cy="500" rx="260" ry="330" fill="#fde7d3" stroke="#18181b" stroke-width="10"/>' +
  '<path d="M690 470 Q700 150 960 150 Q1220 150 1230 470 Q1150 300 960 310 Q770 300 690 470 Z" fill="#18181b"/>' +
  '<ellipse cx="860" cy="500" rx="34" ry="46" fill="#18181b"/>' +
  '<ellipse cx="1060" cy="500" rx="34" ry="46" fill="#18181b"/>' +
  '<circle cx="870" cy="486" r="11" fill="#ffffff"/>' +
  '<circle cx="1070" cy="486" r="11" fill="#ffffff"/>' +
  '<path d="M880 660 Q960 730 1040 660" fill="none" stroke="#18181b" stroke-width="10" stroke-linecap="round"/>';

const heroCutoutBody =
  '<path d="M380 1180 L400 560 Q500 470 600 560 L620 1180 Z" fill="#111827" stroke="#ffffff" stroke-width="12"/>' +
  '<rect x="320" y="560" width="360" height="80" rx="40" fill="#111827" stroke="#ffffff" stroke-width="12"/>' +
  '<path d="M430 600 L570 600 L550 760 L450 760 Z" fill="#f97316"/>' +
  '<circle cx="500" cy="400" r="120" fill="#fde7d3" stroke="#ffffff" stroke-width="12"/>' +
  '<path d="M385 390 Q390 270 500 270 Q612 270 618 390 Q560 330 500 340 Q440 330 385 390 Z" fill="#1f2937"/>' +
  '<circle cx="460" cy="410" r="14" fill="#1f2937"/>' +
  '<circle cx="540" cy="410" r="14" fill="#1f2937"/>' +
  '<path d="M690 620 L900 110 L940 130 L740 640 Z" fill="#7dd3fc" stroke="#ffffff" stroke-width="8"/>' +
  '<circle cx="700" cy="660" r="42" fill="#facc15" stroke="#ffffff" stroke-width="8"/>';

function star(cx: number, cy: number, outer: number, inner: number, points: number): string {
  const coords: string[] = [];
  for (let k = 0; k < points * 2; k++) {
    const r = k % 2 === 0 ? outer : inner;
    const a = (Math.PI * k) / points - Math.PI / 2;
    coords.push(`${Math.round(cx + r * Math.cos(a))},${Math.round(cy + r * Math.sin(a))}`);
  }
  return `<polygon points="${coords.join(' ')}" fill="#facc15"/>`;
}

const fxCutoutBody =
  '<polygon points="930,170 700,380 820,420 520,600 640,640 200,860 560,600 440,560 740,390 620,350" ' +
  'fill="#7dd3fc"/>' +
  '<polyline points="900,200 700,370 800,405 540,590 620,620 260,830" fill="none" stroke="#ffffff" ' +
  'stroke-width="14" stroke-linejoin="round" stroke-linecap="round"/>' +
  star(950, 160, 150, 60, 8);

export const sampleImages: readonly SampleImage[] = [
  sample('sample-hero', 'action-hero-render.png', 1600, 1200, heroBody),
  sample('sample-city', 'cyber-alley-02.png', 1200, 1600, cityBody),
  sample('sample-closeup', 'dialogue-closeup.webp', 1920, 1080, closeupBody),
];

export const sampleCutouts: readonly SampleImage[] = [
  sample('cutout-hero', 'hero-cutout.png', 1000, 1200, heroCutoutBody),
  sample('cutout-fx', 'slash-burst-fx.png', 1200, 900, fxCutoutBody),
];
