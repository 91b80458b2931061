// The rows around the one playing, as muzak-play's rows view writes them:
// as many channels as fit the box's width.
import { watchColumns } from '../columns.js';

export class RowsView {
  constructor(pre, face) {
    this.pre = pre;
    this.face = face;
    this.shown = '';
    this.columns = 0;
    this.last = null;
    watchColumns(pre, (columns) => {
      this.columns = columns;
      if (this.last) this.show(...this.last);
    });
  }

  show(state, channels) {
    this.last = [state, channels];
    const at = `${state.pattern}:${state.row}:${channels}:${this.columns}`;
    if (at === this.shown || state.order < 0) return;
    this.shown = at;
    this.pre.textContent = this.face.text('muzak_rows', state.pattern, state.row, 9, channels, this.columns);
  }

  clear() {
    this.shown = '';
    this.last = null;
    this.pre.textContent = '';
  }
}
