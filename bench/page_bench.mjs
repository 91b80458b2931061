// The page's speed beside the native tools', side by side in one run, in
// Debian's headless Chromium (the page from build-web/site, muzak-render
// and muzak-demo from BUILD_DIR/bin):
//
//   render   a module rendered to a WAV file by the page's player (the code
//            of its render worker) against muzak-render as a whole process,
//            interleaved, medians of RUNS; goal: at least 1/3 the speed
//   play     what playing costs: the worklet's blocks and states for ten
//            minutes of music (and its worst block), and the page's renderer
//            processes' CPU while it plays against while it stands paused;
//            goal: at most 2 % of a core
//   load     muzak-demo --large (1 MB of samples) opened in the page, from
//            its bytes to the first state of the worklet; goal: 100 ms
//   seek     a move to the last second of a song of about 5 minutes on a
//            fresh play; goal: 100 ms
//
// Usage: node bench/page_bench.mjs [BUILD_DIR] [RUNS]   (exit 2: a goal missed)
// The modules are the real ones the tests fetched (MUZAK_MODULE_CACHE, else
// BUILD_DIR/real-modules).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { open } from '../web/tests/browser.mjs';
import { realModules } from '../web/tests/real_modules.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.argv[2] || path.join(root, 'build'));
const runs = Number(process.argv[3]) || 5;
const site = process.env.MUZAK_WEB_SITE || path.join(root, 'build-web/site');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'muzak-page-bench-'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function lengthOf(module) {
  const info = execFileSync(path.join(build, 'bin/muzak-render'), ['--info', module], { encoding: 'utf8' });
  return Number(/^length: ([\d.]+) s/m.exec(info)[1]);
}

