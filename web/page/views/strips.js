// A strip per channel the module plays: its voice's level as the card plays
// it, with its mute and solo, which act as muzak-play's keys do.
export class StripsView {
  constructor(container, act) {
    this.container = container;
    this.act = act;
    this.strips = [];
  }

  // The channels of `played` (bit c - 1 for channel c).
  build(played, voices) {
    this.container.replaceChildren();
    this.strips = [];
    for (let c = 1; c <= 32; ++c) {
      if (!(played >>> (c - 1) & 1)) continue;
      const row = document.createElement('div');
      row.className = 'strip';
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = c;
      label.id = `strip-label-${c}`;
      const meter = document.createElement('meter');
      meter.min = 0;
      meter.max = 1;
      meter.value = 0;
      meter.setAttribute('aria-labelledby', label.id);
      meter.title = c > voices ? `channel ${c} has no voice` : `channel ${c}`;
      const mute = button('mute', `Mute channel ${c}`, () => this.act('mute', c));
      const solo = button('solo', `Solo channel ${c}`, () => this.act('solo', c));
      row.append(label, mute, solo, meter);
      this.container.append(row);
      this.strips.push({ channel: c, meter, mute, solo });
    }
  }

  show(state) {
    const heard = state.heard >>> 0;
    const played = state.played >>> 0;
    for (const s of this.strips) {
      const bit = 1 << (s.channel - 1);
      s.meter.value = state.levels[s.channel - 1];
      s.mute.setAttribute('aria-pressed', String(!(heard & bit)));
      s.solo.setAttribute('aria-pressed', String((heard & played) >>> 0 === bit >>> 0));
    }
  }
}

function button(text, label, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.setAttribute('aria-label', label);
  b.setAttribute('aria-pressed', 'false');
  b.addEventListener('click', onClick);
  return b;
}
