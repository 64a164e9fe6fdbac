#!/usr/bin/env node
// Draws Quorvex's icon (white concentric rings on a transparent ground) and writes every icon file the
// project ships: the desktop bundle icons, the page's favicon and the page's 1024-pixel app icon.
// No dependencies beyond Node itself. Run from anywhere: `node scripts/make-icons.mjs`.
// The outputs are committed; run this again only when the drawing changes.

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

// ---- drawing -------------------------------------------------------------------------------------------

// Shapes as [inner, outer] radii, in units of half the icon's side: two rings and a centre disc.
const BANDS = [
  [0.76, 0.94],
  [0.44, 0.62],
  [0.0, 0.3],
];
const SUBSAMPLES = 4; // per axis, per pixel

/** Straight-alpha RGBA pixels (row-major, top row first) of the icon at size × size. */
function draw(size) {
  const rgba = Buffer.alloc(size * size * 4);
  const half = size / 2;
  const sub = 1 / SUBSAMPLES;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let cover = 0;
      for (let sy = 0; sy < SUBSAMPLES; sy++) {
        for (let sx = 0; sx < SUBSAMPLES; sx++) {
          const dx = x + (sx + 0.5) * sub - half;
          const dy = y + (sy + 0.5) * sub - half;
          const r = Math.sqrt(dx * dx + dy * dy) / half;
          // Each subsample is itself shaded by its distance to the nearest band edge (in subsample widths),
          // which keeps edges smooth at 1024 and still readable at 16.
          for (const [inner, outer] of BANDS) {
            const inside = Math.min(outer - r, inner === 0 ? Infinity : r - inner) * half * SUBSAMPLES;
            cover += Math.min(1, Math.max(0, inside + 0.5));
          }
        }
      }
      const alpha = Math.round((Math.min(cover, SUBSAMPLES * SUBSAMPLES) / (SUBSAMPLES * SUBSAMPLES)) * 255);
      const i = (y * size + x) * 4;
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
      rgba[i + 3] = alpha;
    }
  }
  return rgba;
}

/**
 * The rings over a dark rounded square: the app icon the sign-in screen shows, which has to stand out
 * on a light page as well as a dark one.
 */
function onGround(size, rings) {
  const rgba = Buffer.alloc(size * size * 4);
  const radius = size * 0.22;
  const inset = (size - rings.size) / 2; // the rings sit inside the square
  const ground = [28, 28, 30];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      // Distance outside the rounded square (negative inside), for a one-pixel soft edge.
      const qx = Math.max(Math.abs(x + 0.5 - size / 2) - (size / 2 - radius), 0);
      const qy = Math.max(Math.abs(y + 0.5 - size / 2) - (size / 2 - radius), 0);
      const outside = Math.sqrt(qx * qx + qy * qy) - radius;
      const groundAlpha = Math.min(1, Math.max(0, 0.5 - outside));
      const rx = Math.floor(((x - inset) / (size - 2 * inset)) * rings.size);
      const ry = Math.floor(((y - inset) / (size - 2 * inset)) * rings.size);
      const ring = rx >= 0 && ry >= 0 && rx < rings.size && ry < rings.size ? rings.rgba[(ry * rings.size + rx) * 4 + 3] / 255 : 0;
      const i = (y * size + x) * 4;
      for (let c = 0; c < 3; c++) rgba[i + c] = Math.round(255 * ring + ground[c] * (1 - ring));
      rgba[i + 3] = Math.round(255 * groundAlpha);
    }
  }
  return rgba;
}

// ---- PNG -----------------------------------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG file (8-bit RGBA, no interlace) of the pixels. Every row uses filter 0. */
function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // colour type: RGBA
  const stride = size * 4;
  const raw = Buffer.alloc((stride + 1) * size);
  for (let y = 0; y < size; y++) rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- ICO and ICNS --------------------------------------------------------------------------------------

/** A 32-bpp DIB as stored inside an ICO: BITMAPINFOHEADER, BGRA rows bottom-up, then the 1-bpp AND mask. */
function dib(size, rgba) {
  const maskStride = Math.ceil(size / 32) * 4;
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8); // colour rows plus mask rows
  header.writeUInt16LE(1, 12); // planes
  header.writeUInt16LE(32, 14); // bits per pixel
  header.writeUInt32LE(size * size * 4 + maskStride * size, 20);
  const pixels = Buffer.alloc(size * size * 4);
  const mask = Buffer.alloc(maskStride * size);
  for (let y = 0; y < size; y++) {
    const row = size - 1 - y;
    for (let x = 0; x < size; x++) {
      const s = (y * size + x) * 4;
      const d = (row * size + x) * 4;
      pixels[d] = rgba[s + 2];
      pixels[d + 1] = rgba[s + 1];
      pixels[d + 2] = rgba[s];
      pixels[d + 3] = rgba[s + 3];
      if (rgba[s + 3] === 0) mask[row * maskStride + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([header, pixels, mask]);
}

/** A Windows icon file; images of 256 pixels are stored as PNG, smaller ones as DIB. All 32 bpp. */
function ico(images) {
  const dir = Buffer.alloc(6 + 16 * images.length);
  dir.writeUInt16LE(1, 2); // type: icon
  dir.writeUInt16LE(images.length, 4);
  const bodies = images.map(({ size, rgba }) => (size >= 256 ? png(size, rgba) : dib(size, rgba)));
  let offset = dir.length;
  images.forEach(({ size }, i) => {
    const e = 6 + 16 * i;
    dir[e] = size >= 256 ? 0 : size;
    dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4); // planes
    dir.writeUInt16LE(32, e + 6); // bits per pixel
    dir.writeUInt32LE(bodies[i].length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += bodies[i].length;
  });
  return Buffer.concat([dir, ...bodies]);
}

/** A macOS icon file whose entries are PNG images, e.g. [['ic07', png128], ['ic08', png256]]. */
function icns(entries) {
  const parts = entries.map(([type, data]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([head, data]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

// ---- outputs -------------------------------------------------------------------------------------------

const drawn = new Map();
const image = (size) => {
  if (!drawn.has(size)) drawn.set(size, { size, rgba: draw(size) });
  return drawn.get(size);
};
const pngOf = (size) => png(size, image(size).rgba);

const outputs = {
  'apps/desktop/icons/32x32.png': () => pngOf(32),
  'apps/desktop/icons/128x128.png': () => pngOf(128),
  'apps/desktop/icons/128x128@2x.png': () => pngOf(256),
  'apps/desktop/icons/icon.icns': () =>
    icns([
      ['ic07', pngOf(128)],
      ['ic08', pngOf(256)],
      ['ic09', pngOf(512)],
    ]),
  'apps/desktop/icons/icon.ico': () => ico([16, 32, 48, 256].map(image)),
  // The tray icon, compiled into the host.
  'apps/desktop/icons/tray.png': () => pngOf(44),
  'apps/mobile/public/favicon.ico': () => ico([16, 32].map(image)),
  'apps/mobile/assets/ios-light.png': () => png(1024, onGround(1024, image(860))),
};

for (const [path, make] of Object.entries(outputs)) {
  const bytes = make();
  mkdirSync(dirname(join(root, path)), { recursive: true });
  writeFileSync(join(root, path), bytes);
  console.log(`${path} (${bytes.length} bytes)`);
}
