// A window that is not the bridge's proper partner sends the bridge popup a "get", which the bridge
// must ignore. Used by the browser tests only, in two ways (the fragment says which):
//   via=parent: a frame of the site's own origin, reaching the popup through its parent's client;
//   via=name: a page of another origin that has replaced the site's page in the opener's window,
//             reaching the popup by its window name.
const params = new URLSearchParams(location.hash.slice(1));
const message = { morvantaHelper: 'get', id: params.get('id'), path: params.get('path') };
let bridge = null;
if (params.get('via') === 'parent') bridge = parent.bridge?.window ?? null;
else {
  bridge = window.open('', 'morvanta-bridge');
  // A window that this page can look into is a new blank one, not the helper's popup.
  try {
    void bridge.location.href;
    bridge.close();
    bridge = null;
  } catch {}
}
document.title = bridge ? 'reached' : 'not reached';
bridge?.postMessage(message, params.get('to'));
