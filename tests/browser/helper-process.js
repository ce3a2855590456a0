// Starts the helper's --serve on a test port, for one of the two builds: the native binary, or the
// Windows executable under Wine (whose sockets are this machine's, so browsers reach it on
// 127.0.0.1). Each start gets a data folder of its own, removed when the helper is stopped. The
// binaries are read from <root>/build/<build>/, or from $MH_BUILD_DIR/<build>/ when that is set (to
// test binaries built in another checkout).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const reserved = new Set([36687, 36688, 36689]);

// A port that is free now, never one of the helper's own.
export async function freePort() {
  for (;;) {
    const port = await new Promise((resolve, reject) => {
      const server = net.createServer();
      server.on('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const { port } = server.address();
        server.close(() => resolve(port));
      });
    });
    if (!reserved.has(port)) return port;
  }
}

const windowsPath = (file) => 'Z:' + file.replaceAll('/', '\\');

// The folder holding the build folders (native/, windows/).
export const buildDir = (root) => path.resolve(process.env.MH_BUILD_DIR || path.join(root, 'build'));

// The binary of a build.
export const binaryOf = (root, build) =>
  path.join(buildDir(root), build === 'native' ? 'native/morvanta-helper' : 'windows/Morvanta Helper.exe');

// Starts the helper of build ("native" or "windows") from the repository root on port, allowing
// origin. Resolves once GET /v1/hello answers, to { port, base, stop(), log() }.
export async function startHelper(root, build, port, origin) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), `mh-${build}-data-`));
  const args = ['--serve', '--port', String(port), '--allow-origin', origin];
  let child;
  if (build === 'native') {
    // On Linux the helper keeps its log in $XDG_STATE_HOME/morvanta-helper.
    child = spawn(binaryOf(root, 'native'), args, {
      env: { ...process.env, XDG_STATE_HOME: data, HOME: data },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
  } else {
    // Wine sets LOCALAPPDATA from its own registry for a program started from here, so a batch
    // file sets it inside the Windows side and starts the helper from there. Wine already lists
    // this machine's fonts (Debian's) in its font registry, so the helper sees the same faces.
    const exe = windowsPath(binaryOf(root, 'windows'));
    const batch = path.join(data, 'serve.cmd');
    fs.writeFileSync(batch, `@set LOCALAPPDATA=${windowsPath(data)}\r\n@"${exe}" ${args.join(' ')}\r\n`);
    child = spawn(path.join(root, 'scripts/wine-run'), ['cmd', '/c', windowsPath(batch)], {
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
  }
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let gone = null;
  exited.then((how) => (gone = how));

  const base = `http://127.0.0.1:${port}`;
  const logFile = path.join(data, build === 'native' ? 'morvanta-helper' : 'Morvanta Helper', 'helper.log');
  const helper = {
    build,
    port,
    base,
    data,
    log: () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '') + output,
    async stop() {
      if (!gone) {
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {}
        const late = setTimeout(() => {
          try {
            process.kill(-child.pid, 'SIGKILL');
          } catch {}
        }, 3000);
        await exited;
        clearTimeout(late);
      }
      // Nothing may answer on the port once the helper is stopped.
      for (let i = 0; i < 50 && (await answers(base)); i++) await sleep(100);
      fs.rmSync(data, { recursive: true, force: true });
    },
  };

  const deadline = Date.now() + (build === 'native' ? 20000 : 90000);
  while (Date.now() < deadline) {
    if (gone) throw new Error(`the ${build} helper ended (${JSON.stringify(gone)}) before it answered:\n${helper.log()}`);
    if (await answers(base)) return helper;
    await sleep(200);
  }
  await helper.stop();
  throw new Error(`the ${build} helper did not answer on ${base}/v1/hello:\n${output}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function answers(base) {
  try {
    const res = await fetch(`${base}/v1/hello`, { signal: AbortSignal.timeout(1000) });
    await res.arrayBuffer();
    return res.status === 200;
  } catch {
    return false;
  }
}
