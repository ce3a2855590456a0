// The browser cases: what the site's Fonts page relies on, proved in a real browser against a
// running helper. Each case is { name, only?, run(ctx) } and throws on a fault; run() may give a
// short note for the results table, or { skip: why } when the browser gives the case nothing to
// prove (shown as n/a, never counted as passed). ctx is made by run.js (see there).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The bridge's words, as the helper's page shows them.
const words = {
  en: {
    title: 'Morvanta helper',
    busy: 'Handing the fonts installed on this computer to Morvanta. This window closes by itself.',
    wrong: 'This window is opened by the Fonts page of Morvanta. It does nothing on its own: you can close it.',
  },
  es: {
    title: 'Asistente de Morvanta',
    busy: 'Pasando a Morvanta las fuentes instaladas en este ordenador. Esta ventana se cierra sola.',
    wrong: 'Esta ventana la abre la página Fuentes de Morvanta. Sola no hace nada: puedes cerrarla.',
  },
  zh: {
    title: 'Morvanta 助手',
    busy: '正在把这台电脑上安装的字体交给 Morvanta，这个窗口会自己关闭。',
    wrong: '这个窗口由 Morvanta 的字体页打开，单独打开时什么也不做，可以直接关掉。',
  },
};

// A header's value from a table of headers whose names may come in any letter case.
const headerOf = (headers, name) => {
  const key = Object.keys(headers).find((k) => k.toLowerCase() === name.toLowerCase());
  return key === undefined ? null : headers[key];
};

// Opens a page of origin (the test site's page) that knows the helper's address.
export async function openSite(ctx, origin = ctx.site, browser = ctx.browser) {
  const page = await browser.newPage();
  await page.goto(`${origin}/?helper=${encodeURIComponent(ctx.helper.base)}`);
  await page.waitForFunction(() => window.morvanta !== undefined);
  return page;
}

// Runs a direct GET from the page and gives { status, type, text, error }.
function direct(page, base, path, extra = {}) {
  return page.evaluate(
    async (base, path, extra) => {
      const answer = await window.morvanta.directClient(base).get(path, extra);
      return { status: answer.status, type: answer.type, text: new TextDecoder().decode(answer.body), error: answer.error };
    },
    base,
    path,
    extra,
  );
}

// Opens the bridge from the page (lang, origin as given) and keeps its client as window.bridge;
// resolves to the popup's Page and the version from "ready".
async function openBridge(page, base, options = {}) {
  const popup = new Promise((resolve) => page.once('popup', resolve));
  const version = await page.evaluate(async (base, options) => {
    window.bridge = await window.morvanta.openBridge(base, options);
    return window.bridge.version;
  }, base, options);
  return { version, popup: await popup };
}

// Sends paths through window.bridge and gives each reply as { status, type, length, text, transferred }.
function viaBridge(page, paths) {
  return page.evaluate(
    (paths) =>
      Promise.all(
        paths.map(async (path) => {
          const reply = await window.bridge.get(path);
          const bytes = new Uint8Array(reply.body);
          return {
            status: reply.status,
            type: reply.type,
            length: bytes.length,
            text: reply.type.startsWith('application/json') ? new TextDecoder().decode(bytes) : '',
            transferred: reply.transferred,
            sum: bytes.reduce((a, b) => (a * 31 + b) >>> 0, 0),
          };
        }),
      ),
    paths,
  );
}

const checksum = (bytes) => bytes.reduce((a, b) => (a * 31 + b) >>> 0, 0);

// The faces to prove one by one: every face of a few families chosen for what they are.
export function sampleFaces(list) {
  const faces = list.families.flatMap((family) => family.faces.map((face) => ({ ...face, familyName: family.name })));
  const familyWhere = (test) => list.families.find((family) => family.faces.some(test));
  const picks = [
    ['collection member and CJK', familyWhere((f) => f.format === 'ttc' && f.index > 0 && /CJK|WenQuanYi|AR PL/i.test(f.family))],
    ['collection member', familyWhere((f) => f.format === 'ttc' && f.index > 0)],
    ['CJK', familyWhere((f) => /CJK|WenQuanYi|AR PL|YaHei|SimSun/i.test(f.family))],
    ['variable', familyWhere((f) => f.variable)],
    ['CFF outlines', familyWhere((f) => f.format === 'otf' && !/CJK/.test(f.family))],
    ['TrueType', familyWhere((f) => f.format === 'ttf' && !f.variable)],
  ];
  const chosen = new Map();
  for (const [why, family] of picks) if (family && !chosen.has(family.name)) chosen.set(family.name, why);
  const sample = faces.filter((face) => chosen.has(face.familyName));
  return { sample, all: faces, why: [...chosen].map(([name, why]) => `${name} (${why})`) };
}

