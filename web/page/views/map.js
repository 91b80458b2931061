// The map of the whole pass: the rows in the order they play across,
// channels down, a mark where a note starts; the place playing moves over
// it, and a click goes to the row under it. From the keyboard, with the map
// focused, left and right choose the start of an order and Enter goes there.
export class MapView {
  constructor(canvas, seekRow) {
    this.canvas = canvas;
    this.seekRow = seekRow;
    this.map = null;
    this.frame = -1;
    this.chosen = -1;  // the row chosen from the keyboard
    canvas.addEventListener('click', (event) => this.click(event));
    canvas.addEventListener('keydown', (event) => this.key(event));
    canvas.addEventListener('blur', () => {
      this.chosen = -1;
      this.draw();
    });
  }

  key(event) {
    if (!this.map || this.map.rows.length === 0) return;
    const rows = this.map.rows;
    const from = this.chosen >= 0 ? this.chosen : this.rowAt(Math.max(0, this.frame));
    // Where each order's run of rows begins.
    const starts = rows.flatMap((row, i) => (i === 0 || row[1] !== rows[i - 1][1] ? [i] : []));
    let to = from;
    if (event.key === 'ArrowRight') {
      to = starts.find((i) => i > from) ?? from;
    } else if (event.key === 'ArrowLeft') {
      to = starts.filter((i) => i < from).pop() ?? 0;
    } else if (event.key === 'Enter' || event.key === ' ') {
      const [, order, , row] = rows[from];
      this.seekRow(order, row);
      this.chosen = -1;
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (to !== from) this.chosen = to;
    const [, order, , row] = rows[this.chosen >= 0 ? this.chosen : from];
    this.canvas.setAttribute('aria-valuetext', `order ${order}, row ${row}`);
    this.draw();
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
    const style = getComputedStyle(this.canvas);
    if (this.frame >= 0) {
      const x = (this.rowAt(this.frame) * width) / this.map.rows.length;
      g.fillStyle = style.getPropertyValue('--map-place') || '#fc3';
      g.fillRect(Math.floor(x), 0, Math.max(2, devicePixelRatio * 2), height);
    }
    if (this.chosen >= 0) {
      const x = (this.chosen * width) / this.map.rows.length;
      g.fillStyle = style.getPropertyValue('--map-chosen') || '#fff';
      for (let y = 0; y < height; y += 6 * devicePixelRatio) g.fillRect(Math.floor(x), y, Math.max(2, devicePixelRatio * 2), 3 * devicePixelRatio);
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
