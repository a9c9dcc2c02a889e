// A count worker of the page (counting.js): its own instance of the program's
// kernels (mandel16_count.js and .wasm). Each work is a run of cell centres
// with the limit NMAX; the worker iterates them a kernel call at a time and
// posts every cell's progress now and then, and at the end, as the bytes of
// its reports. Works wait in turn while one is counted. Between two kernel
// calls the worker takes the page's messages: a drop ends the works of the
// scans before the one it names, the one being counted too, each reported
// ended (without cells), so that the page knows what the worker holds.
"use strict";

importScripts("mandel16_count.js");

// Progress between two reports of a long work: often enough that the page
// takes its cells' key polls within a frame.
const reportInterval = 8;
const reportBytes = 24;

const waiting = [];
let kernels = null;
let current = null;  // the work being counted

const begin = ({ scan, work, NMAX, centres }) => {
  const cells = centres.length / 2;
  const run = kernels._mandel16_count_new(cells, NMAX);
  kernels.HEAPF64.set(centres, kernels._mandel16_count_centres(run) >> 3);
  return { scan, work, cells, run, reported: performance.now() };
};

const end = (counted) => {
  kernels._mandel16_count_delete(counted.run);
  current = null;
};

const advance = (counted) => {
  const final = kernels._mandel16_count_advance(counted.run) !== 0;
  const now = performance.now();
  if (final || now - counted.reported >= reportInterval) {
    const address = kernels._mandel16_count_reports(counted.run);
    const records = kernels.HEAPU8.slice(address, address + counted.cells * reportBytes).buffer;
    postMessage({ scan: counted.scan, work: counted.work, final, records }, [records]);
    counted.reported = now;
  }
  if (final) end(counted);
};

// A kernel call per task: the messages that came meanwhile are taken first.
const next = new MessageChannel();
let scheduled = false;
const schedule = () => {
  if (scheduled || !kernels || (!current && waiting.length === 0)) return;
  scheduled = true;
  next.port2.postMessage(null);
};
next.port1.onmessage = () => {
  scheduled = false;
  if (!current && waiting.length > 0) current = begin(waiting.shift());
  if (current) advance(current);
  schedule();
};

const drop = (scan) => {
  const ended = [];
  if (current && current.scan < scan) {
    ended.push(current);
    end(current);
  }
  ended.push(...waiting.filter((held) => held.scan < scan));
  waiting.splice(0, waiting.length, ...waiting.filter((held) => held.scan >= scan));
  for (const held of ended) postMessage({ scan: held.scan, work: held.work, final: true, records: null });
};

onmessage = ({ data }) => {
  if (data.drop === undefined) waiting.push(data);
  else drop(data.drop);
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