// Loads each id's file in the page (directly, or through window.bridge) and gives, per id, whether
// FontFace took it and how the drawn width compares with the fallback's.
function loadAndMeasure(page, base, ids, text, useBridge = false) {
  return page.evaluate(
    async (base, ids, text, useBridge) => {
      const client = useBridge ? window.bridge : window.morvanta.directClient(base);
      const out = [];
      for (const id of ids) {
        const answer = await client.get(`/v1/file/${id}`);
        if (answer.status !== 200) {
          out.push({ id, status: answer.status });
          continue;
        }
        const loaded = await window.morvanta.loadFace(answer.body, 'file');
        out.push({ id, status: 200, length: answer.body.byteLength, ...loaded, ...(loaded.family ? window.morvanta.measure(loaded.family, text) : {}) });
      }
      return out;
    },
    base,
    ids,
    text,
    useBridge,
  );
}

// Fetches each id's record in the page (directly, or through window.bridge) and reads it there as
// the site does: gives, per id, its status, length, byte checksum, tables and problems.
function readRecords(page, base, ids, useBridge = false) {
  return page.evaluate(
    async (base, ids, useBridge) => {
      const client = useBridge ? window.bridge : window.morvanta.directClient(base);
      return Promise.all(
        ids.map(async (id) => {
          const answer = await client.get(`/v1/record/${id}`);
          if (answer.status !== 200) return { id, status: answer.status };
          const bytes = new Uint8Array(answer.body);
          const read = window.morvanta.readRecord(answer.body);
          return { id, status: 200, length: bytes.length, sum: bytes.reduce((a, b) => (a * 31 + b) >>> 0, 0), tags: read.tables.map((t) => t.tag), problems: read.problems };
        }),
      );
    },
    base,
    ids,
    useBridge,
  );
}

const sampleText = 'Handgloves 0123 永字八法';

// Firefox's FontFace takes no TrueType collection ("Invalid source buffer"), so the file of a
// collection member cannot be drawn there as it is; that is asserted, so a change shows up.
const refusesCollections = (ctx, face) => ctx.browserName === 'firefox' && face.format === 'ttc';

