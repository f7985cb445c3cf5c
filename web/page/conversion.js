// One file's conversion in the engine's memory, as the page's worker does it
// and the tests check it: a block of `size` bytes and the guard after them,
// filled by `fill(view)` (which may be async; a failure it throws passes on),
// converted in place, and on success handed to `takeOutput` as a view of the
// engine's memory, valid only during the call (it copies the bytes out).
// Resolves with { text }: the engine's own (Japanese) text, empty on success,
// and on success `output`, what `takeOutput` returned.
'use strict';

// Files below this size are read in one request (readInto).
const kWholeReadMaxBytes = 4 << 20;

async function convertInEngine(engine, converter, size, fill, takeOutput) {
  return withFileInEngine(engine, size, fill, (address) => {
    const text = converter.convert(address, size);
    if (text !== '') {
      return { text };
    }
    return { text: '', output: takeOutput(engine.HEAPU8.subarray(address, address + size)) };
  });
}

// The same block, filled, handed to `use(address)`; { text } of the
// engine's memory text when there is no room for it.
async function withFileInEngine(engine, size, fill, use) {
  const address = engine._malloc(size + engine.guardSize);
  if (!address) {
    return { text: engine.programTexts.noMemory };
  }
  try {
    // HEAPU8 is taken after the allocation: growing the memory replaces it;
    // nothing allocates while the block is filled.
    await fill(engine.HEAPU8.subarray(address, address + size));
    return use(address);
  } finally {
    engine._free(address);
  }
}

// Reads `file` (a Blob) into `view`: a large one chunk by chunk as the
// browser delivers it, so that no copy of the whole file is made besides the
// one in the engine's memory; a small one in one request, since each chunk
// costs a round trip to the browser.
async function readInto(file, view) {
  if (file.size < kWholeReadMaxBytes && typeof FileReaderSync !== 'undefined') {
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
    if (bytes.length !== view.length) {
      throw new DOMException('the file changed while it was read', 'NotReadableError');
    }
    view.set(bytes);
    return;
  }
  const reader = file.stream().getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    if (at + value.length > view.length) {
      throw new DOMException('the file grew while it was read', 'NotReadableError');
    }
    view.set(value, at);
    at += value.length;
  }
  if (at !== view.length) {
    throw new DOMException('the file shrank while it was read', 'NotReadableError');
  }
}

// The engine's texts as it reports them, before they are shown in the
// user's language.
function withProgramTexts(engine) {
  engine.programTexts = engine.pageTexts('ja', {});
  return engine;
}

if (typeof module !== 'undefined') {
  module.exports = { convertInEngine, withFileInEngine, readInto, withProgramTexts };
}
