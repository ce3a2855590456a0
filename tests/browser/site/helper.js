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
