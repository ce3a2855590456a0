// The test site: serves site/ over plain HTTP so that a browser page of a chosen origin can talk to
// the helper. The runner starts it twice (the allowed origin and a foreign one); a person can start
// it alone with `node server.js [port]` and open http://localhost:8787/?helper=http://127.0.0.1:PORT.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), 'site');
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
};

async function answer(req, res) {
  const url = new URL(req.url, 'http://site');
  let rel = decodeURIComponent(url.pathname);
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.join(root, path.normalize(rel));
  if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
    res.writeHead(404).end();
    return;
  }
  try {
    const body = await fs.readFile(file);
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    res.writeHead(404).end();
  }
}

// Starts the site on the port (0 picks a free one); resolves to the server with its port set.
export function startSite(port = 0, host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const server = http.createServer((req, res) => void answer(req, res));
    server.on('error', reject);
    server.listen(port, host, () => {
      server.port = server.address().port;
      resolve(server);
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await startSite(Number(process.argv[2] ?? 8787));
  console.log(`test site on http://localhost:${server.port}/`);
}
