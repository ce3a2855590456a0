// The browser's own font access as the yardstick for the helper's: in headless Chromium with the
// local-fonts permission granted, one page of the test site times queryLocalFonts() (the first
// call of a fresh browser, and later calls) against fetch + json() of the helper's /v1/fonts, and
// FontData.blob() of one large face against fetch of the same face's /v1/file. The two sides run
// in interleaved rounds (the order swapped every round) and the ratios are printed as
// min / median / max with both face counts. A benchmark, not a test: it fails only when it cannot
// measure (a browser or helper that does not start, a face it cannot find, bytes that differ),
// never on a time. Usage:
//   node yardstick.js [--build native|windows]... [--launches N] [--rounds N]
// or scripts/browser-yardstick.sh [native] [windows] (MH_YARDSTICK_LAUNCHES, MH_YARDSTICK_ROUNDS).
// The page's first list is its first fetch; the helper has made its first scan at start, as the
// login item has by the time a person opens the site.
import assert from 'node:assert/strict';
import { freePort, startHelper } from './helper-process.js';
import { launch } from './launch.js';
import { startSite } from './server.js';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function parseArgs(argv) {
  const out = {
    builds: [],
    launches: Number(process.env.MH_YARDSTICK_LAUNCHES) || 5,
    rounds: Number(process.env.MH_YARDSTICK_ROUNDS) || 20,
  };
  for (let i = 0; i < argv.length; i++) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (flag === '--build') out.builds.push(value), i++;
    else if (flag === '--launches') (out.launches = Number(value)), i++;
    else if (flag === '--rounds') (out.rounds = Number(value)), i++;
    else throw new Error(`unknown argument ${flag}`);
  }
  if (out.builds.length === 0) out.builds.push('native');
  assert.ok(out.launches >= 1 && out.rounds >= 1, '--launches and --rounds take a count of 1 or more');
  return out;
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x >= 1 ? x.toFixed(2) : x.toPrecision(2));
const spread = (xs) => `${fmt(Math.min(...xs))} / ${fmt(median(xs))} / ${fmt(Math.max(...xs))}`;

// The helper's faces with the byte size of the file each is served from (HEAD of /v1/file), the
// largest first.
async function facesBySize(helper) {
  const list = await (await fetch(`${helper.base}/v1/fonts`)).json();
  const faces = list.families.flatMap((f) => f.faces);
  for (const face of faces) {
    const res = await fetch(`${helper.base}/v1/file/${face.id}`, { method: 'HEAD' });
    face.bytes = Number(res.headers.get('content-length') ?? 0);
  }
  return faces.sort((a, b) => b.bytes - a.bytes);
}

// In the page: each side once, timed with performance.now(), in the order given. Every answer is
// consumed whole, so both sides pay for the bytes they hand over.
async function roundInPage(page, order, helperBase, faceId, postscriptName) {
  return page.evaluate(
    async (order, helperBase, faceId, postscriptName) => {
      const sides = {
        query: async () => (await window.queryLocalFonts()).length,
        list: async () => {
          const body = await (await fetch(`${helperBase}/v1/fonts`)).json();
          return body.families.reduce((n, f) => n + f.faces.length, 0);
        },
        blob: async () => {
          // The FontData is found once, outside the timing: only the bytes are measured.
          window.yardstickFace ??= (await window.queryLocalFonts({ postscriptNames: [postscriptName] }))[0];
          return (await (await window.yardstickFace.blob()).arrayBuffer()).byteLength;
        },
        // The floor of any answer from the page: one small request, CORS and all.
        hello: async () => ((await (await fetch(`${helperBase}/v1/hello`)).json()) ? 1 : 0),
        file: async () => (await (await fetch(`${helperBase}/v1/file/${faceId}`)).arrayBuffer()).byteLength,
      };
      const out = {};
      for (const name of order) {
        const t0 = performance.now();
        const n = await sides[name]();
        out[name] = { ms: performance.now() - t0, n };
      }
      return out;
    },
    order,
    helperBase,
    faceId,
    postscriptName,
  );
}

