// Checks the web export in dist/ (npm run build:web) against what the host relies on: the page's document order, its
// three deferred scripts and no inline script, the route chunks, the icon and the build metadata.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dist = join(__dirname, '../dist');
const built = existsSync(join(dist, 'index.html'));
const scriptDir = join(dist, '_expo/static/js/web');
const read = (path: string) => readFileSync(join(dist, path));

const describeBuilt = built ? describe : describe.skip;
if (!built) {
  console.warn('dist/index.html does not exist: the web export tests are skipped. Run `npm run build:web` first.');
}

describeBuilt('index.html', () => {
  const html = built ? read('index.html').toString('utf8') : '';
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const elements = Array.from(doc.querySelectorAll('*'));
  const position = (selector: string) => {
    const found = doc.querySelectorAll(selector);
    expect(found).toHaveLength(1);
    return elements.indexOf(found[0]);
  };

  it('starts with the HTML document type and declares English', () => {
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(doc.documentElement.getAttribute('lang')).toBe('en');
  });

  it('has its head and body parts in document order', () => {
    const order = [
      'meta[charset="utf-8"]',
      'meta[name="viewport"][content="width=device-width, initial-scale=1, shrink-to-fit=no"]',
      'head > title',
      'head > style',
      'link[rel="icon"][href="/favicon.ico"]',
      'body > noscript',
      'body > div#root',
    ].map(position);
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(doc.title).toBe('Quorvex');
    expect(doc.getElementById('root')!.childNodes).toHaveLength(0);
    expect(doc.querySelector('noscript')!.textContent!.trim()).not.toBe('');
  });

  it('has one style element with the three layout rules', () => {
    expect(doc.querySelectorAll('style')).toHaveLength(1);
    const rules = Array.from(doc.querySelector('style')!.textContent!.matchAll(/([^{}]+)\{([^{}]*)\}/g)).map(
      ([, selector, body]) => [
        selector.trim().replace(/\s+/g, ' '),
        body
          .split(';')
          .map((d) => d.trim().replace(/\s*:\s*/, ': '))
          .filter(Boolean),
      ],
    );
    expect(rules).toEqual([
      ['html, body', ['height: 100%']],
      ['body', ['overflow: hidden']],
      ['#root', ['display: flex', 'height: 100%', 'flex: 1']],
    ]);
  });

  it('loads exactly three deferred scripts after the root: module runtime, shared bundle, entry', () => {
    const scripts = Array.from(doc.querySelectorAll('script'));
    expect(scripts).toHaveLength(3);
    for (const s of scripts) {
      expect(s.hasAttribute('defer')).toBe(true);
      expect(s.textContent).toBe('');
      expect(elements.indexOf(s)).toBeGreaterThan(position('div#root'));
    }
    const names = scripts.map((s) => s.getAttribute('src'));
    expect(names).toEqual([
      expect.stringMatching(/^\/_expo\/static\/js\/web\/__expo-metro-runtime-[0-9a-f]{32}\.js$/),
      expect.stringMatching(/^\/_expo\/static\/js\/web\/__common-[0-9a-f]{32}\.js$/),
      expect.stringMatching(/^\/_expo\/static\/js\/web\/entry-[0-9a-f]{32}\.js$/),
    ]);
    for (const src of names) expect(existsSync(join(dist, src!))).toBe(true);
  });

  it('has no inline script and no inline event handler', () => {
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/i);
    expect(elements.flatMap((e) => e.getAttributeNames()).filter((n) => n.startsWith('on'))).toEqual([]);
  });
});

describeBuilt('script folder', () => {
  it('holds the three bundles and one chunk per route module', () => {
    const names = readdirSync(scriptDir).sort();
    for (const n of names) expect(n).toMatch(/^.+-[0-9a-f]{32}\.js$/);
    expect(names.map((n) => n.replace(/-[0-9a-f]{32}\.js$/, '')).sort()).toEqual(
      [
        '__expo-metro-runtime',
        '__common',
        'entry',
        '_layout',
        'index',
        'settings',
        'archive',
        'setup',
        'approve',
        'new-session',
        'sign-in',
        '+not-found',
        '[id]',
        '[id]',
        '[id]',
      ].sort(),
    );
  });
});

describeBuilt('developer screens', () => {
  it("leaves out the router's sitemap screen and its picture", () => {
    for (const name of readdirSync(scriptDir)) {
      const code = read(join('_expo/static/js/web', name)).toString('utf8');
      expect([name, code.includes('expo-router-sitemap'), code.includes('sitemap-system-info')]).toEqual([
        name,
        false,
        false,
      ]);
    }
    expect(
      readdirSync(join(dist, 'assets/node_modules/expo-router/assets')).filter((n) => n.includes('sitemap')),
    ).toEqual([]);
  });
});

/** The directory of a Windows icon file, plus each image's own size and bit depth from its DIB or PNG header. */
function readIco(bytes: Buffer) {
  expect(bytes.readUInt16LE(0)).toBe(0); // reserved
  expect(bytes.readUInt16LE(2)).toBe(1); // type: icon
  const count = bytes.readUInt16LE(4);
  return Array.from({ length: count }, (_, i) => {
    const e = 6 + 16 * i;
    const size = bytes.readUInt32LE(e + 8);
    const offset = bytes.readUInt32LE(e + 12);
    expect(offset + size).toBeLessThanOrEqual(bytes.length);
    const image = bytes.subarray(offset, offset + size);
    const png = image.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    return {
      width: bytes[e] || 256,
      height: bytes[e + 1] || 256,
      bitCount: bytes.readUInt16LE(e + 6),
      image: png
        ? // IHDR: width, height, bit depth 8 with colour type 6 (RGBA) is 32 bits per pixel
          { width: image.readUInt32BE(16), height: image.readUInt32BE(20), bits: image[25] === 6 ? image[24] * 4 : 0 }
        : // BITMAPINFOHEADER: the height counts the colour rows and the mask rows
          { width: image.readInt32LE(4), height: image.readInt32LE(8) / 2, bits: image.readUInt16LE(14) },
    };
  });
}

describeBuilt('favicon.ico and metadata.json', () => {
  it('favicon.ico is an icon with 16 by 16 and 32 by 32 images of 32 bits per pixel', () => {
    const images = readIco(read('favicon.ico'));
    expect(images.map((i) => [i.width, i.height, i.bitCount])).toEqual([
      [16, 16, 32],
      [32, 32, 32],
    ]);
    for (const i of images) expect(i.image).toEqual({ width: i.width, height: i.height, bits: 32 });
  });

  it('metadata.json is the bundler record with format version 0 and no file metadata', () => {
    expect(JSON.parse(read('metadata.json').toString('utf8'))).toEqual({
      version: 0,
      bundler: 'metro',
      fileMetadata: {},
    });
  });
});
