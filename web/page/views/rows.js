// The rows around the one playing, as muzak-play's rows view writes them.
export class RowsView {
  constructor(pre, face) {
    this.pre = pre;
    this.face = face;
    this.shown = '';
  }

  show(state, channels) {
    const at = `${state.pattern}:${state.row}:${channels}`;
    if (at === this.shown || state.order < 0) return;
    this.shown = at;
    this.pre.textContent = this.face.text('muzak_rows', state.pattern, state.row, 9, channels, 0);
  }

  clear() {
    this.shown = '';
    this.pre.textContent = '';
  }
}
