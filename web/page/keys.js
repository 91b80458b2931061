// muzak-play's keys in the page: each key the browser names goes to the
// key map of the C++ (controls.h), unless a control that has the focus
// takes it itself (a text field its characters, a slider its arrows, a
// button Space and Enter).
export function takesKey(target, key) {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  if (tag === 'INPUT') {
    const type = target.type;
    if (type === 'range') return key.startsWith('Arrow') || key === 'Home' || key === 'End' || key.startsWith('Page');
    if (type === 'checkbox') return key === ' ';
    return type !== 'file' || key === ' ' || key === 'Enter';
  }
  if (tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable) return true;
  if (tag === 'CANVAS') return key.startsWith('Arrow') || key === 'Enter' || key === ' ';
  if (tag === 'BUTTON' || tag === 'A' || tag === 'LABEL') return key === ' ' || key === 'Enter';
  return false;
}

// The keys other than characters that the key map may know, by the names
// the browser gives them.
const browserNames = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Escape']);

export function listenForKeys(onKey) {
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const named = event.key.length === 1 || browserNames.has(event.key);
    if (!named || takesKey(event.target, event.key)) return;
    event.preventDefault();
    onKey(event.key);
  });
}
