// The map of the whole pass: the rows in the order they play across,
// channels down, a mark where a note starts; the place playing moves over
// it, and a click goes to the row under it.
export class MapView {
  constructor(canvas, seekRow) {
    this.canvas = canvas;
    this.seekRow = seekRow;
    this.map = null;
    this.frame = -1;
    canvas.addEventListener('click', (event) => this.click(event));
  }

  build(map) {
    this.map = map;
    this.channels = [];
    for (let c = 0; c < 32; ++c) if (map.channels >>> c & 1) this.channels.push(c);
    this.background = null;
    this.frame = -1;
    this.draw();
  }

  // The notes, drawn once into a picture of their own at the canvas's size.
  paintNotes(width, height) {
    const picture = new OffscreenCanvas(width, height);
    const g = picture.getContext('2d');
    const style = getComputedStyle(this.canvas);
    g.fillStyle = style.getPropertyValue('--map-back') || '#111';
    g.fillRect(0, 0, width, height);
    const rows = this.map.rows;
    const lane = height / Math.max(1, this.channels.length);
    g.fillStyle = style.getPropertyValue('--map-order') || '#333';
    for (let i = 1; i < rows.length; ++i)
      if (rows[i][1] !== rows[i - 1][1]) g.fillRect(Math.floor((i * width) / rows.length), 0, 1, height);
    g.fillStyle = style.getPropertyValue('--map-note') || '#6c6';
    const w = Math.max(1, width / rows.length);
    rows.forEach((row, i) => {
      const notes = row[4] >>> 0;
      this.channels.forEach((c, k) => {
        if (notes >>> c & 1) g.fillRect((i * width) / rows.length, k * lane + 1, w, Math.max(1, lane - 2));
      });
    });
    return picture;
  }

  // The row of the pass playing at `frame` (the last that began by then).
  rowAt(frame) {
    const rows = this.map.rows;
    let low = 0;
    let high = rows.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (rows[mid][0] <= frame) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  show(state) {
    if (!this.map || state.frame === this.frame) return;
    this.frame = state.frame;
    this.draw();
  }

  draw() {
    if (!this.map || this.map.rows.length === 0) return;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * devicePixelRatio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * devicePixelRatio));
    if (this.canvas.width !== width || this.canvas.height !== height || !this.background) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.background = this.paintNotes(width, height);
    }
    const g = this.canvas.getContext('2d');
    g.drawImage(this.background, 0, 0);
    if (this.frame >= 0) {
      const x = (this.rowAt(this.frame) * width) / this.map.rows.length;
      g.fillStyle = getComputedStyle(this.canvas).getPropertyValue('--map-place') || '#fc3';
      g.fillRect(Math.floor(x), 0, Math.max(2, devicePixelRatio * 2), height);
    }
  }

  click(event) {
    if (!this.map || this.map.rows.length === 0) return;
    const box = this.canvas.getBoundingClientRect();
    const i = Math.min(this.map.rows.length - 1, Math.floor(((event.clientX - box.left) / box.width) * this.map.rows.length));
    const [, order, , row] = this.map.rows[Math.max(0, i)];
    this.seekRow(order, row);
  }
}
