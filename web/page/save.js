// Saving: the render as a WAV file, the stems as a ZIP, the report as JSON.
// A render runs in a worker of its own, with its progress shown; Cancel
// ends the worker.
const field = (id) => document.getElementById(id);

export class Saving {
  constructor() {
    this.worker = null;
    field('render-cancel').addEventListener('click', () => this.cancel());
  }

  // Renders `module` with `options` (as muzak-render's: seconds, loops,
  // fade, gain, heard, seek, start, stems) and saves it as `fileName`.
  render(module, options, fileName) {
    this.cancel();
    const worker = new Worker(new URL('./render_worker.js', import.meta.url), { type: 'module' });
    this.worker = worker;
    field('render').hidden = false;
    field('render-progress').value = 0;
    field('saved').textContent = '';
    return new Promise((resolve) => {
      worker.onmessage = (event) => {
        const { progress, done, note, error } = event.data;
        if (progress !== undefined) field('render-progress').value = progress;
        if (done || error !== undefined) {
          this.finish();
          if (error) field('saved').textContent = error;
          else {
            download(new Blob([done]), fileName);
            field('saved').textContent = `${fileName} saved${note ? `; ${note}` : ''}`;
          }
          resolve(done);
        }
      };
      worker.postMessage({ module, options });
    });
  }

  cancel() {
    if (!this.worker) return;
    this.worker.terminate();
    this.finish();
    field('saved').textContent = 'render cancelled';
  }

  finish() {
    this.worker = null;
    field('render').hidden = true;
  }
}

export function download(blob, fileName) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}
