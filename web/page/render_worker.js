// A render off the page's main thread: the module rendered by an instance
// of its own, a stretch at a time, with its progress said after each; the
// page ends the worker to cancel it.
import { Face, flavour, instantiate } from './face.js';

const stretchFrames = 1 << 17;  // about 3 s of music a step

let face = null;

async function load() {
  const name = flavour();
  const glue = await import(`./muzak-${name}.js`);
  const wasm = await WebAssembly.compileStreaming(fetch(`./muzak-${name}.wasm`));
  face = new Face(await instantiate(glue.default, wasm));
}

// {module: {name, bytes}, options}: renders, posting {progress} and at the
// end {done: bytes, note} or {error}.
self.onmessage = async (event) => {
  const { module, options } = event.data;
  if (!face) await load();
  if (!face.read(module.name, module.bytes)) {
    self.postMessage({ error: face.error() });
    return;
  }
  const refused = face.text('muzak_render_begin', JSON.stringify(options));
  if (refused) {
    self.postMessage({ error: refused });
    return;
  }
  const note = face.text('muzak_render_note');
  let progress = 0;
  while (progress < 1) {
    progress = face.number('muzak_render_step', stretchFrames);
    self.postMessage({ progress });
  }
  const bytes = face.bytes(face.number('muzak_render_data'), face.number('muzak_render_size'));
  face.number('muzak_render_end');
  self.postMessage({ done: bytes, note }, [bytes.buffer]);
};