export const cases = [
  {
    name: 'hello and the list from the allowed page',
    async run(ctx) {
      const page = await openSite(ctx);
      const hello = await direct(page, ctx.helper.base, '/v1/hello');
      assert.equal(hello.status, 200, JSON.stringify(hello));
      const about = JSON.parse(hello.text);
      assert.deepEqual(Object.keys(about), ['app', 'background', 'kind', 'os', 'version']);
      assert.equal(about.app, 'morvanta-helper');
      assert.equal(about.kind, 'app');
      assert.equal(about.background, true);
      assert.equal(about.os, ctx.build === 'windows' ? 'windows' : 'linux');
      const list = await direct(page, ctx.helper.base, '/v1/fonts');
      assert.equal(list.status, 200);
      assert.equal(list.type, 'application/json; charset=utf-8');
      const body = JSON.parse(list.text);
      assert.deepEqual(Object.keys(body), ['app', 'version', 'os', 'read_from', 'families', 'skipped', 'hidden']);
      assert.equal(body.version, about.version);
      assert.equal(body.families.length, ctx.list.families.length);
      await page.close();
      return `${body.families.length} families`;
    },
  },
  {
    name: 'a pre-flighted request is allowed, a custom header is not',
    async run(ctx) {
      const page = await openSite(ctx);
      const seen = await ctx.watchNetwork(page);
      // A JSON content type on a GET is not a simple request: the browser asks first.
      const json = await direct(page, ctx.helper.base, '/v1/hello', { headers: { 'Content-Type': 'application/json' } });
      assert.equal(json.status, 200, JSON.stringify(json));
      const custom = await direct(page, ctx.helper.base, '/v1/hello', { headers: { 'X-Morvanta-Test': '1' } });
      assert.equal(custom.status, 0, 'a header the helper does not allow must fail the pre-flight');
      let note = 'fetch outcome only';
      if (seen) {
        const preflight = seen.find((r) => r.method === 'OPTIONS' && r.url.endsWith('/v1/hello') && r.status);
        assert.ok(preflight, `the browser reported no pre-flight: ${JSON.stringify(seen)}`);
        assert.equal(preflight.status, 204);
        const h = preflight.headers;
        assert.equal(headerOf(h, 'access-control-allow-origin'), ctx.site);
        assert.equal(headerOf(h, 'access-control-allow-methods'), 'GET, HEAD');
        assert.equal(headerOf(h, 'access-control-allow-headers'), 'content-type');
        assert.equal(headerOf(h, 'access-control-max-age'), '600');
        assert.equal(headerOf(h, 'access-control-allow-private-network'), 'true');
        assert.equal(headerOf(h, 'vary'), 'Origin');
        assert.equal(headerOf(h, 'content-length'), null);
        note = 'pre-flight seen in the browser: 204 with the documented headers';
      }
      // The same pre-flight as the browser sends it, read on the wire.
      const res = await fetch(`${ctx.helper.base}/v1/hello`, {
        method: 'OPTIONS',
        headers: { Origin: ctx.site, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'content-type' },
      });
      assert.equal(res.status, 204);
      assert.equal(res.headers.get('access-control-allow-headers'), 'content-type');
      assert.equal(res.headers.get('access-control-allow-private-network'), 'true');
      await page.close();
      return note;
    },
  },
  {
    name: 'the private-network pre-flight is answered',
    only: 'chromium',
    async run(ctx) {
      // The site as a public page: Chromium then guards every request to the loopback address.
      const browser = await ctx.launch(['--ip-address-space-overrides=' + `127.0.0.1:${ctx.sitePort}=public`, '--enable-features=PrivateNetworkAccessSendPreflights,PrivateNetworkAccessRespectPreflightResults']);
      try {
        const page = await openSite(ctx, ctx.site, browser);
        const seen = await ctx.watchNetwork(page);
        const answer = await direct(page, ctx.helper.base, '/v1/hello', { headers: { 'Content-Type': 'application/json' } });
        await sleep(300);
        const asked = seen.filter((r) => r.method === 'OPTIONS' && headerOf(r.requestHeaders ?? {}, 'access-control-request-private-network'));
        if (asked.length === 0) return { skip: `this Chromium sends no private-network pre-flight; a public page's fetch ends with status ${answer.status}${answer.error ? ' (' + answer.error + ')' : ''}` };
        for (const r of asked) assert.equal(headerOf(r.headers, 'access-control-allow-private-network'), 'true');
        return `${asked.length} private-network pre-flight(s) answered "true"`;
      } finally {
        await browser.close();
      }
    },
  },
  {
    name: 'fonts: the file of each sample face loads and draws, directly and through the bridge',
    async run(ctx) {
      const { sample, why } = sampleFaces(ctx.list);
      assert.ok(sample.length > 0, 'no sample faces');
      const page = await openSite(ctx);
      await openBridge(page, ctx.helper.base);
      const failures = [];
      const refusedCollections = new Set();
      for (const way of ['direct', 'bridge']) {
        const results = await loadAndMeasure(page, ctx.helper.base, sample.map((f) => f.id), sampleText, way === 'bridge');
        for (const [i, r] of results.entries()) {
          const face = sample[i];
          const what = `${way} file of ${face.fullName}`;
          if (r.status !== 200) failures.push(`${what}: status ${r.status}`);
          else if (!r.family && refusesCollections(ctx, face)) refusedCollections.add(face.fullName);
          else if (!r.family) failures.push(`${what}: refused (${r.error})`);
          else if (refusesCollections(ctx, face)) failures.push(`${what}: Firefox now takes collections; drop the exception`);
          else if (Math.abs(r.drawn - r.plain) < 0.5) failures.push(`${what}: drawn width ${r.drawn} equals the fallback's`);
        }
      }
      await page.evaluate(() => window.bridge.close());
      await page.close();
      ctx.notes.push(`sample families: ${why.join(', ')}`);
      assert.deepEqual(failures, [], `${failures.length} of ${sample.length * 2} loads failed`);
      const drawn = sample.length - refusedCollections.size;
      const refused = refusedCollections.size ? `; Firefox refused the collection file of ${[...refusedCollections].join(', ')}` : '';
      return `${drawn} of ${sample.length} faces drawn both ways${refused}`;
    },
  },
  {
    name: 'fonts: the record of each sample face arrives whole and sound, directly and through the bridge',
    async run(ctx) {
      const { sample } = sampleFaces(ctx.list);
      const page = await openSite(ctx);
      await openBridge(page, ctx.helper.base);
      const ids = sample.map((f) => f.id);
      const direct = await readRecords(page, ctx.helper.base, ids);
      const bridged = await readRecords(page, ctx.helper.base, ids, true);
      // The reader finds a fault when there is one: a byte changed inside the last table, a table
      // record's tag changed, and the file cut short, each in a copy of the first record.
      const spoilt = await page.evaluate(async (base, id) => {
        const answer = await window.morvanta.directClient(base).get(`/v1/record/${id}`);
        const spoil = (change) => {
          const copy = new Uint8Array(answer.body.slice(0));
          return window.morvanta.readRecord(change(copy).buffer).problems.length;
        };
        return [
          spoil((b) => ((b[b.length - 40] ^= 1), b)),
          spoil((b) => ((b[12] = 0x5a), b)),
          spoil((b) => b.slice(0, b.length - 4)),
        ];
      }, ctx.helper.base, ids[0]);
      assert.ok(spoilt.every((n) => n > 0), `a spoilt record read as sound: ${spoilt}`);
      await page.evaluate(() => window.bridge.close());
      await page.close();
      const wrong = [];
      for (const [i, face] of sample.entries()) {
        const bytes = new Uint8Array(await (await fetch(`${ctx.helper.base}/v1/record/${face.id}`)).arrayBuffer());
        for (const [way, r] of [['direct', direct[i]], ['bridge', bridged[i]]]) {
          const what = `${way} record of ${face.fullName}`;
          if (r.status !== 200) wrong.push(`${what}: status ${r.status}`);
          else if (r.length !== bytes.length || r.sum !== checksum(bytes)) wrong.push(`${what}: ${r.length} bytes, not the helper's ${bytes.length}`);
          else if (r.problems.length) wrong.push(`${what}: ${r.problems.join('; ')}`);
        }
      }
      // A variable face's record carries its axes.
      for (const [i, face] of sample.entries()) if (face.variable && !direct[i].tags?.includes('fvar')) wrong.push(`${face.fullName} is variable, its record has no fvar`);
      assert.deepEqual(wrong, []);
      return `${sample.length} records, each ${[...new Set(direct.map((r) => r.tags.length))].join(' or ')} tables`;
    },
  },
  {
    name: 'fonts: records of all installed faces, read in the page and offered to FontFace',
    async run(ctx) {
      const { all } = sampleFaces(ctx.list);
      const page = await openSite(ctx);
      const results = await page.evaluate(async (base, ids) => {
        const client = window.morvanta.directClient(base);
        const out = [];
        for (const id of ids) {
          const answer = await client.get(`/v1/record/${id}`);
          if (answer.status !== 200) {
            out.push({ id, status: answer.status });
            continue;
          }
          const { problems } = window.morvanta.readRecord(answer.body);
          const loaded = await window.morvanta.loadFace(answer.body, 'record');
          out.push({ id, status: 200, problems, accepted: Boolean(loaded.family), error: loaded.error });
        }
        return out;
      }, ctx.helper.base, all.map((f) => f.id));
      await page.close();
      // A listed face either has a sound record or none (404: a face without the tables one needs).
      const unsound = results.filter((r) => (r.status === 200 && r.problems.length) || (r.status !== 200 && r.status !== 404));
      const none = results.filter((r) => r.status === 404).length;
      const accepted = results.filter((r) => r.accepted).length;
      // Records hold no glyphs, so a browser's font sanitiser is expected to refuse them; the number
      // is reported as each browser's verdict, not asserted.
      const refusal = results.find((r) => r.status === 200 && !r.accepted)?.error;
      ctx.figures.push(`records accepted by FontFace: ${accepted} of ${all.length} faces (${none} without a record)${refusal ? `; refusal: ${refusal}` : ''}`);
      assert.deepEqual(unsound.slice(0, 5), [], `${unsound.length} of ${all.length} records unsound`);
      return `${all.length - none} sound records, ${accepted} accepted by FontFace`;
    },
  },
  {
    name: 'a foreign page gets no font data and its pre-flight is refused',
    async run(ctx) {
      const page = await openSite(ctx, ctx.foreign);
      const seen = await ctx.watchNetwork(page);
      const face = ctx.list.families[0].faces[0];
      const paths = ['/v1/hello', '/v1/fonts', `/v1/record/${face.id}`, `/v1/file/${face.id}`, `/v1/features/${face.id}`];
      for (const p of paths) {
        const answer = await direct(page, ctx.helper.base, p);
        assert.equal(answer.status, 0, `${p} reached a foreign page: ${answer.status}`);
      }
      const preflighted = await direct(page, ctx.helper.base, '/v1/fonts', { headers: { 'Content-Type': 'application/json' } });
      assert.equal(preflighted.status, 0);
      let note = 'all refused';
      if (seen) {
        await sleep(200);
        const options = seen.filter((r) => r.method === 'OPTIONS' && r.status);
        assert.ok(options.length > 0, 'no pre-flight seen');
        for (const r of options) assert.equal(r.status, 403);
        for (const r of seen.filter((r) => r.method === 'GET' && r.status)) {
          assert.equal(r.status, 403, r.url);
          assert.equal(headerOf(r.headers, 'access-control-allow-origin'), null);
        }
        note = 'every answer 403, pre-flight 403';
      }
      const res = await fetch(`${ctx.helper.base}/v1/fonts`, { method: 'OPTIONS', headers: { Origin: ctx.foreign, 'Access-Control-Request-Method': 'GET' } });
      assert.equal(res.status, 403);
      await page.close();
      return note;
    },
  },
  {
    name: 'a rebound public name gets 421 on every route',
    async run(ctx) {
      // A public-looking name that resolves to the loopback address, as a rebinding attacker's
      // would: Chromium maps it by a resolver rule, Firefox by its list of local domains. Firefox's
      // JSON viewer is turned off so that the page's text is the answer's body as sent.
      const name = 'fonts.rebind-test.example';
      const browser = await ctx.launch([`--host-resolver-rules=MAP ${name} 127.0.0.1`], { 'network.dns.localDomains': name, 'devtools.jsonview.enabled': false });
      try {
        const page = await browser.newPage();
        const face = ctx.list.families[0].faces[0];
        const routes = ['/', '/bridge', '/v1/ping.gif', '/v1/hello', '/v1/fonts', '/v1/fonts?fresh', `/v1/record/${face.id}`, `/v1/file/${face.id}`, `/v1/features/${face.id}`];
        const wrong = [];
        for (const route of routes) {
          const res = await page.goto(`http://${name}:${ctx.helper.port}${route}`);
          const text = await page.evaluate(() => document.body?.innerText ?? '');
          if (res?.status() !== 421 || text.trim() !== '{"error":"wrong_host"}') wrong.push(`${route}: ${res?.status()} ${text.slice(0, 60)}`);
        }
        assert.deepEqual(wrong, []);
        return `${routes.length} routes`;
      } finally {
        await browser.close();
      }
    },
  },
  {
    name: 'a public site: direct fetch refused, the bridge hands over list, record and file',
    // Chromium only: Firefox's own local network access (its network.lna preferences) either waits
    // on its prompt or, with the prompt answered "no" beforehand, loses the page over automation.
    only: 'chromium',
    async run(ctx) {
      // The test site's address is made a public one by Chromium's address-space override.
      const browser = await ctx.launch([`--ip-address-space-overrides=127.0.0.1:${ctx.sitePort}=public`]);
      try {
        const page = await openSite(ctx, ctx.site, browser);
        const said = [];
        page.on('console', (m) => said.push(m.text()));
        const answer = await direct(page, ctx.helper.base, '/v1/fonts');
        assert.equal(answer.status, 0, `a public page read the helper directly (${answer.status})`);
        const { popup } = await openBridge(page, ctx.helper.base);
        const face = sampleFaces(ctx.list).sample[0];
        const [list, record, file] = await viaBridge(page, ['/v1/fonts', `/v1/record/${face.id}`, `/v1/file/${face.id}`]);
        assert.equal(list.status, 200);
        assert.equal(JSON.parse(list.text).families.length, ctx.list.families.length);
        for (const [kind, reply] of [['record', record], ['file', file]]) {
          assert.equal(reply.status, 200, kind);
          const bytes = new Uint8Array(await (await fetch(`${ctx.helper.base}/v1/${kind}/${face.id}`)).arrayBuffer());
          assert.equal(reply.sum, checksum(bytes), `${kind} bytes differ from the helper's`);
        }
        await page.evaluate(() => window.bridge.close());
        void popup;
        const why = said.find((t) => /address space|loopback|local network|private network/i.test(t));
        return `direct fetch: ${answer.error ?? answer.status}${why ? `; Chromium: "${why.slice(0, 160)}"` : ''}`;
      } finally {
        await browser.close();
      }
    },
  },
  {
    name: 'the bridge: ready, list, record and file',
    async run(ctx) {
      const page = await openSite(ctx);
      const { version, popup } = await openBridge(page, ctx.helper.base);
      assert.equal(version, ctx.hello.version);
      const face = sampleFaces(ctx.list).sample[0];
      const [list, record, file, features, missing] = await viaBridge(page, [
        '/v1/fonts',
        `/v1/record/${face.id}`,
        `/v1/file/${face.id}`,
        `/v1/features/${face.id}`,
        '/v1/record/0000000000000000',
      ]);
      assert.equal(list.status, 200);
      assert.equal(list.type, 'application/json; charset=utf-8');
      assert.equal(JSON.parse(list.text).families.length, ctx.list.families.length);
      for (const [kind, reply] of [['record', record], ['file', file]]) {
        assert.equal(reply.status, 200, kind);
        assert.equal(reply.type, 'application/octet-stream', kind);
        assert.equal(reply.transferred, true, `${kind} body is not an ArrayBuffer`);
        const bytes = new Uint8Array(await (await fetch(`${ctx.helper.base}/v1/${kind}/${face.id}`)).arrayBuffer());
        assert.equal(reply.length, bytes.length, kind);
        assert.equal(reply.sum, checksum(bytes), `${kind} bytes differ from the helper's`);
      }
      assert.equal(features.status, 200);
      assert.ok(Array.isArray(JSON.parse(features.text).features));
      // The service's own refusals are relayed as they are.
      assert.deepEqual([missing.status, missing.type, missing.text], [404, 'application/json; charset=utf-8', '{"error":"not_found"}']);
      assert.equal(await popup.evaluate(() => document.getElementById('m').textContent), words.en.busy);
      await page.evaluate(() => window.bridge.close());
      await page.close();
      return `version ${version}`;
    },
  },
  {
    name: 'the bridge refuses paths outside its list',
    async run(ctx) {
      const page = await openSite(ctx);
      await openBridge(page, ctx.helper.base);
      const id = ctx.list.families[0].faces[0].id;
      const refused = ['/v1/fonts?fresh', '/bridge', '/v1/ping.gif', `/v1/record/${id.toUpperCase()}`, `/v1/record/${id}/`, '/v1/fonts/../hello'];
      const replies = await viaBridge(page, refused);
      const wrong = replies
        .map((r, i) => [refused[i], r])
        .filter(([, r]) => r.status !== 400 || r.type !== 'application/json' || r.text !== '{"error":"bad_path"}');
      assert.deepEqual(wrong, []);
      // A path that is no text at all.
      const odd = await page.evaluate(() => window.bridge.get(42).then((r) => [r.status, new TextDecoder().decode(r.body)]));
      assert.deepEqual(odd, [400, '{"error":"bad_path"}']);
      await page.evaluate(() => window.bridge.close());
      await page.close();
      return `${refused.length + 1} paths`;
    },
  },
  {
    name: 'the bridge ignores messages from another window, origin or kind',
    async run(ctx) {
      const page = await openSite(ctx);
      const { popup } = await openBridge(page, ctx.helper.base);
      const fetched = [];
      popup.on('request', (r) => fetched.push(new URL(r.url()).pathname));
      const id = ctx.list.families[0].faces[0].id;
      const bridgeOrigin = new URL(ctx.helper.base).origin;
      const outcome = await page.evaluate(
        async (bridgeOrigin, id) => {
          const replies = [];
          window.addEventListener('message', (e) => e.data?.morvantaHelper === 'reply' && replies.push(e.data.id));
          // Another window of the site's own origin: a frame of this page.
          const frame = document.createElement('iframe');
          frame.src = `/frame.html#via=parent&to=${encodeURIComponent(bridgeOrigin)}&id=from-frame&path=/v1/features/${id}`;
          const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
          document.body.append(frame);
          await loaded;
          // The opener itself, but no "get".
          window.bridge.window.postMessage({ morvantaHelper: 'GET', id: 'wrong-kind', path: `/v1/features/${id}` }, bridgeOrigin);
          window.bridge.window.postMessage({ id: 'no-kind', path: `/v1/features/${id}` }, bridgeOrigin);
          // A proper request after all of these proves the bridge still listens.
          const control = await window.bridge.get('/v1/hello');
          await new Promise((r) => setTimeout(r, 1500));
          return { replies, frame: frame.contentDocument.title, control: control.status };
        },
        bridgeOrigin,
        id,
      );
      assert.equal(outcome.frame, 'reached', 'the frame could not reach the popup, so it proved nothing');
      assert.equal(outcome.control, 200);
      assert.deepEqual(outcome.replies.filter((r) => !r.startsWith('q')), []);
      // The popup's own requests are seen (the control), and none for the ignored messages.
      assert.ok(fetched.includes('/v1/hello'), `the popup's requests are not seen: ${fetched}`);
      assert.deepEqual(fetched.filter((p) => p.startsWith('/v1/features/')), []);
      // A page of another origin in the opener's window: the bridge's opener is now foreign.
      await page.goto(`${ctx.foreign}/frame.html#via=name&to=${encodeURIComponent(bridgeOrigin)}&id=from-foreign&path=/v1/file/${id}`);
      await sleep(1500);
      assert.equal(await page.title(), 'reached', 'the foreign page could not reach the popup, so it proved nothing');
      assert.deepEqual(fetched.filter((p) => p.startsWith('/v1/file/')), []);
      await page.close();
      return 'no replies, nothing fetched';
    },
  },
  {
    name: 'the bridge closes itself after its opener',
    async run(ctx) {
      const page = await openSite(ctx);
      const { popup } = await openBridge(page, ctx.helper.base);
      const closed = new Promise((resolve) => popup.once('close', () => resolve(Date.now())));
      const start = Date.now();
      await page.close();
      const when = await Promise.race([closed, sleep(4000).then(() => null)]);
      assert.ok(when !== null, 'the popup was still open 4 s after its opener closed');
      const ms = when - start;
      assert.ok(ms < 2500, `the popup closed after ${ms} ms`);
      return `${ms} ms`;
    },
  },
  {
    name: 'the bridge without an opener or for a foreign site shows the "wrong" line',
    async run(ctx) {
      const table = [
        { how: 'no opener', lang: 'es', want: words.es },
        { how: 'no opener', lang: 'zh', want: words.zh },
        { how: 'no opener', lang: 'fr', want: words.en },
        { how: 'no opener', lang: '', want: words.en },
        { how: 'foreign o', lang: 'es', want: words.es },
      ];
      const wrong = [];
      for (const row of table) {
        let shown;
        if (row.how === 'no opener') {
          const page = await ctx.browser.newPage();
          await page.goto(`${ctx.helper.base}/bridge#o=${encodeURIComponent(ctx.site)}${row.lang ? '&l=' + row.lang : ''}`);
          shown = await page.evaluate(() => [document.title, document.getElementById('t').textContent, document.getElementById('m').textContent]);
          await page.close();
        } else {
          const page = await openSite(ctx);
          const popupSeen = new Promise((resolve) => page.once('popup', resolve));
          const ready = await page.evaluate(async (base, foreign, lang) => {
            let ready = false;
            window.addEventListener('message', (e) => e.data?.morvantaHelper === 'ready' && (ready = true));
            window.open(`${base}/bridge#o=${encodeURIComponent(foreign)}&l=${lang}`, 'morvanta-bridge');
            await new Promise((r) => setTimeout(r, 1500));
            return ready;
          }, ctx.helper.base, ctx.foreign, row.lang);
          const popup = await popupSeen;
          shown = await popup.evaluate(() => [document.title, document.getElementById('t').textContent, document.getElementById('m').textContent]);
          if (ready) wrong.push(`${row.how}: a "ready" was posted`);
          await page.close();
        }
        const want = [row.want.title, row.want.title, row.want.wrong];
        if (JSON.stringify(shown) !== JSON.stringify(want)) wrong.push(`${row.how} l=${row.lang}: ${JSON.stringify(shown)}`);
      }
      assert.deepEqual(wrong, []);
      return `${table.length} openings`;
    },
  },
  {
    name: "the bridge's script and style run under its policy",
    async run(ctx) {
      const res = await fetch(`${ctx.helper.base}/bridge`);
      const policy = res.headers.get('content-security-policy');
      const nonce = /script-src 'nonce-([A-Za-z0-9+/]{22}==)'/.exec(policy ?? '')?.[1];
      assert.ok(nonce, `no nonce in the policy: ${policy}`);
      assert.equal(policy, `default-src 'none'; script-src 'nonce-${nonce}'; style-src 'nonce-${nonce}'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'`);
      // A page opened for real: the console of the opener and of the popup, and the policy's own
      // violation events in the popup, stay clean while it serves a few requests.
      const page = await openSite(ctx);
      const messages = [];
      const listen = (p, who) => {
        p.on('console', (m) => messages.push(`${who}: ${m.text()}`));
        p.on('pageerror', (e) => messages.push(`${who} error: ${e.message}`));
      };
      listen(page, 'page');
      const popupSeen = new Promise((resolve) => page.once('popup', resolve));
      await page.evaluate((base) => {
        window.bridgeOpened = window.morvanta.openBridge(base).then((b) => (window.bridge = b));
      }, ctx.helper.base);
      const popup = await popupSeen;
      listen(popup, 'popup');
      await page.evaluate(() => window.bridgeOpened);
      await popup.evaluate(() => {
        window.__seen = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__seen.push({ directive: e.violatedDirective, uri: e.blockedURI }));
      });
      await viaBridge(page, ['/v1/hello', '/v1/fonts']);
      const state = await popup.evaluate(() => {
        const style = getComputedStyle(document.body);
        return { seen: window.__seen, padding: style.paddingTop, background: style.backgroundColor, title: document.title };
      });
      // Firefox asks every page it shows for the origin's /favicon.ico by itself, and the policy's
      // default-src 'none' blocks that request: the one violation the page does not cause, so the
      // one let through, matched narrowly (that URL, the img-src or default-src directive).
      const favicon = `${new URL(ctx.helper.base).origin}/favicon.ico`;
      const isFavicon = (directive, uri) => uri === favicon && /^(img-src|default-src)$/.test(directive);
      const isFaviconLine = (line) => line.includes(favicon) && /img-src|default-src/.test(line);
      const faviconSeen = [];
      const sortOut = (list) =>
        list.filter((v) => {
          if (!isFavicon(v.directive, v.uri)) return true;
          faviconSeen.push(v);
          return false;
        });
      assert.deepEqual(sortOut(state.seen), []);
      assert.equal(state.title, words.en.title, 'the script did not run');
      assert.equal(state.padding, '22px', 'the style did not apply');
      // A bridge page opened alone, with a listener in place before its own script runs.
      const alone = await ctx.browser.newPage();
      listen(alone, 'alone');
      await alone.evaluateOnNewDocument(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push({ directive: e.violatedDirective, uri: e.blockedURI }));
      });
      await alone.goto(`${ctx.helper.base}/bridge#l=es`);
      await sleep(300);
      const aloneState = await alone.evaluate(() => ({ v: window.__violations, m: document.getElementById('m').textContent }));
      assert.equal(aloneState.m, words.es.wrong);
      assert.deepEqual(sortOut(aloneState.v), []);
      await sleep(200);
      const csp = messages.filter((m) => /content.security.policy|CSP/i.test(m));
      const faviconLines = csp.filter(isFaviconLine);
      assert.deepEqual(csp.filter((m) => !isFaviconLine(m)), []);
      await page.evaluate(() => window.bridge.close());
      await page.close();
      await alone.close();
      const letThrough = faviconSeen.length + faviconLines.length ? `; let through: the browser's own ${favicon} request (${faviconSeen.length} event(s), ${faviconLines.length} console line(s))` : '';
      return `policy as documented; no violation of the page's own${letThrough}`;
    },
  },
  {
    name: 'the bridge answers status 0 once the helper has stopped',
    async run(ctx) {
      const helper = await ctx.startOwnHelper();
      let stopped = false;
      try {
        const page = await openSite(ctx);
        await openBridge(page, helper.base);
        const [before] = await viaBridge(page, ['/v1/hello']);
        assert.equal(before.status, 200);
        await helper.stop();
        stopped = true;
        const [after] = await viaBridge(page, ['/v1/hello']);
        assert.deepEqual([after.status, after.type, after.length], [0, '', 0]);
        await page.evaluate(() => window.bridge.close());
        await page.close();
        return 'status 0';
      } finally {
        if (!stopped) await helper.stop();
      }
    },
  },
  {
    name: 'screenshots of the drawn fonts and of the bridge in three languages',
    async run(ctx) {
      const dir = ctx.shots;
      fs.mkdirSync(dir, { recursive: true });
      const { why } = sampleFaces(ctx.list);
      const pick = why.map((w) => w.replace(/ \(.*\)$/, ''));
      const page = await ctx.browser.newPage();
      await page.setViewport({ width: 1100, height: 900 });
      await page.goto(`${ctx.site}/?helper=${encodeURIComponent(ctx.helper.base)}&pick=${encodeURIComponent(pick.join(','))}&auto=direct`);
      const drawn = await page.evaluate(() => window.lastDraw);
      assert.deepEqual(drawn.drawn, pick);
      const saved = [`${ctx.build}-${ctx.browserName}-fonts.png`];
      await page.screenshot({ path: path.join(dir, saved[0]), fullPage: true });
      for (const lang of ['en', 'es', 'zh']) {
        const { popup } = await openBridge(page, ctx.helper.base, { lang });
        await popup.setViewport({ width: 460, height: 260 }).catch(() => {});
        const line = await popup.evaluate(() => document.getElementById('m').textContent);
        assert.equal(line, words[lang].busy);
        const name = `${ctx.build}-${ctx.browserName}-bridge-${lang}.png`;
        await popup.screenshot({ path: path.join(dir, name) });
        saved.push(name);
        await page.evaluate(() => window.bridge.close());
      }
      await page.close();
      return saved.join(' ');
    },
  },
];
