// A count worker of the page (counting.js): its own instance of the program's
// kernels (mandel16_count.js and .wasm). Each work is a run of cell centres
// with the limit NMAX; the worker iterates them a kernel call at a time and
// posts every cell's progress now and then, and at the end, as the bytes of
// its reports. Works wait in turn while one is counted; a new scan's begin
// drops those of the scans before it.
"use strict";

importScripts("mandel16_count.js");

// Progress between two reports of a long work: often enough that the page
// takes its cells' key polls within a frame.
const reportInterval = 8;
const reportBytes = 24;

const waiting = [];
let kernels = null;

const count = ({ scan, work, NMAX, centres }) => {
  const cells = centres.length / 2;
  const run = kernels._mandel16_count_new(cells, NMAX);
  kernels.HEAPF64.set(centres, kernels._mandel16_count_centres(run) >> 3);
  let reported = performance.now();
  for (;;) {
    const final = kernels._mandel16_count_advance(run) !== 0;
    const now = performance.now();
    if (final || now - reported >= reportInterval) {
      const address = kernels._mandel16_count_reports(run);
      const records = kernels.HEAPU8.slice(address, address + cells * reportBytes).buffer;
      postMessage({ scan, work, final, records }, [records]);
      reported = now;
    }
    if (final) break;
  }
  kernels._mandel16_count_delete(run);
};

// One work per task: the messages that came meanwhile are taken first, so
// that a new scan's begin drops the works of the scans before it.
const next = new MessageChannel();
let scheduled = false;
const schedule = () => {
  if (scheduled || !kernels || waiting.length === 0) return;
  scheduled = true;
  next.port2.postMessage(null);
};
next.port1.onmessage = () => {
  scheduled = false;
  if (waiting.length > 0) count(waiting.shift());
  schedule();
};

onmessage = ({ data }) => {
  if (data.begin === undefined) {
    waiting.push(data);
  } else {
    // Reported as ended, so that the page knows what this worker holds.
    const dropped = waiting.filter(({ scan }) => scan < data.begin);
    waiting.splice(0, waiting.length, ...waiting.filter(({ scan }) => scan >= data.begin));
    for (const { scan, work } of dropped) postMessage({ scan, work, final: true, records: null });
  }
  schedule();
};

// The browser first runs the kernels from code compiled in haste, and a
// call it has begun goes on in that code: a first count, while the dialog is
// answered, has the optimised code ready for the first picture's.
const warmUp = () => {
  const cells = 256;
  const centres = new Float64Array(2 * cells);
  for (let i = 0; i < cells; ++i) centres.set([-0.7436447 + i * 1e-7, 0.1318259], 2 * i);
  const run = kernels._mandel16_count_new(cells, 1000);
  kernels.HEAPF64.set(centres, kernels._mandel16_count_centres(run) >> 3);
  while (kernels._mandel16_count_advance(run) === 0) {}
  kernels._mandel16_count_delete(run);
};

mandel16CountModule().then((module) => {
  kernels = module;
  warmUp();
  schedule();
}, () => postMessage({ failed: true }));
