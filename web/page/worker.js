// The page's worker: converts the files the page hands over, one message a
// file, so that the page stays responsive during a long run. The bytes come
// and go as transferable buffers. A stop ends the worker itself (the page
// terminates it), so a file in progress is never half handed back.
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
  for (const output of outputs) {
    entries[output.path] = [output.bytes, { level: 0 }];
  }
  const zipped = fflate.zipSync(entries);
  self.postMessage({ id, zip: zipped.buffer }, [zipped.buffer]);
}

self.onmessage = async (event) => {
  const { id, bytes, zip } = event.data;
  if (zip) {
    zipOutputs(id, zip);
    return;
  }
  const ready = await engine();
  converter ??= new ready.PageConverter();
  let result;
  try {
    result = convertInEngine(ready, converter, new Uint8Array(bytes));
  } catch (error) {
    // Only an allocation inside the engine throws (the offset lists of a
    // huge file); the module may be left unusable, so the next file gets a
    // new one.
    result = { text: ready.programTexts.noMemory };
    engineReady = null;
    converter = null;
  }
  if (result.output) {
    self.postMessage({ id, text: '', output: result.output.buffer }, [result.output.buffer]);
  } else {
    self.postMessage({ id, text: result.text });
  }
};
