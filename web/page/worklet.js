// The AudioWorklet that plays the module: its own instance of the player
// renders every block the browser asks for, in the audio thread, so that
// nothing the page does holds the sound up. Controls arrive as calls of the
// face; where the play stands goes back to the page a few times a frame.
import createPortable from './muzak-portable.js';
import createSimd from './muzak-simd.js';
import { Face, instantiate } from './face.js';

// A worklet has no performance clock. The machine reads a steady clock only
// where it is reset (its time here is virtual), so the date serves.
if (typeof globalThis.performance === 'undefined') globalThis.performance = { now: () => Date.now() };

const blockFrames = 128;
const blocksPerState = 4;  // about 12 ms at the card's rate

class MuzakPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasmModule, simd, rate } = options.processorOptions;
    this.face = null;
    this.playing = false;
    this.blocks = 0;
    this.queue = [];
    this.port.onmessage = (event) => (this.face ? this.receive(event.data) : this.queue.push(event.data));
    instantiate(simd ? createSimd : createPortable, wasmModule).then((instance) => {
      this.face = new Face(instance);
      this.left = instance._malloc(4 * blockFrames);
      this.right = instance._malloc(4 * blockFrames);
      this.face.number('muzak_set_output_rate', Math.round(rate));
      for (const message of this.queue) this.receive(message);
      this.queue = [];
      this.port.postMessage({ ready: true });
    }, (error) => this.port.postMessage({ failed: String(error) }));
  }

  // {module: {name, bytes}, paused} plays a module from its start (or
  // stands paused there); {call, args, returns, id} calls the face, and the
  // answer goes back with the id; {take: frames, id} see take().
  receive(message) {
    try {
      this.act(message);
    } catch (error) {
      this.port.postMessage({ failed: `${error}`, id: message.id });
    }
  }

  act(message) {
    if (message.module) {
      const good = this.face.read(message.module.name, message.module.bytes) && this.face.number('muzak_begin');
      this.playing = Boolean(good);
      if (good && message.paused) this.face.number('muzak_pause', 1);
      this.port.postMessage({ loaded: this.playing, error: this.playing ? '' : this.face.error() });
    } else if (message.take) {
      this.port.postMessage({ id: message.id, value: this.take(message.take) });
      return;
    } else if (message.call) {
      const value = message.returns === 'string'
        ? this.face.text(message.call, ...message.args)
        : this.face.number(message.call, ...message.args);
      if (message.id !== undefined) this.port.postMessage({ id: message.id, value });
    }
    this.sendState();
  }

  // The next `frames` frames, interleaved, as the ears would get them had
  // the play not been paused; paused again after them. For checking the
  // sound against muzak-render's.
  take(frames) {
    const m = this.face.m;
    const left = m._malloc(4 * frames);
    const right = m._malloc(4 * frames);
    this.face.number('muzak_pause', 0);
    m._muzak_play(left, right, frames);
    this.face.number('muzak_pause', 1);
    const out = new Float32Array(2 * frames);
    for (let f = 0; f < frames; ++f) {
      out[2 * f] = m.HEAPF32[(left >> 2) + f];
      out[2 * f + 1] = m.HEAPF32[(right >> 2) + f];
    }
    m._free(left);
    m._free(right);
    return out;
  }

  sendState() {
    if (this.playing) this.port.postMessage({ state: this.face.text('muzak_state') });
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (!this.playing || !left) return true;
    const frames = left.length;
    const m = this.face.m;
    m._muzak_play(this.left, this.right, frames);
    left.set(m.HEAPF32.subarray(this.left >> 2, (this.left >> 2) + frames));
    if (right) right.set(m.HEAPF32.subarray(this.right >> 2, (this.right >> 2) + frames));
    if (++this.blocks % blocksPerState === 0) this.sendState();
    return true;
  }
}

registerProcessor('muzak-player', MuzakPlayer);
