// The page a person opens to see the PC's fonts drawn: it reads the helper's list, loads each chosen
// face's file into a FontFace, draws a sample line in it and checks the face's record, either by
// fetching from the helper directly or through the helper's bridge popup.
import * as morvanta from './helper.js';

window.morvanta = morvanta;

const sample = 'Handgloves 0123 — Ágœ 永字八法';
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
$('helper').value = params.get('helper') ?? 'http://127.0.0.1:36687';
if (params.get('families')) $('count').value = params.get('families');

function show(text) {
  $('status').textContent = text;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Families picked for drawing: those named in ?pick=A,B (in that order), else the first count.
function pickFamilies(list, count) {
  const wanted = (params.get('pick') ?? '').split(',').filter(Boolean);
  if (wanted.length === 0) return list.families.slice(0, count);
  return wanted.map((name) => list.families.find((family) => family.name === name)).filter(Boolean);
}

async function drawFace(client, face) {
  const row = element('div', 'face');
  const label = element('div', 'meta', `${face.style} · ${face.weight}${face.italic ? ' italic' : ''}`);
  const line = element('div', 'sample', sample);
  row.append(label, line);
  const notes = [];
  const file = await client.get(`/v1/file/${face.id}`);
  face.file = file.status === 200 ? await morvanta.loadFace(file.body, 'file') : { error: `status ${file.status}` };
  if (face.file.family) line.style.fontFamily = `"${face.file.family}", ${morvanta.fallback}`;
  notes.push(face.file.family ? 'file ✓' : 'file refused');
  // A record describes the face (metrics, coverage, names) and holds no glyphs: it is read, not drawn.
  const record = await client.get(`/v1/record/${face.id}`);
  face.record = record.status === 200 ? morvanta.readRecord(record.body) : { problems: [`status ${record.status}`] };
  notes.push(face.record.problems.length ? `record: ${face.record.problems[0]}` : `record ✓ ${face.record.tables.length} tables`);
  const features = await client.get(`/v1/features/${face.id}`);
  const tags = features.status === 200 ? features.json().features : [];
  row.append(element('div'), element('div', 'meta', `${notes.join(' · ')} · ${tags.length} features ${tags.slice(0, 8).join(' ')}`));
  if (!face.file.family) line.classList.add('refused');
  return row;
}

// Reads hello and the list through the client and draws the picked families. Resolves to a summary
// the test runner reads.
async function draw(client) {
  const hello = await client.get('/v1/hello');
  if (hello.status !== 200) {
    show(`The helper did not answer (${hello.status}${hello.error ? `: ${hello.error}` : ''}).`);
    return { hello: hello.status };
  }
  const about = hello.json();
  const listed = await client.get('/v1/fonts');
  if (listed.status !== 200) {
    show(`The helper refused the list (${listed.status}).`);
    return { hello: 200, list: listed.status };
  }
  const list = listed.json();
  const picked = pickFamilies(list, Number($('count').value) || 12);
  show(`Helper ${about.version} on ${about.os}: ${list.families.length} families; drawing ${picked.length} (${client.kind}).`);
  const main = $('families');
  main.replaceChildren();
  for (const family of picked) {
    const section = element('section');
    section.append(element('h2', '', family.name), element('div', 'meta', [family.origin, ...family.sources].filter(Boolean).join(' · ')));
    main.append(section);
    for (const face of family.faces) section.append(await drawFace(client, face));
  }
  await document.fonts.ready;
  return { hello: 200, list: 200, families: list.families.length, drawn: picked.map((f) => f.name) };
}

async function run(useBridge) {
  const base = $('helper').value.replace(/\/+$/, '');
  show('Asking the helper…');
  let client;
  try {
    client = useBridge ? await morvanta.openBridge(base, { lang: $('lang').value }) : morvanta.directClient(base);
  } catch (err) {
    show(String(err));
    return { error: String(err) };
  }
  try {
    return await draw(client);
  } finally {
    client.close();
  }
}

$('direct').addEventListener('click', () => (window.lastDraw = run(false)));
$('bridge').addEventListener('click', () => (window.lastDraw = run(true)));
if (params.has('auto')) window.lastDraw = run(params.get('auto') === 'bridge');
