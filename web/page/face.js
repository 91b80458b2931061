// One instance of the compiled player in any of the page's scopes (the
// page, the AudioWorklet, a render worker), and its calls. The calls are
// the C++ face's own (web/face/): nothing of the player is done here.

// A module of one function that returns a v128: valid only where the
// browser runs WebAssembly SIMD.
const simdProbe = new Uint8Array([
  0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b, 3, 2, 1, 0,
  0x0a, 0x16, 1, 0x14, 0, 0xfd, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b,
]);

export function hasSimd() {
  return WebAssembly.validate(simdProbe);
}

// The build the browser runs: "simd" or "portable".
export function flavour() {
  return hasSimd() ? 'simd' : 'portable';
}

// An instance from a compiled WebAssembly.Module, with its glue's factory.
export function instantiate(createMuzak, wasmModule) {
  return createMuzak({
    // The glue's own look for the file needs URL, which a worklet lacks;
    // the module is compiled already.
    locateFile: (name) => name,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
      return {};
    },
    print() {},
    printErr(text) {
      console.warn(text);
    },
  });
}

// Calls of the face by name: strings and numbers in, a string or a number
// out.
export class Face {
  constructor(instance) {
    this.m = instance;
  }

  text(name, ...args) {
    return this.m.ccall(name, 'string', args.map(typeOf), args);
  }

  number(name, ...args) {
    return this.m.ccall(name, 'number', args.map(typeOf), args);
  }

  json(name, ...args) {
    return JSON.parse(this.text(name, ...args));
  }

  // muzak_read with the module's bytes: true when it is a module the player
  // takes, else muzak_error() says why.
  read(name, bytes) {
    const at = this.m._malloc(Math.max(1, bytes.length));
    this.m.HEAPU8.set(bytes, at);
    const good = this.m.ccall('muzak_read', 'number', ['string', 'number', 'number'], [name, at, bytes.length]);
    this.m._free(at);
    return Boolean(good);
  }

  error() {
    return this.text('muzak_error');
  }

  // A copy of `size` bytes of the instance's memory from `at`.
  bytes(at, size) {
    return this.m.HEAPU8.slice(at, at + size);
  }
}

function typeOf(value) {
  return typeof value === 'string' ? 'string' : 'number';
}
