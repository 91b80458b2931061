// The page in a real browser: Debian's Chromium headless, one session for
// all the cases, the page built in MUZAK_WEB_SITE (build-web/site) and held
// against the native muzak-render (MUZAK_RENDER, build/bin/muzak-render):
// the same report, the same frames after a move or a mute, the same WAV
// bytes for real modules (MUZAK_MODULE_CACHE, where the native tests fetch
// them; skipped where they could not be).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { open } from './browser.mjs';
import { realModules } from './real_modules.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.MUZAK_WEB_SITE || path.join(root, 'build-web/site');
const renderer = process.env.MUZAK_RENDER || path.join(root, 'build/bin/muzak-render');
const demoMaker = path.join(path.dirname(renderer), 'muzak-demo');
const shots = process.env.MUZAK_WEB_SHOTS || path.join(path.dirname(site), 'screenshots');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'muzak-page-'));

// muzak-render's output for `module` with `args`, as bytes.
function nativeRender(module, args = [], rate = 41160) {
  const out = path.join(scratch, 'native.wav');
  execFileSync(renderer, ['-q', '--force', '--rate', String(rate), ...args, '-o', out, module], { stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(out);
}

// What muzak-render says on standard error as it renders `module` (named
// as a browser names it, by its name alone) and plays on.
function nativeWarning(module) {
  const run = spawnSync(renderer, ['-q', '-o', '/dev/null', path.basename(module)], { cwd: path.dirname(module), encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stderr.trim().replace(/^muzak-render: /, '');
}

function nativeInfo(module, how = '--info') {
  return execFileSync(renderer, [how, path.basename(module)], { cwd: path.dirname(module), encoding: 'utf8' });
}

// What muzak-render says on standard error about a file it refuses, named
// as a browser names it: by its name alone.
function nativeRefusal(module) {
  try {
    execFileSync(renderer, ['--info', path.basename(module)], { cwd: path.dirname(module), stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (failure) {
    return failure.stderr.toString().trim().replace(/^muzak-render: /, '');
  }
  return null;
}

// The 16-bit points a WAV file holds for float frames: clamped, scaled by
// 32767 in single precision, rounded to the nearest, ties to even.
function pcm16(frames) {
  const out = Buffer.alloc(2 * frames.length);
  frames.forEach((x, i) => {
    const scaled = Math.fround(Math.min(1, Math.max(-1, x)) * 32767);
    let point = Math.round(scaled);
    if (point - scaled === 0.5 && point % 2 !== 0) point -= 1;
    out.writeInt16LE(point, 2 * i);
  });
  return out;
}

let browser;
let page;
const demo = path.join(scratch, 'demo');

const state = () => page.evaluate(() => window.muzakPage?.state());
const call = (name, args = [], returns = 'number') =>
  page.evaluate(([n, a, r]) => window.muzakPage.audio.call(n, a, r), [name, args, returns]);
const take = (frames) => page.evaluate((n) => window.muzakPage.audio.take(n).then((f) => Array.from(f)), frames);

// Waits until the worklet's state passes `check`.
async function until(check, what) {
  const started = Date.now();
  for (;;) {
    const s = await state();
    if (s && s.order !== undefined && check(s)) return s;
    if (Date.now() - started > 10000) assert.fail(`${what}: the page's state stayed ${JSON.stringify(s)}`);
    await page.waitForTimeout(50);
  }
}

async function openByButton(file) {
  await page.setInputFiles('#file', file);
}

// A drop of `file` on the page, as a browser makes one.
async function openByDrop(file) {
  const bytes = Array.from(fs.readFileSync(file));
  const name = path.basename(file);
  const transfer = await page.evaluateHandle(([b, n]) => {
    const t = new DataTransfer();
    t.items.add(new File([new Uint8Array(b)], n));
    return t;
  }, [bytes, name]);
  await page.dispatchEvent('body', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('body', 'drop', { dataTransfer: transfer });
}

async function playing(name) {
  return until((s) => s.name === name && !s.paused, `${name} playing`);
}

before(async () => {
  fs.mkdirSync(demo);
  execFileSync(demoMaker, [demo]);
  browser = await open(site);
  page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(browser.url);
  await page.waitForFunction(() => window.muzakPage);
  await until(() => true, 'the demo offered');
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

describe('opening a module', () => {
  // Each plays with the report and the line muzak-render has for it, the
  // report's JSON saved as --json writes it and the WAV file as it renders
  // it; a file cut short too, with silence for what it lacks.
  const whole = () => fs.readFileSync(path.join(demo, 'muzak.pcx'));
  const cutInsideASample = () => whole().subarray(0, whole().length - 3000);
  const opened = [
    ['by the file button', 'button.s3m', openByButton, whole, undefined],
    ['by a drop', 'drop.s3m', openByDrop, whole, undefined],
    ['cut inside a sample\'s data', 'cut.s3m', openByButton, cutInsideASample, 'sample'],
  ];
  for (const [how, name, openIt, bytes, cutIn] of opened) {
    test(`a module ${how}`, async () => {
      const file = path.join(scratch, name);
      fs.writeFileSync(file, bytes());
      await openIt(file);
      const s = await playing(name);
      assert.equal(s.paused, false);
      assert.equal(await page.textContent('#message'), nativeWarning(file));
      assert.equal(await page.textContent('#info'), nativeInfo(file));
      const json = nativeInfo(file, '--json');
      const report = JSON.parse(json);
      assert.equal(report.file.cut?.part, cutIn);
      const findings = await page.$$eval('#findings li', (all) => all.map((li) => li.firstChild.textContent));
      assert.deepEqual(findings, report.compatibility.map((f) => f.text));
      let saved = page.waitForEvent('download');
      await page.click('#save-json');
      assert.equal(fs.readFileSync(await (await saved).path(), 'utf8'), json);
      saved = page.waitForEvent('download');
      await page.click('#save-wav');
      assert.ok(fs.readFileSync(await (await saved).path()).equals(nativeRender(file)), 'the WAV differs');
    });
  }

  test('a file larger than a module can be is refused', async () => {
    const file = path.join(scratch, 'huge.s3m');
    fs.writeFileSync(file, '');
    fs.truncateSync(file, (64 << 20) + 1);
    await page.evaluate(() => window.muzakPage.open('huge.s3m', new Uint8Array((64 << 20) + 1)));
    assert.equal(await page.textContent('#message'), nativeRefusal(file));
    fs.rmSync(file);
  });

  test('several at once play in turn, n and p between them, one that is not a module passed by', async () => {
    const files = ['first.s3m', 'notes.txt', 'third.s3m'].map((name) => path.join(scratch, name));
    fs.copyFileSync(path.join(demo, 'muzak.pcx'), files[0]);
    fs.writeFileSync(files[1], 'not a module\n');
    fs.copyFileSync(path.join(demo, 'muzak.pcx'), files[2]);
    await page.setInputFiles('#file', files);
    await playing('first.s3m');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('n');
    const third = await playing('third.s3m');
    assert.match(third.status, /^3\/3 third\.s3m/);
    // The demo's order list is 0 1 0 1 and its end marker: four orders, as muzak-play counts them.
    assert.match(third.status, /order [-0-9]+\/4 /);
    assert.equal(await page.textContent('#message'), nativeRefusal(files[1]));
    await page.keyboard.press('p');
    await playing('first.s3m');
  });

  test('by the address, from the page\'s own site only', async () => {
    const served = path.join(site, 'address-test.s3m');
    fs.copyFileSync(path.join(demo, 'muzak.pcx'), served);
    const other = await browser.context.newPage();
    try {
      await other.goto(`${browser.url}?module=address-test.s3m`);
      await other.waitForFunction(() => window.muzakPage?.state()?.name === 'address-test.s3m', null, { polling: 100 });
      await other.goto(`${browser.url}?module=http://example.invalid/song.s3m`);
      await other.waitForFunction(() => document.getElementById('message').textContent !== '', null, { polling: 100 });
      assert.match(await other.textContent('#message'), /only modules from this page's own site/);
    } finally {
      await other.close();
      fs.rmSync(served);
    }
  });

  // What is not a module gets muzak-render's own line, and the module that
  // played goes on.
  const refused = [
    ['an empty file', 'empty.s3m', Buffer.alloc(0)],
    ['an XM module', 'song.xm', Buffer.concat([Buffer.from('Extended Module: song'), Buffer.alloc(400)])],
    ['a MOD module', 'song.mod', Buffer.concat([Buffer.alloc(1080), Buffer.from('M.K.'), Buffer.alloc(1024)])],
    ['an S3M file cut inside its header', 'cut.s3m', () => fs.readFileSync(path.join(demo, 'muzak.pcx')).subarray(0, 60)],
  ];
  for (const [what, name, bytes] of refused) {
    test(`${what} is refused while the module before plays on`, async () => {
      await call('muzak_set_loop', [1]);
      const before = await until((s) => !s.paused && !s.ending, 'playing');
      const file = path.join(scratch, name);
      fs.writeFileSync(file, typeof bytes === 'function' ? bytes() : bytes);
      await openByButton(file);
      await page.waitForFunction(() => document.getElementById('message').textContent !== '');
      assert.equal(await page.textContent('#message'), nativeRefusal(file));
      const after = await until((s) => s.frame > before.frame + 4096, 'still playing');
      assert.equal(after.played, before.played);
      await page.evaluate(() => (document.getElementById('message').textContent = ''));
      await call('muzak_set_loop', [0]);
    });
  }
});

describe('playing', () => {
  test('the position and a strip move while it plays, and stand while paused', async () => {
    await openByButton(path.join(demo, 'muzak.pcx'));
    const start = await playing('muzak.pcx');
    const later = await until((s) => s.seconds > start.seconds + 2, 'two seconds on');
    assert.notEqual(`${later.order}:${later.row}`, `${start.order}:${start.row}`);
    const meters = () => page.$$eval('#strips meter', (all) => all.map((m) => m.value));
    const first = await meters();
    await page.waitForTimeout(300);
    assert.notDeepEqual(await meters(), first, 'no strip moved');

    await page.click('#play');
    const paused = await until((s) => s.paused, 'paused');
    await page.waitForTimeout(500);
    assert.equal((await state()).frame, paused.frame);
    await page.click('#play');
    await until((s) => !s.paused && s.frame > paused.frame, 'playing again');
  });

  test('Stop fades the music out, and Play starts it again', async () => {
    await call('muzak_pause', [0]);
    await page.click('#stop');
    await until((s) => s.ending && !s.finished, 'fading');
    await until((s) => s.finished, 'faded out');
    await page.click('#play');
    await until((s) => !s.ending && s.frame > 0, 'playing from the start');
  });

  // Each move lands where muzak-render's --seek or --start begins: the
  // frames after it are the same.
  const moves = [
    ['a time', '#time-place', '0:10.5', ['--seek', '10.5'], (s) => s.clock === '0:10'],
    ['an order:row', '#row-place', '2:16', ['--start', '2:16'], (s) => s.order === 2 && s.row === 16],
  ];
  for (const [what, field, text, args, shows] of moves) {
    test(`a move to ${what} plays the frames of muzak-render ${args.join(' ')}`, async () => {
      await call('muzak_pause', [1]);
      await page.fill(field, text);
      await page.press(field, 'Enter');
      await until(shows, `the position showing ${text}`);
      const frames = await take(4096);
      const native = nativeRender(path.join(demo, 'muzak.pcx'), [...args, '--seconds', '1', '--no-fade']);
      assert.ok(pcm16(frames).equals(native.subarray(44, 44 + 4 * 4096)), 'the frames differ');
    });
  }

  test('a muted channel stands still and the frames are those of --mute', async () => {
    await call('muzak_seek_time', ['5'], 'string');
    await page.click('#strips .strip:nth-child(2) button:first-of-type');
    await until((s) => !(s.heard & 2), 'channel 2 muted');
    await call('muzak_pause', [0]);
    await page.waitForTimeout(200);
    assert.equal(await page.$eval('#strips .strip:nth-child(2) meter', (m) => m.value), 0);
    await call('muzak_pause', [1]);
    await call('muzak_seek_time', ['5'], 'string');
    const frames = await take(4096);
    const native = nativeRender(path.join(demo, 'muzak.pcx'), ['--mute', '2', '--seek', '5', '--seconds', '1', '--no-fade']);
    assert.ok(pcm16(frames).equals(native.subarray(44, 44 + 4 * 4096)), 'the frames differ');
    await page.click('#strips .strip:nth-child(2) button:first-of-type');
  });

  // The strips' buttons show the mix as the keys leave it: a mute pressed
  // while its channel is left out, a solo while its channel is heard alone
  // (where the same solo again hears every channel).
  test('a solo is pressed while its channel is heard alone, a mute while it is left out', async () => {
    const played = [];
    for (let c = 1; c <= 32; ++c) if ((await state()).played >>> (c - 1) & 1) played.push(c);
    const [a, b] = [played[1], played[3]];
    const click = (c, which) => page.click(`#strips .strip:has(#strip-label-${c}) button[aria-label^="${which}"]`);
    const pressed = () => page.$$eval('#strips .strip', (all) => ['Mute', 'Solo'].map((which) =>
      all.filter((strip) => strip.querySelector(`button[aria-label^="${which}"]`).getAttribute('aria-pressed') === 'true')
        .map((strip) => Number(strip.querySelector('.label').textContent))));
    const allBut = (...heard) => played.filter((c) => !heard.includes(c));
    const steps = [
      [`solo ${a}`, a, 'Solo', allBut(a), [a]],
      [`${b} heard as well`, b, 'Mute', allBut(a, b), []],
      [`solo ${b}`, b, 'Solo', allBut(b), [b]],
      [`solo ${b} again`, b, 'Solo', [], []],
    ];
    for (const [what, channel, which, muted, solo] of steps) {
      await click(channel, which);
      const started = Date.now();
      let shown = await pressed();
      while (JSON.stringify(shown) !== JSON.stringify([muted, solo]) && Date.now() - started < 5000) {
        await page.waitForTimeout(50);
        shown = await pressed();
      }
      assert.deepEqual(shown, [muted, solo], what);
    }
  });
});

describe('the report', () => {
  const module = realModules(path.dirname(path.dirname(renderer))).find((m) => JSON.parse(nativeInfo(m, '--json')).compatibility.some((f) => f.first));
  test('a finding\'s first place is a link that goes there', { skip: !module && 'no real module with a finding' }, async () => {
    const first = JSON.parse(nativeInfo(module, '--json')).compatibility.find((f) => f.first).first;
    await openByButton(module);
    await playing(path.basename(module));
    await call('muzak_pause', [1]);  // the place stands where the link leads
    await page.click('#findings button.link');
    await until((s) => s.order === first.order && s.row === first.row, `order ${first.order} row ${first.row}`);
  });
});

describe('at another rate', () => {
  // Where a browser refuses the card's rate, the play is converted as
  // muzak-render --rate converts it.
  test('a page at 48,000 Hz plays the frames of muzak-render --rate 48000', async () => {
    const other = await browser.context.newPage();
    try {
      await other.goto(`${browser.url}?rate=48000`);
      await other.waitForFunction(() => window.muzakPage?.state()?.name === 'muzak.pcx', null, { polling: 100 });
      assert.equal(await other.evaluate(() => window.muzakPage.audio.context.sampleRate), 48000);
      await other.evaluate(() => window.muzakPage.audio.call('muzak_seek', [10]));
      const frames = await other.evaluate(() => window.muzakPage.audio.take(4096).then((f) => Array.from(f)));
      const native = nativeRender(path.join(demo, 'muzak.pcx'), ['--seek', '10', '--seconds', '1', '--no-fade'], 48000);
      assert.ok(pcm16(frames).equals(native.subarray(44, 44 + 4 * 4096)), 'the frames differ');
    } finally {
      await other.close();
    }
  });
});

describe('saving', () => {
  const modules = realModules(path.dirname(path.dirname(renderer)));
  const chosen = modules.length >= 3 ? [modules[0], modules[Math.floor(modules.length / 2)], modules.at(-1)] : [];
  test('the WAV file is muzak-render\'s, byte for byte, for three real modules', { skip: chosen.length === 0 && 'the real modules could not be fetched' }, async () => {
    for (const module of chosen) {
      await openByButton(module);
      await playing(path.basename(module));
      assert.equal(await page.textContent('#info'), nativeInfo(module), `--info of ${module}`);
      const saved = page.waitForEvent('download');
      await page.click('#save-wav');
      const file = await (await saved).path();
      assert.ok(fs.readFileSync(file).equals(nativeRender(module)), `the WAV of ${module} differs`);
    }
  });

  // The page's options as muzak-render's.
  const options = [
    ['two passes without the fade', { '#save-loops': '2' }, false, [], ['--loops', '2', '--no-fade']],
    ['five seconds, 6 dB down, channel 2 muted', { '#save-seconds': '5', '#gain': '-6' }, true, ['2'], ['--seconds', '5', '--gain', '-6', '--mute', '2']],
  ];
  for (const [what, fields, fade, keys, args] of options) {
    test(`the WAV file of ${what} is muzak-render ${args.join(' ')}'s`, async () => {
      await openByButton(path.join(demo, 'muzak.pcx'));
      await playing('muzak.pcx');
      for (const [selector, value] of Object.entries(fields)) await page.fill(selector, value);
      if (!fade) await page.uncheck('#save-fade');
      await page.evaluate(() => document.activeElement.blur());
      for (const key of keys) await page.keyboard.press(key);
      await until((s) => keys.length === 0 || !(s.heard & 2), 'the channels heard');
      const saved = page.waitForEvent('download');
      await page.click('#save-wav');
      const bytes = fs.readFileSync(await (await saved).path());
      const resets = { '#save-loops': '1', '#save-seconds': '', '#gain': '0' };
      for (const selector of Object.keys(fields)) await page.fill(selector, resets[selector]);
      await page.check('#save-fade');
      assert.ok(bytes.equals(nativeRender(path.join(demo, 'muzak.pcx'), args)), 'the WAV differs');
    });
  }

  test('the stems are those --stems writes', async () => {
    await openByButton(path.join(demo, 'muzak.pcx'));
    await playing('muzak.pcx');
    const saved = page.waitForEvent('download');
    await page.click('#save-stems');
    const zip = fs.readFileSync(await (await saved).path());
    const folder = path.join(scratch, 'stems');
    nativeRender(path.join(demo, 'muzak.pcx'), ['--stems', folder]);
    const names = fs.readdirSync(folder).sort();
    assert.ok(names.length > 1);
    for (const name of names) {
      const at = zip.indexOf(Buffer.from(name));
      assert.ok(at > 0, `${name} is not in the archive`);
      const stem = fs.readFileSync(path.join(folder, name));
      assert.ok(zip.subarray(at + name.length, at + name.length + stem.length).equals(stem), `${name} differs`);
    }
  });

  test('a long render shows its progress and can be cancelled', async () => {
    await page.fill('#save-loops', '40');
    await page.click('#save-wav');
    await page.waitForSelector('#render:not([hidden])');
    await page.click('#render-cancel');
    await page.waitForSelector('#render', { state: 'hidden' });
    assert.equal(await page.textContent('#saved'), 'render cancelled');
    await page.fill('#save-loops', '1');
  });
});

describe('by keyboard alone', () => {
  test('every control is labelled and reached by Tab', async () => {
    const unlabelled = await page.$$eval('button, input, meter, canvas', (all) =>
      all.filter((e) => {
        const name = e.getAttribute('aria-label') || e.labels?.[0]?.textContent || e.textContent ||
          document.getElementById(e.getAttribute('aria-labelledby') || '')?.textContent;
        return !name || !name.trim();
      }).map((e) => e.outerHTML.slice(0, 80)));
    assert.deepEqual(unlabelled, []);
    await page.focus('body');
    const reached = new Set();
    for (let i = 0; i < 80; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.getAttribute('aria-label')));
    }
    for (const id of ['file', 'demo', 'play', 'stop', 'loop', 'gain', 'seek', 'time-place', 'row-place', 'map', 'save-wav', 'save-stems', 'save-json'])
      assert.ok(reached.has(id), `${id} is not reached by Tab`);
  });

  test('the map goes to the start of an order chosen with the arrows', async () => {
    await openByButton(path.join(demo, 'muzak.pcx'));
    await playing('muzak.pcx');
    await call('muzak_seek', [0]);
    await page.focus('#map');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await until((s) => s.order === 2 && s.row === 0, 'order 2 row 0');
  });

  test('muzak-play\'s keys play, move, mute, solo and loop', async () => {
    await page.evaluate(() => document.activeElement.blur());
    await call('muzak_seek', [0]);
    await call('muzak_pause', [1]);
    const keys = [
      [' ', (s) => !s.paused, 'space plays'],
      ['ArrowDown', (s) => s.seconds >= 10, 'down goes 10 s on'],
      ['2', (s) => !(s.heard & 2), '2 mutes channel 2'],
      ['2', (s) => (s.heard & 2) !== 0, '2 again hears it'],
      ['s', () => true, 's begins a solo'],
      ['3', (s) => (s.heard & s.played) === 4, 's3 hears channel 3 alone'],
      ['u', (s) => (s.heard & s.played) === s.played, 'u hears all'],
      ['l', (s) => s.looping, 'l loops'],
      ['+', (s) => s.gain === 1, '+ raises the gain'],
      ['Home', (s) => s.seconds < 2, 'Home goes to the start'],
      [' ', (s) => s.paused, 'space pauses'],
    ];
    for (const [key, check, what] of keys) {
      await page.keyboard.press(key);
      await until(check, what);
    }
    await page.waitForFunction(() => document.getElementById('gain').value === '1', null, { polling: 50 });
    await page.keyboard.press('l');
    await page.keyboard.press('-');
  });
});

describe('the screen', () => {
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    test(`at ${width}x${height} nothing overlaps or leaves the screen`, async () => {
      await page.setViewportSize({ width, height });
      // The lines fitted to their boxes come back from the worklet.
      const fitted = () => [...document.querySelectorAll('pre')].every((e) => !e.offsetParent || e.scrollWidth <= e.clientWidth);
      await page.waitForFunction(fitted, null, { timeout: 3000 }).catch(() => {});
      await page.waitForTimeout(200);
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, `page-${width}x${height}.png`), fullPage: true });
      const faults = await page.evaluate(() => {
        const found = [];
        if (document.documentElement.scrollWidth > innerWidth) found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
        const boxes = (selector) => [...document.querySelectorAll(selector)].filter((e) => e.offsetParent).map((e) => [e, e.getBoundingClientRect()]);
        const overlap = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
        for (const group of ['main > section', 'header .open > *', '.controls > *', '.goto > *', '.goto form > *', '.seek > *', '.strip > *', '#position dl > div']) {
          const all = boxes(group);
          for (let i = 0; i < all.length; ++i)
            for (let j = i + 1; j < all.length; ++j)
              if (all[i][0].parentElement === all[j][0].parentElement && overlap(all[i][1], all[j][1]))
                found.push(`${all[i][0].id || all[i][0].tagName} overlaps ${all[j][0].id || all[j][0].tagName}`);
          for (const [e, box] of all) {
            const parent = e.parentElement.getBoundingClientRect();
            if (box.right > parent.right + 1 || box.left < parent.left - 1) found.push(`${e.id || e.tagName} leaves its box`);
          }
        }
        // Text in a box of its own is fitted to it or wraps: none runs off its right edge.
        for (const e of document.querySelectorAll('pre'))
          if (e.offsetParent && e.scrollWidth > e.clientWidth) found.push(`${e.id}'s text runs off its box`);
        if (!document.getElementById('status').textContent) found.push('the status line is empty');
        return found;
      });
      assert.deepEqual(faults, []);
    });
  }
});
