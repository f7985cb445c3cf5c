// The page's worker: converts the files the page hands over, one message a
// file, so that the page stays responsive during a long run. A file comes as
// the File itself (a reference, nothing copied) and is read straight into
// the engine's memory; its output goes back as a Blob made from there (one
// copy, which the page writes or downloads as it is). A stop ends the
// worker itself (the page terminates it), so a file in progress is never
// half handed back.
'use strict';

let engineReady = null;
let converter = null;

function engine() {
  engineReady ??= createMivoEngine().then(withProgramTexts);
  return engineReady;
}

// The outputs kept for download as one zip (fflate), stored as they are:
// MIDI files are small, and a large batch is zipped in a moment.
function zipOutputs(id, outputs) {
  const entries = {};
  const reader = new FileReaderSync();
  for (const output of outputs) {
    entries[output.path] = [new Uint8Array(reader.readAsArrayBuffer(output.blob)), { level: 0 }];
  }
  const zipped = fflate.zipSync(entries);
  self.postMessage({ id, zip: zipped.buffer }, [zipped.buffer]);
}

// Makes the engine's memory ready for a file of `size` bytes while the user
// is still choosing: the block is grown and its pages touched once, then
// given back, and the file's own block reuses them. On a first file of
// 100 MB this takes a fifth off the conversion (bench/RESULTS.md).
async function prepareFor(size) {
  const ready = await engine();
  const address = ready._malloc(size + ready.guardSize);
  if (address) {
    ready.HEAPU8.fill(0, address, address + size + ready.guardSize);
    ready._free(address);
  }
}

self.onmessage = async (event) => {
  const { id, file, zip, prepare } = event.data;
  if (prepare !== undefined) {
    await prepareFor(prepare);
    return;
  }
  if (zip) {
    zipOutputs(id, zip);
    return;
  }
  const ready = await engine();
  converter ??= new ready.PageConverter();
  let result;
  try {
    const fill = (view) => readInto(file, view).catch((error) => {
      throw { readFailure: (error && error.name) || 'NotReadableError' };
    });
    result = await convertInEngine(ready, converter, file.size, fill,
                                   (view) => new Blob([view], { type: 'audio/midi' }));
  } catch (error) {
    if (error && error.readFailure) {
      // The read failed: the page names the cause.
      self.postMessage({ id, readFailure: error.readFailure });
      return;
    }
    // Only an allocation inside the engine throws (the offset lists of a
    // huge file); the module may be left unusable, so the next file gets a
    // new one.
    result = { text: ready.programTexts.noMemory };
    engineReady = null;
    converter = null;
  }
  self.postMessage({ id, text: result.text, output: result.output });
};

// The engine is made ready as soon as the worker starts, before the first file.
engine();
