// What the site's Fonts page does with the helper: ask it directly over fetch, or through its bridge
// popup by cross-window messages, and turn the answers into drawn fonts. Used by page.js (the page a
// person sees) and by the browser test runner, which calls these through window.morvanta.

// One answer as both ways give it: status, content type and the body's bytes.
function answerOf(status, type, body) {
  return {
    status,
    type,
    body,
    json() {
      return JSON.parse(new TextDecoder().decode(body));
    },
  };
}

// Talks to the helper at base (http://127.0.0.1:PORT) with fetch. A failed fetch (refused by the
// browser or no helper) gives status 0 and the error's text.
export function directClient(base, init = {}) {
  return {
    kind: 'direct',
    async get(path, extra = {}) {
      try {
        const res = await fetch(base + path, { cache: 'no-store', ...init, ...extra });
        return answerOf(res.status, res.headers.get('content-type') ?? '', await res.arrayBuffer());
      } catch (err) {
        return { ...answerOf(0, '', new ArrayBuffer(0)), error: String(err) };
      }
    },
    close() {},
  };
}

// Opens the helper's bridge page in a popup and waits for its "ready". Resolves to a client whose
// get(path) posts a "get" and resolves with the matching "reply"; rejects when no "ready" comes.
export function openBridge(base, { origin = location.origin, lang = 'en', timeoutMs = 10000 } = {}) {
  const bridgeOrigin = new URL(base).origin;
  const address = `${base}/bridge#o=${encodeURIComponent(origin)}&l=${encodeURIComponent(lang)}`;
  const win = window.open(address, 'morvanta-bridge', 'popup,width=460,height=260');
  if (!win) return Promise.reject(new Error('the popup was blocked'));
  const pending = new Map();
  let next = 1;
  let version = null;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      window.removeEventListener('message', onMessage);
      win.close();
      reject(new Error('the bridge sent no "ready"'));
    }, timeoutMs);
    const client = {
      kind: 'bridge',
      window: win,
      get version() {
        return version;
      },
      get(path) {
        const id = `q${next++}`;
        return new Promise((done) => {
          pending.set(id, done);
          win.postMessage({ morvantaHelper: 'get', id, path }, bridgeOrigin);
        });
      },
      close() {
        window.removeEventListener('message', onMessage);
        win.close();
      },
    };
    function onMessage(event) {
      if (event.source !== win || event.origin !== bridgeOrigin) return;
      const data = event.data;
      if (data?.morvantaHelper === 'ready') {
        version = data.version;
        clearTimeout(timer);
        resolve(client);
      } else if (data?.morvantaHelper === 'reply' && pending.has(data.id)) {
        const done = pending.get(data.id);
        pending.delete(data.id);
        done({
          ...answerOf(data.status, data.type, data.body),
          transferred: data.body instanceof ArrayBuffer,
        });
      }
    }
    window.addEventListener('message', onMessage);
  });
}

// Loads bytes as a FontFace under a new family name and adds it to document.fonts.
// Resolves to { family } or { error } when the browser refuses the bytes.
let faces = 0;
export async function loadFace(bytes, label = 'face') {
  const family = `morvanta-${label}-${++faces}`;
  try {
    const face = new FontFace(family, bytes);
    await face.load();
    document.fonts.add(face);
    return { family };
  } catch (err) {
    return { error: String(err) };
  }
}

export const fallback = 'monospace';

// The width of text drawn in family at 40 px, and in the fallback font alone.
export function measure(family, text) {
  const context = document.createElement('canvas').getContext('2d');
  context.font = `40px ${fallback}`;
  const plain = context.measureText(text).width;
  context.font = `40px "${family}", ${fallback}`;
  return { plain, drawn: context.measureText(text).width };
}

// Every face of the list, each with its family's name beside it.
export function facesOf(list) {
  return list.families.flatMap((family) => family.faces.map((face) => ({ ...face, familyName: family.name })));
}

// The tables a record may hold, in the order it holds them (ascending tag order), and those it
// always holds.
export const recordTables = ['OS/2', 'cmap', 'fvar', 'head', 'hhea', 'maxp', 'name', 'post'];
export const requiredTables = ['OS/2', 'cmap', 'head', 'hhea', 'maxp', 'name'];

