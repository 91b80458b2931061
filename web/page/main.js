// The page: a module opened (a file, a drop, ?module=URL or the demo) is
// read by the page's own instance of the player, which says what is not a
// module and tells what the module holds; the worklet plays it; the views
// show where it is; a worker renders what is saved.
import createPortable from './muzak-portable.js';
import createSimd from './muzak-simd.js';
import { Audio } from './audio.js';
import { watchColumns } from './columns.js';
import { Face, flavour, instantiate } from './face.js';
import { listenForKeys } from './keys.js';
import { ReportView } from './report.js';
import { Saving, download } from './save.js';
import { MapView } from './views/map.js';
import { PositionView } from './views/position.js';
import { RowsView } from './views/rows.js';
import { StripsView } from './views/strips.js';

const field = (id) => document.getElementById(id);
const simd = flavour() === 'simd';

const wasm = await WebAssembly.compileStreaming(fetch(simd ? './muzak-simd.wasm' : './muzak-portable.wasm'));
const face = new Face(await instantiate(simd ? createSimd : createPortable, wasm));

let latest = null;  // the worklet's last state
let current = null;  // {name, bytes} of the module playing
const audio = new Audio(wasm, simd, (state) => (latest = state));
const position = new PositionView();
const strips = new StripsView(field('strips'), (name, channel) => action(name, channel));
const rows = new RowsView(field('rows'), face);
const map = new MapView(field('map'), (order, row) => seekRow(order, row));
const report = new ReportView(face, (order, row) => seekRow(order, row));
const saving = new Saving();

function say(text) {
  field('message').textContent = text;
}

// A module by name and bytes: refused in the tools' words while the one
// playing goes on, or played from its start.
async function open(name, bytes, paused = false, quiet = false) {
  if (!face.read(name, bytes)) {
    say(face.error());
    return false;
  }
  // A file cut short plays on, said as the tools say it.
  const warning = face.text('muzak_warning');
  if (warning || !quiet) say(warning);
  face.number('muzak_analyse');
  current = { name, bytes };
  const info = report.show();
  field('title').textContent = info.title ? `${info.title} (${name})` : name;
  map.build(face.json('muzak_pass_map'));
  rows.clear();
  for (const id of ['play', 'stop', 'seek', 'save-wav', 'save-stems', 'save-json']) field(id).disabled = false;
  latest = null;
  const played = await audio.play({ name, bytes }, paused);
  if (!played.loaded) say(played.error);
  return played.loaded;
}

// Several files chosen or dropped at once play in turn, n and p moving
// between them as in muzak-play; one that is not a module is said and
// passed by.
let list = [];
let listed = -1;

async function openFiles(files) {
  list = [...files];
  listed = -1;
  say('');
  await step(1);
}

function forgetList() {
  list = [];
  listed = -1;
  audio.call('muzak_set_file', [0, 1]);
}

async function step(direction) {
  for (let i = listed + direction; i >= 0 && i < list.length; i += direction) {
    const file = list[i];
    if (await open(file.name, new Uint8Array(await file.arrayBuffer()), false, true)) {
      listed = i;
      audio.call('muzak_set_file', [i + 1, list.length]);
      return;
    }
  }
}

// The demo's module, as muzak-demo writes it, offered paused.
function openDemo(paused = false) {
  forgetList();
  face.number('muzak_demo');
  const bytes = face.bytes(face.number('muzak_module_data'), face.number('muzak_module_size'));
  return open('muzak.pcx', bytes, paused);
}

// ?module=URL, from this page's own site only; false where none is asked.
async function openFromAddress() {
  const asked = new URLSearchParams(location.search).get('module');
  if (!asked) return false;
  await fetchAndOpen(asked);
  return true;
}

async function fetchAndOpen(asked) {
  forgetList();
  const url = new URL(asked, location.href);
  if (url.origin !== location.origin) {
    say(`${asked}: only modules from this page's own site are fetched`);
    return false;
  }
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    say(`cannot read ${asked}: ${error.message}`);
    return false;
  }
  if (!response.ok) {
    say(`cannot read ${asked}: ${response.status} ${response.statusText}`);
    return false;
  }
  return open(decodeURIComponent(url.pathname.split('/').pop()) || 'module', new Uint8Array(await response.arrayBuffer()));
}

