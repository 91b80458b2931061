// The width of a box in characters of its own monospace font: what the C++
// fits a line to, as muzak-play fits its lines to the terminal's columns.
// The C++ leaves a terminal's last column free (a terminal may wrap there);
// a box has no such column, so one more is asked for.
function columnsOf(element) {
  const probe = document.createElement('span');
  probe.textContent = '0'.repeat(100);
  probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre';
  element.append(probe);
  const each = probe.getBoundingClientRect().width / 100;
  probe.remove();
  return each > 0 ? Math.floor(element.clientWidth / each) + 1 : 0;
}

// Calls `then(columns)` now and whenever the box's width changes.
export function watchColumns(element, then) {
  let columns = -1;
  const measure = () => {
    const now = columnsOf(element);
    if (now !== columns) then((columns = now));
  };
  new ResizeObserver(measure).observe(element);
  measure();
}
