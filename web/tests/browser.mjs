// Debian's Chromium (or the one MUZAK_CHROMIUM names, or the first on
// PATH), headless, with a fresh profile and nothing of its own on the
// network, driven by playwright-core; the page served from its folder.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

export function chromiumPath() {
  if (process.env.MUZAK_CHROMIUM) return process.env.MUZAK_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

// The browser and the page's server; close() ends both and removes the
// profile.
export async function open(site) {
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error('no chromium on PATH (scripts/setup installs it; MUZAK_CHROMIUM names another)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'muzak-chromium-'));
  const server = await serve(site);
  const root = process.getuid?.() === 0;
  // Chromium's sandbox does not start as root; a user keeps it.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !root,
    acceptDownloads: true,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    ],
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    context,
    url,
    async close() {
      await context.close();
      server.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