function action(name, channel = 0) {
  audio.resume();
  return audio.call('muzak_action', [name, channel], 'string').then(effect);
}

function seekRow(order, row) {
  audio.resume();
  audio.call('muzak_seek_row', [order, row]);
}

// What a key asks of the page itself.
function effect(answer) {
  if (!answer) return;
  const asked = JSON.parse(answer);
  const panels = { keys: 'keys', meters: 'channels', rows: 'rows-view', facts: 'report' };
  if (asked.panel) field(panels[asked.panel]).scrollIntoView({ block: 'nearest' });
  if (asked.fileStep) step(asked.fileStep);
}

// The views, at the display's rate, from the latest state (none while
// nothing moves).
let shown = null;
function frame() {
  if (latest && latest !== shown && latest.order !== undefined) {
    shown = latest;
    position.show(latest);
    strips.show(latest);
    rows.show(latest, latest.played);
    map.show(latest);
    if (strips.built !== current) {
      strips.build(latest.played, latest.voices);
      strips.built = current;
    }
  }
  requestAnimationFrame(frame);
}

// The controls.
field('file').addEventListener('change', (event) => {
  if (event.target.files.length) openFiles(event.target.files);
  event.target.value = '';
});
field('demo').addEventListener('click', () => openDemo());
field('play').addEventListener('click', () => {
  if (latest?.finished) audio.call('muzak_seek', [0]).then(() => audio.call('muzak_pause', [0]));
  else action('pause');
});
field('stop').addEventListener('click', () => action('quit'));
field('loop').addEventListener('change', () => action('loop'));
field('gain').addEventListener('input', (event) => {
  field('gain-value').value = `${event.target.value} dB`;
  audio.call('muzak_set_gain', [Number(event.target.value)]);
});
// A seek bar dragged asks for one move at a time: the latest place once the
// move before has landed.
let seeking = null;
let nextSeek = null;
function seekTo(seconds) {
  nextSeek = seconds;
  if (seeking) return;
  seeking = audio.call('muzak_seek', [nextSeek]).then(() => {
    seeking = null;
    if (nextSeek !== seconds) seekTo(nextSeek);
  });
}
field('seek').addEventListener('input', (event) => seekTo(Number(event.target.value)));
// A time as --seek takes it, a place as --start takes it: the C++ reads
// them and says what it does not take.
for (const [form, input, call] of [['goto-time', 'time-place', 'muzak_seek_time'], ['goto-row', 'row-place', 'muzak_seek_place']]) {
  field(form).addEventListener('submit', async (event) => {
    event.preventDefault();
    audio.resume();
    say((await audio.call(call, [field(input).value.trim()], 'string')) || '');
  });
}
field('save-wav').addEventListener('click', () => save({}, '.wav'));
field('save-stems').addEventListener('click', () => save({ stems: true }, '-stems.zip'));
field('save-json').addEventListener('click', () => {
  download(new Blob([face.text('muzak_info_json')], { type: 'application/json' }), baseName() + '.json');
});

function baseName() {
  return current ? current.name.replace(/\.[^.]*$/, '') : 'module';
}

// A render with the options the page shows: the channels heard and the
// gain as they are now, the passes (or the seconds) and the fade as asked.
function save(options, suffix) {
  if (!current) return;
  const all = {
    loops: Number(field('save-loops').value) || 1,
    seconds: Number(field('save-seconds').value) || 0,
    fade: field('save-fade').checked,
    gain: Number(field('gain').value),
    heard: latest ? latest.heard >>> 0 : 0xffffffff,
    ...options,
  };
  saving.render(current, all, baseName() + suffix);
}

// Dropping a file anywhere.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  field('drop').hidden = false;
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) field('drop').hidden = true;
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  field('drop').hidden = true;
  if (event.dataTransfer.files.length) openFiles(event.dataTransfer.files);
});

listenForKeys((key) => {
  audio.resume();
  audio.call('muzak_key', [key], 'string').then(effect);
});

// The status line fitted to its box, as muzak-play fits it to the terminal.
watchColumns(field('status'), (columns) => audio.keep('muzak_set_status_columns', [columns]));
field('keys-line').textContent = face.text('muzak_keys');
requestAnimationFrame(frame);
window.muzakPage = { open, face, audio, state: () => latest, simd };
if (!(await openFromAddress())) await openDemo(true);
