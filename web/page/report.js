// What the module holds and how it plays, from the code of muzak-render's
// --info and --json: the text as --info writes it, the findings with their
// first place a link there, the samples.
export class ReportView {
  constructor(face, seekRow) {
    this.face = face;
    this.seekRow = seekRow;
  }

  show() {
    const info = this.face.json('muzak_info_json');
    document.getElementById('info').textContent = this.face.text('muzak_info_text');
    const findings = document.getElementById('findings');
    findings.replaceChildren();
    document.getElementById('findings-part').hidden = info.compatibility.length === 0;
    for (const finding of info.compatibility) {
      const item = document.createElement('li');
      item.append(finding.text);
      if (finding.first) {
        const { order, row } = finding.first;
        const go = document.createElement('button');
        go.type = 'button';
        go.className = 'link';
        go.textContent = `order ${order}, row ${row}`;
        go.setAttribute('aria-label', `Go to order ${order}, row ${row}, where it first plays`);
        go.addEventListener('click', () => this.seekRow(order, row));
        item.append(' ', go);
      }
      findings.append(item);
    }
    document.getElementById('orders-stored').textContent = info.orders.stored.join(' ');
    document.getElementById('orders-played').textContent = info.orders.played.map((o) => `${o.order}:${o.pattern}`).join(' ');
    const body = document.querySelector('#samples tbody');
    body.replaceChildren();
    for (const s of info.samples) {
      const row = document.createElement('tr');
      const loop = s.loops ? `${s.loopBegin}–${s.loopEnd}` : '–';
      for (const value of [s.slot, s.name, s.length, loop, s.c2spd, s.volume]) {
        const cell = document.createElement('td');
        cell.textContent = value;
        row.append(cell);
      }
      body.append(row);
    }
    return info;
  }
}