// Opens the test site's page in a fresh Chromium with the permission granted; resolves to
// { browser, page }.
async function openPage(origin) {
  const browser = await launch('chromium');
  try {
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.grantPermissions', { origin, permissions: ['localFonts'] });
    const page = await browser.newPage();
    await page.goto(`${origin}/`);
    return { browser, page };
  } catch (err) {
    await browser.close();
    throw err;
  }
}

async function measure(build, args, origin) {
  const helper = await startHelper(root, build, await freePort(), origin);
  try {
    const faces = await facesBySize(helper);
    const first = { query: [], list: [] };
    const later = { query: [], list: [], hello: [], ratio: [] };
    const bytes = { blob: [], file: [], ratio: [] };
    let counts = null;
    let large = null;
    for (let l = 0; l < args.launches; l++) {
      const { browser, page } = await openPage(origin);
      try {
        // The first call of each side in this browser: alternate which goes first per launch.
        const r0 = await roundInPage(page, l % 2 ? ['list', 'query'] : ['query', 'list'], helper.base, '', '');
        first.query.push(r0.query.ms);
        first.list.push(r0.list.ms);
        counts ??= { chromium: r0.query.n, helper: r0.list.n };
        if (!large) {
          // The largest face of the helper's that Chromium also lists, matched by PostScript name.
          const names = new Set(await page.evaluate(async () => (await window.queryLocalFonts()).map((f) => f.postscriptName)));
          large = faces.find((f) => f.postscriptName && names.has(f.postscriptName));
          assert.ok(large, 'no face of the helper is among the browser\'s');
        }
        // One untimed round finds the face and warms both routes to its bytes.
        await roundInPage(page, ['blob', 'file'], helper.base, large.id, large.postscriptName);
        for (let r = 0; r < args.rounds; r++) {
          const order = r % 2 ? ['hello', 'list', 'query', 'file', 'blob'] : ['query', 'list', 'hello', 'blob', 'file'];
          const got = await roundInPage(page, order, helper.base, large.id, large.postscriptName);
          assert.equal(got.blob.n, got.file.n, `${large.postscriptName}: blob() and /v1/file gave different sizes`);
          later.query.push(got.query.ms);
          later.list.push(got.list.ms);
          later.hello.push(got.hello.ms);
          later.ratio.push(got.list.ms / got.query.ms);
          bytes.blob.push(got.blob.ms);
          bytes.file.push(got.file.ms);
          bytes.ratio.push(got.file.ms / got.blob.ms);
        }
      } finally {
        await browser.close();
      }
    }
    const version = await (async () => {
      const b = await launch('chromium');
      try {
        return await b.version();
      } finally {
        await b.close();
      }
    })();
    console.log(`\n${build} build, ${version}: ${args.launches} launches x ${args.rounds} rounds (min / median / max)`);
    console.log(`  faces: Chromium lists ${counts.chromium}, the helper lists ${counts.helper}`);
    console.log(`  first call, ms:   queryLocalFonts ${spread(first.query)}   fetch+json /v1/fonts ${spread(first.list)}`);
    console.log(`  first call ratio (helper / browser): ${spread(first.list.map((x, i) => x / first.query[i]))}`);
    console.log(`  later calls, ms:  queryLocalFonts ${spread(later.query)}   fetch+json /v1/fonts ${spread(later.list)}`);
    console.log(`  later ratio (helper / browser): ${spread(later.ratio)}`);
    console.log(`  one small request (fetch+json /v1/hello), ms: ${spread(later.hello)}`);
    console.log(`  one face, ${large.postscriptName} (${(large.bytes / 1e6).toFixed(1)} MB):`);
    console.log(`    ms: blob() ${spread(bytes.blob)}   fetch /v1/file ${spread(bytes.file)}`);
    console.log(`    ratio (helper / browser): ${spread(bytes.ratio)}`);
  } finally {
    await helper.stop();
  }
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  // localhost is a secure context, which queryLocalFonts() needs.
  const site = await startSite(await freePort());
  const origin = `http://localhost:${site.port}`;
  try {
    for (const build of args.builds) await measure(build, args, origin);
  } finally {
    site.close();
  }
}

await main();
