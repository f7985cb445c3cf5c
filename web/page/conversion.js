// One file's conversion in the engine's memory, as the page's worker does it
// and the tests check it: the bytes copied into a block with the guard after
// them, converted in place, copied out. Returns { text } with the engine's
// own (Japanese) text, empty on success, and `output` on success.
'use strict';

function convertInEngine(engine, converter, bytes) {
  const size = bytes.length;
  const address = engine._malloc(size + engine.guardSize);
  if (!address) {
    return { text: engine.programTexts.noMemory };
  }
  try {
    // Read HEAPU8 after the allocation: growing the memory replaces it.
    engine.HEAPU8.set(bytes, address);
    const text = converter.convert(address, size);
    if (text !== '') {
      return { text };
    }
    return { text: '', output: engine.HEAPU8.slice(address, address + size) };
  } finally {
    engine._free(address);
  }
}

// The engine's texts as it reports them, before they are shown in the
// user's language.
function withProgramTexts(engine) {
  engine.programTexts = engine.pageTexts('ja', {});
  return engine;
}

if (typeof module !== 'undefined') {
  module.exports = { convertInEngine, withProgramTexts };
}
