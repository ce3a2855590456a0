// A frame that is not the bridge's opener: it finds the bridge popup by its window name, tells its
// parent whether it really reached the popup the parent opened, and sends the popup a "get" (which
// the bridge must ignore). Used by the browser tests only.
const params = new URLSearchParams(location.hash.slice(1));
const bridge = window.open('', 'morvanta-bridge');
const reached = bridge !== null && bridge.opener === parent;
parent.postMessage({ foundBridge: reached, id: params.get('id') }, '*');
if (reached) bridge.postMessage({ morvantaHelper: 'get', id: params.get('id'), path: '/v1/hello' }, params.get('to'));
else bridge?.close();