function nativeRender(module) {
  const started = process.hrtime.bigint();
  execFileSync(path.join(build, 'bin/muzak-render'), ['-q', '--force', '--rate', '41160', '-o', path.join(scratch, 'out.wav'), module]);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const browser = await open(site);
const page = await browser.context.newPage();
await page.goto(browser.url);
await page.waitForFunction(() => window.muzakPage?.state());
const simd = await page.evaluate(() => window.muzakPage.simd);
console.log(`the page's player: WebAssembly${simd ? ' with SIMD' : ', portable loops'}\n`);

// A render in the page's own instance, as its worker renders; milliseconds.
async function pageRender(module) {
  const bytes = Array.from(fs.readFileSync(module));
  return page.evaluate(([b, name]) => {
    const face = window.muzakPage.face;
    face.read(name, new Uint8Array(b));
    const started = performance.now();
    face.text('muzak_render_begin', '{}');
    while (face.number('muzak_render_step', 1 << 17) < 1);
    const ms = performance.now() - started;
    face.number('muzak_render_end');
    return ms;
  }, [bytes, path.basename(module)]);
}

const goals = [];
const all = realModules(build);
if (all.length === 0) {
  console.error('page_bench: no real modules (run the tests once)');
  process.exit(2);
}

console.log('render: a pass and the fade to WAV at 41,160 Hz, ms (median of ' + runs + ')');
console.log('module                      native    page   page/native speed');
const ratios = [];
for (const module of all) {
  const native = [];
  const inPage = [];
  for (let r = 0; r < runs; ++r) {
    native.push(nativeRender(module));
    inPage.push(await pageRender(module));
  }
  const ratio = median(native) / median(inPage);
  ratios.push(ratio);
  console.log(`${path.basename(module).padEnd(26)} ${median(native).toFixed(1).padStart(7)} ${median(inPage).toFixed(1).padStart(7)}   ${ratio.toFixed(2)}`);
}
const worst = Math.min(...ratios);
goals.push(['render speed, worst module (page/native)', worst.toFixed(2), worst >= 1 / 3]);

// The worklet's work for ten minutes of the song nearest five minutes,
// looping: a block of 128 frames each time, a state every fourth; the
// share of a core, and the worst block against the 3.1 ms that a block of
// sound lasts.
const song = all.map((m) => [m, lengthOf(m)]).sort((a, b) => Math.abs(a[1] - 300) - Math.abs(b[1] - 300))[0];
const songBytes = Array.from(fs.readFileSync(song[0]));
const [playCost, worstBlock] = await page.evaluate((b) => {
  const face = window.muzakPage.face;
  const m = face.m;
  face.read('song.s3m', new Uint8Array(b));
  face.number('muzak_begin');
  face.number('muzak_set_loop', 1);
  const left = m._malloc(512);
  const right = m._malloc(512);
  const blocks = Math.round((600 * 41160) / 128);
  let worst = 0;
  const started = performance.now();
  for (let n = 0; n < blocks; ++n) {
    const before = performance.now();
    m._muzak_play(left, right, 128);
    if (n % 4 === 0) JSON.parse(face.text('muzak_state'));
    worst = Math.max(worst, performance.now() - before);
  }
  return [(performance.now() - started) / 600000, worst];
}, songBytes);
goals.push([`playing ${path.basename(song[0])} for 10 minutes: the worklet's share of a core (worst block ${worstBlock.toFixed(2)} ms of 3.11)`, `${(100 * playCost).toFixed(2)} %`, playCost <= 0.02]);

// The renderer processes' CPU while the page plays, less while it stands.
const cdp = await browser.context.browser()?.newBrowserCDPSession?.();
async function rendererSeconds() {
  if (!cdp) return null;
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
}
async function cpuOver(seconds) {
  const before = await rendererSeconds();
  await page.waitForTimeout(seconds * 1000);
  const after = await rendererSeconds();
  return before === null ? null : (after - before) / seconds;
}
await page.evaluate(() => window.muzakPage.open('muzak.pcx', (() => {
  const f = window.muzakPage.face;
  f.number('muzak_demo');
  return f.bytes(f.number('muzak_module_data'), f.number('muzak_module_size'));
})()));
await page.evaluate(() => window.muzakPage.audio.call('muzak_set_loop', [1]));
const playing = await cpuOver(10);
await page.evaluate(() => window.muzakPage.audio.call('muzak_pause', [1]));
const paused = await cpuOver(10);
if (playing !== null)
  console.log(`\nthe page's renderers while playing ${(100 * playing).toFixed(1)} % of a core, paused ${(100 * paused).toFixed(1)} % (the views drawn at the display's rate included)`);

// The large demo opened as a user opens a file.
const large = path.join(scratch, 'large');
fs.mkdirSync(large);
execFileSync(path.join(build, 'bin/muzak-demo'), ['--large', large]);
const largeBytes = Array.from(fs.readFileSync(path.join(large, 'muzak.pcx')));
const loads = [];
for (let r = 0; r < runs; ++r) {
  loads.push(await page.evaluate(async (b) => {
    const bytes = new Uint8Array(b);
    const started = performance.now();
    await window.muzakPage.open('large.s3m', bytes);
    return performance.now() - started;
  }, largeBytes));
}
goals.push([`load: a module of ${(largeBytes.length / 1048576).toFixed(2)} MB, ms`, median(loads).toFixed(1), median(loads) <= 100]);

// A move to the last second of the song nearest five minutes.
const seekBytes = songBytes;
const seeks = [];
for (let r = 0; r < runs; ++r) {
  seeks.push(await page.evaluate(([b, seconds]) => {
    const face = window.muzakPage.face;
    face.read('song.s3m', new Uint8Array(b));
    face.number('muzak_begin');
    const started = performance.now();
    face.number('muzak_seek', seconds - 1);
    return performance.now() - started;
  }, [seekBytes, song[1]]));
}
goals.push([`seek: to ${Math.floor(song[1] - 1)} s of ${path.basename(song[0])}, ms`, median(seeks).toFixed(1), median(seeks) <= 100]);

await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });
console.log('');
for (const [what, value, met] of goals) console.log(`${met ? 'met   ' : 'MISSED'} ${what}: ${value}`);
process.exit(goals.every(([, , met]) => met) ? 0 : 2);
