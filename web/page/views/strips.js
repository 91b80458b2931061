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

  // A channel's mute is pressed while the mix leaves it out, its solo while
  // the mix hears it alone (the channel the same solo again lets go of).
  show(state) {
    for (const s of this.strips) {
      const c = s.channel - 1;
      s.meter.value = state.levels[c];
      s.mute.setAttribute('aria-pressed', String(!(state.heard >>> c & 1)));
      s.solo.setAttribute('aria-pressed', String(Boolean(state.solo >>> c & 1)));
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
