// Runs the browser cases in Chromium and Firefox against the helper's builds and prints a table of
// results per build and browser. Usage:
//   node run.js [--build native|windows]... [--browser chromium|firefox]... [--only TEXT]
// Exit status 1 when a case failed or a browser or helper could not start.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cases } from './cases.js';
import { freePort, startHelper } from './helper-process.js';
import { launch } from './launch.js';
import { startSite } from './server.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

function parseArgs(argv) {
  const out = { builds: [], browsers: [], only: null };
  for (let i = 0; i < argv.length; i++) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (flag === '--build') out.builds.push(value), i++;
    else if (flag === '--browser') out.browsers.push(value), i++;
    else if (flag === '--only') (out.only = value), i++;
    else throw new Error(`unknown argument ${flag}`);
  }
  if (out.builds.length === 0) out.builds.push('native');
  if (out.browsers.length === 0) out.browsers.push('chromium', 'firefox');
  return out;
}

// In Chromium, every request and answer of the page as the network layer saw them, pre-flights
// included (CDP reports those as requests of their own). Firefox gives null: its WebDriver BiDi
// events do not report pre-flights.
async function watchNetwork(browserName, page) {
  if (browserName !== 'chromium') return null;
  const cdp = await page.createCDPSession();
  const byId = new Map();
  const seen = [];
  const entry = (id) => {
    if (!byId.has(id)) {
      const e = { id, headers: {}, requestHeaders: {} };
      byId.set(id, e);
      seen.push(e);
    }
    return byId.get(id);
  };
  cdp.on('Network.requestWillBeSent', (e) => Object.assign(entry(e.requestId), { method: e.request.method, url: e.request.url, type: e.type }));
  cdp.on('Network.requestWillBeSentExtraInfo', (e) => Object.assign(entry(e.requestId).requestHeaders, e.headers));
  cdp.on('Network.responseReceived', (e) => {
    const r = entry(e.requestId);
    r.status = e.response.status;
    r.url ??= e.response.url;
    Object.assign(r.headers, e.response.headers);
  });
  cdp.on('Network.responseReceivedExtraInfo', (e) => {
    const r = entry(e.requestId);
    r.status ??= e.statusCode;
    Object.assign(r.headers, e.headers);
  });
  await cdp.send('Network.enable');
  return seen;
}

function table(title, rows) {
  const width = Math.max(...rows.map((r) => r.name.length), 10);
  console.log(`\n${title}`);
  for (const r of rows) console.log(`  ${r.result.padEnd(4)}  ${r.name.padEnd(width)}  ${r.note ?? ''}`);
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const sitePort = Number(process.env.MH_SITE_PORT) || (await freePort());
  const site = await startSite(sitePort);
  const foreignSite = await startSite(await freePort());
  const origin = `http://localhost:${site.port}`;
  const foreign = `http://localhost:${foreignSite.port}`;
  const shots = path.join(root, 'build/browser');
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  const figures = [];
  try {
    for (const build of args.builds) {
      let helper;
      try {
        helper = await startHelper(root, build, await freePort(), origin);
      } catch (err) {
        console.log(`\n${build}: the helper did not start: ${err.message}`);
        failed++;
        continue;
      }
      try {
        const hello = await (await fetch(`${helper.base}/v1/hello`)).json();
        const list = await (await fetch(`${helper.base}/v1/fonts`)).json();
        for (const browserName of args.browsers) {
          const rows = [];
          const ctx = {
            build,
            browserName,
            helper,
            hello,
            list,
            site: origin,
            sitePort: site.port,
            foreign,
            shots,
            notes: [],
            figures: [],
            launch: (args, prefs) => launch(browserName, args, prefs),
            watchNetwork: (page) => watchNetwork(browserName, page),
            startOwnHelper: async () => startHelper(root, build, await freePort(), origin),
          };
          try {
            ctx.browser = await launch(browserName);
          } catch (err) {
            console.log(`\n${build} / ${browserName}: the browser did not start: ${err.message}`);
            failed++;
            continue;
          }
          const version = await ctx.browser.version();
          for (const c of cases) {
            if (args.only && !c.name.includes(args.only)) continue;
            if (c.only && c.only !== browserName) continue;
            const started = Date.now();
            try {
              const note = await c.run(ctx);
              if (note?.skip) {
                rows.push({ name: c.name, result: 'n/a', note: note.skip });
                skipped++;
              } else {
                rows.push({ name: c.name, result: 'pass', note: `${note ?? ''} (${Date.now() - started} ms)` });
                passed++;
              }
            } catch (err) {
              rows.push({ name: c.name, result: 'FAIL', note: String(err.message ?? err).split('\n').slice(0, 6).join(' | ') });
              failed++;
            }
          }
          await ctx.browser.close();
          table(`${build} build, ${version}: ${rows.filter((r) => r.result === 'pass').length} of ${rows.length} cases passed`, rows);
          for (const note of [...ctx.notes, ...ctx.figures]) console.log(`  ${note}`);
          figures.push(...ctx.figures.map((f) => `${build} / ${browserName}: ${f}`));
        }
      } finally {
        await helper.stop();
      }
    }
  } finally {
    site.close();
    foreignSite.close();
  }
  if (figures.length) console.log(`\n${figures.join('\n')}`);
  console.log(`\nscreenshots in ${path.relative(process.cwd(), shots) || '.'}`);
  console.log(`browser: ${passed} passed, ${failed} failed, ${skipped} skipped`);
  process.exitCode = failed === 0 ? 0 : 1;
}

await main();