// Reads a face record (a reduced sfnt file: metrics, coverage and names, no glyphs) as the site
// does before trusting it: its table directory, the tables' order, bounds, padding and checksums,
// and the file's checkSumAdjustment. Gives { version, tables: [{ tag, offset, length }], problems },
// problems empty when the record is sound.
export function readRecord(buffer) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  const problems = [];
  const tables = [];
  if (bytes.length < 12) return { tables, problems: [`only ${bytes.length} bytes`] };
  const version = view.getUint32(0);
  const n = view.getUint16(4);
  const log2 = n > 0 ? Math.floor(Math.log2(n)) : 0;
  const searchRange = 16 * 2 ** log2;
  const header = [view.getUint16(6), view.getUint16(8), view.getUint16(10)];
  if (String(header) !== String([searchRange, log2, 16 * n - searchRange])) problems.push(`header ${header} for ${n} tables`);
  if (![0x00010000, 0x4f54544f, 0x74727565].includes(version)) problems.push(`sfnt version 0x${version.toString(16)}`);
  const directoryEnd = 12 + 16 * n;
  if (directoryEnd > bytes.length) return { version, tables, problems: [...problems, `${n} table records do not fit`] };
  // The sum of big-endian 32-bit words over [from, from + length rounded up to 4); bytes past the
  // end of the file count as zero (and are reported as missing padding below).
  const sum = (from, length, skip = -1) => {
    let total = 0;
    for (let at = from; at < from + length; at += 4) {
      if (at === skip) continue;
      let word = 0;
      for (let k = 0; k < 4; k++) word = word * 256 + (at + k < bytes.length ? bytes[at + k] : 0);
      total = (total + word) >>> 0;
    }
    return total;
  };
  let next = directoryEnd;
  let head = null;
  for (let j = 0; j < n; j++) {
    const at = 12 + 16 * j;
    const tag = String.fromCharCode(...bytes.subarray(at, at + 4));
    const [checksum, offset, length] = [view.getUint32(at + 4), view.getUint32(at + 8), view.getUint32(at + 12)];
    tables.push({ tag, offset, length });
    if (offset !== next) problems.push(`${tag} at ${offset}, expected at ${next}`);
    const padded = Math.ceil(length / 4) * 4;
    if (offset + padded > bytes.length) {
      problems.push(`${tag} runs past the end`);
      continue;
    }
    next = offset + padded;
    if (bytes.subarray(offset + length, offset + padded).some((b) => b !== 0)) problems.push(`${tag} padding is not zero`);
    // The checksum of 'head' is taken with its checkSumAdjustment (bytes 8 to 11) as zero.
    const isHead = tag === 'head' && length >= 12;
    if (isHead) head = offset;
    const actual = sum(offset, length, isHead ? offset + 8 : -1);
    if (actual !== checksum) problems.push(`${tag} checksum ${checksum.toString(16)}, computed ${actual.toString(16)}`);
  }
  if (next !== bytes.length) problems.push(`${bytes.length - next} bytes after the last table`);
  const tags = tables.map((t) => t.tag);
  const order = tags.map((t) => recordTables.indexOf(t));
  if (order.some((i) => i < 0)) problems.push(`unexpected tables ${tags.filter((t) => !recordTables.includes(t))}`);
  if (order.some((i, k) => k > 0 && i <= order[k - 1])) problems.push(`tables out of order: ${tags}`);
  const missing = requiredTables.filter((t) => !tags.includes(t));
  if (missing.length) problems.push(`missing ${missing}`);
  const post = tables.find((t) => t.tag === 'post');
  if (post && (post.length !== 32 || view.getUint32(post.offset) !== 0x00030000)) problems.push(`post of ${post.length} bytes, version 0x${view.getUint32(post.offset).toString(16)}`);
  // The whole file, adjustment included, sums to the OpenType magic number.
  if (head !== null && sum(0, bytes.length) !== 0xb1b0afba) problems.push(`checkSumAdjustment does not balance the file (sum ${sum(0, bytes.length).toString(16)})`);
  return { version, tables, problems };
}
