// The sound: an AudioContext at the card's own rate and the worklet that
// plays the module in it. Calls of the face go to the worklet's instance;
// where the play stands comes back to `onState`.
export const cardRate = 41160;

export class Audio {
  constructor(wasmModule, simd, onState) {
    this.wasmModule = wasmModule;
    this.simd = simd;
    this.onState = onState;
    this.context = null;
    this.node = null;
    this.replies = new Map();
    this.nextId = 0;
    this.kept = new Map();
  }

  // The context and the worklet, made once at the first use (a browser
  // lets sound start only from a user's action; the context then resumes).
  start() {
    this.started ??= this.make();
    return this.started;
  }

  async make() {
    // A browser that refuses the card's rate plays at its own, and the
    // player converts to it as muzak-render --rate does.
    const asked = Number(new URLSearchParams(location.search).get('rate')) || cardRate;
    try {
      this.context = new AudioContext({ sampleRate: asked, latencyHint: 'playback' });
    } catch {
      this.context = new AudioContext({ latencyHint: 'playback' });
    }
    await this.context.audioWorklet.addModule(new URL('./worklet.js', import.meta.url));
    this.node = new AudioWorkletNode(this.context, 'muzak-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { wasmModule: this.wasmModule, simd: this.simd, rate: this.context.sampleRate },
    });
    for (const [call, args] of this.kept) this.node.port.postMessage({ call, args, returns: 'number' });
    this.node.connect(this.context.destination);
    this.node.port.onmessage = (event) => this.receive(event.data);
    this.node.onprocessorerror = (event) => console.error('the player stopped:', event.message || event);
  }

  receive(message) {
    if (message.failed) console.error('the player failed:', message.failed);
    if (message.state) this.onState(JSON.parse(message.state));
    if (message.id !== undefined) {
      this.replies.get(message.id)?.(message.value);
      this.replies.delete(message.id);
    }
    if (message.loaded !== undefined) this.loaded?.(message);
  }

  // Plays a module from its start (paused there, where asked); resolves
  // to {loaded, error}.
  async play(module, paused = false) {
    await this.start();
    const answer = new Promise((resolve) => (this.loaded = resolve));
    this.node.port.postMessage({ module, paused });
    if (!paused) this.resume();
    return answer;
  }

  resume() {
    return this.context?.resume();
  }

  // A call of the face in the worklet; resolves to what it returns.
  call(name, args = [], returns = 'number') {
    if (!this.node) return Promise.resolve(undefined);
    const id = this.nextId++;
    const reply = new Promise((resolve) => this.replies.set(id, resolve));
    this.node.port.postMessage({ call: name, args, returns, id });
    return reply;
  }

  // A call that sets something for as long as it is not set again (the
  // width of the status line): made now, and first of all in a worklet
  // made later.
  keep(name, args) {
    this.kept.set(name, args);
    return this.call(name, args);
  }

  // The next frames of the play, interleaved (see the worklet's take()).
  take(frames) {
    const id = this.nextId++;
    const reply = new Promise((resolve) => this.replies.set(id, resolve));
    this.node.port.postMessage({ take: frames, id });
    return reply;
  }

  // The seconds of sound between the worklet and the ears.
  latency() {
    return this.context ? (this.context.outputLatency || 0) + (this.context.baseLatency || 0) : 0;
  }
}
