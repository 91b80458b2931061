// Where the song is: order, pattern, row, time, speed and tempo, the time
// bar and the status line, as the worklet's state says them.
const field = (id) => document.getElementById(id);

export class PositionView {
  constructor() {
    this.seek = field('seek');
    this.time = field('time');
    this.status = field('status');
    this.play = field('play');
    this.loop = field('loop');
    this.dragging = false;
    this.seek.addEventListener('pointerdown', () => (this.dragging = true));
    this.seek.addEventListener('change', () => (this.dragging = false));
  }

  show(state) {
    if (state.order === undefined) return;
    const played = state.order >= 0;
    field('pos-order').textContent = played ? state.order : '–';
    field('pos-pattern').textContent = played ? state.pattern : '–';
    field('pos-row').textContent = played ? state.row : '–';
    field('pos-speed').textContent = state.speed;
    field('pos-tempo').textContent = state.tempo;
    const time = state.clock;
    const length = state.lengthClock;
    field('pos-time').textContent = time;
    this.time.value = `${time} / ${length}`;
    this.seek.max = Math.max(0.1, state.length).toFixed(1);
    if (!this.dragging) this.seek.value = state.seconds.toFixed(1);
    this.seek.setAttribute('aria-valuetext', `${time} of ${length}`);
    this.status.textContent = state.status;
    const playing = !state.paused && !state.finished;
    this.play.textContent = playing ? 'Pause' : 'Play';
    this.play.setAttribute('aria-pressed', String(playing));
    this.loop.checked = state.looping;
    // The gain as the keys leave it, unless the slider is in a hand.
    const gain = field('gain');
    if (document.activeElement !== gain && Number(gain.value) !== state.gain) {
      gain.value = state.gain;
      field('gain-value').value = `${state.gain} dB`;
    }
  }
}
