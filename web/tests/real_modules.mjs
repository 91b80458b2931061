// The real S3M modules that the native tests fetched from Debian's packages
// into their cache (MUZAK_MODULE_CACHE, else BUILD_DIR/real-modules), by
// path, sorted; none where they could not be fetched.
import fs from 'node:fs';
import path from 'node:path';

export function realModules(buildDir) {
  const cache = process.env.MUZAK_MODULE_CACHE || path.join(buildDir, 'real-modules');
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name.toLowerCase().endsWith('.s3m')) found.push(file);
    }
  };
  if (fs.existsSync(path.join(cache, 'unpacked'))) walk(path.join(cache, 'unpacked'));
  return found.sort();
}
