// Starts Debian's Chromium and Firefox for the browser tests: headless, with a fresh profile each
// time, without background traffic, and never downloading a browser (executablePath is always set).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The browser's binary: from the environment (MH_CHROMIUM, MH_FIREFOX), else the first of its
// Debian names found on PATH.
export function executableOf(browser) {
  const fromEnv = process.env[browser === 'chromium' ? 'MH_CHROMIUM' : 'MH_FIREFOX'];
  if (fromEnv) return fromEnv;
  const names = browser === 'chromium' ? ['chromium', 'chromium-browser'] : ['firefox-esr', 'firefox'];
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

const firefoxPrefs = {
  'app.update.enabled': false,
  'app.normandy.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.safebrowsing.provider.google4.updateURL': '',
  'browser.search.update': false,
  'browser.topsites.contile.enabled': false,
  'browser.newtabpage.activity-stream.feeds.system.topstories': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'extensions.update.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'services.settings.server': 'http://127.0.0.1:9/',
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
  'dom.disable_open_during_load': false,
};

// Launches the browser with a fresh profile (removed again by close()); extraArgs are added to
// Chromium's command line, extraPrefs to Firefox's preferences.
export async function launch(browser, extraArgs = [], extraPrefs = {}) {
  const executablePath = executableOf(browser);
  if (!executablePath) throw new Error(`no ${browser} found (set ${browser === 'chromium' ? 'MH_CHROMIUM' : 'MH_FIREFOX'})`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `mh-${browser}-`));
  let instance;
  if (browser === 'chromium') {
    const args = [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-popup-blocking',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ...extraArgs,
    ];
    instance = await puppeteer.launch({
      browser: 'chrome',
      executablePath,
      headless: true,
      userDataDir: profile,
      ignoreDefaultArgs: ['--headless=new'],
      args,
    });
  } else {
    instance = await puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath,
      headless: true,
      userDataDir: profile,
      extraPrefsFirefox: { ...firefoxPrefs, ...extraPrefs },
    });
  }
  const close = instance.close.bind(instance);
  instance.close = async () => {
    await close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return instance;
}
