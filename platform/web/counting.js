// The page's count workers: a worker per core the browser reports
// (count_worker.js, each with its own instance of the program's kernels),
// to which the program hands runs of cell centres and from which it takes
// the cells' progress back (platform/web_counters.cpp). Plain workers and
// messages: nothing asks the server for more than its files. Where the
// browser has no workers, or none loads, there are none, and the program
// counts on the page's thread as before.
"use strict";

const mandel16Counting = (() => {
  // Works a worker holds at once: the next is there when it finishes one.
  const worksPerWorker = 2;
  // The bytes of a cell's report (OutsideCellCount).
  const reportBytes = 24;

  // The page's tests read worksHandedOut.
  const counting = { worksHandedOut: 0 };
  const workers = [];
  let alive = 0;
  let scan = 0;
  let NMAX = 0;
  const reports = [];
  let wake = null;

  const woken = () => {
    if (!wake) return;
    const resolve = wake;
    wake = null;
    resolve();
  };

  // A failed worker's works of this scan are counted by the program instead.
  const fail = (entry) => {
    if (!entry.alive) return;
    entry.alive = false;
    alive -= 1;
    entry.worker.terminate();
    for (const held of entry.works) {
      if (held.scan === scan) reports.push({ work: held.work, final: true, lost: true, records: null });
    }
    entry.works = [];
    woken();
  };

  const start = () => {
    const entry = { worker: new Worker("count_worker.js"), works: [], alive: true };
    // A worker reports each work's progress in the order it was handed its
    // works. Nothing of a failed worker counts: its works are reported lost.
    entry.worker.onmessage = ({ data }) => {
      if (!entry.alive) return;
      if (data.failed) {
        fail(entry);
        return;
      }
      if (data.final) entry.works.shift();
      if (data.scan === scan) {
        reports.push(data);
        woken();
      }
    };
    entry.worker.onerror = (event) => {
      event.preventDefault();
      fail(entry);
    };
    workers.push(entry);
    alive += 1;
  };
  // Made once the program waits for its first key, so that they load while
  // the dialog is answered and leave the program's own start the CPUs.
  const startAll = () => {
    const cores = Math.max(1, navigator.hardwareConcurrency || 1);
    try {
      for (let i = 0; i < cores; ++i) start();
    } catch {
      // A browser that refuses workers: the ones made so far count.
    }
  };
  window.addEventListener("programwaiting", () => {
    if (typeof Worker === "function") setTimeout(startAll, 0);
  }, { once: true });

  counting.size = () => alive;
  // The works of the scans before are dropped, the ones being counted too.
  const newScan = () => {
    scan += 1;
    reports.length = 0;
    for (const entry of workers) if (entry.alive) entry.worker.postMessage({ drop: scan });
  };
  counting.begin = (limit) => {
    newScan();
    NMAX = limit;
  };
  counting.end = newScan;
  counting.hasRoom = () => workers.some((entry) => entry.alive && entry.works.length < worksPerWorker);
  counting.handOut = (work, centres) => {
    let chosen = null;
    for (const entry of workers) {
      if (entry.alive && (!chosen || entry.works.length < chosen.works.length)) chosen = entry;
    }
    const copy = centres.slice();
    chosen.works.push({ scan, work });
    counting.worksHandedOut += 1;
    chosen.worker.postMessage({ scan, work, NMAX, centres: copy }, [copy.buffer]);
  };
  counting.reportCells = () => {
    if (reports.length === 0) return -1;
    return reports[0].records ? reports[0].records.byteLength / reportBytes : 0;
  };
  counting.takeReport = (heap32, header, heap8, cells) => {
    const report = reports.shift();
    heap32[header] = report.work;
    heap32[header + 1] = report.final ? 1 : 0;
    heap32[header + 2] = report.lost ? 1 : 0;
    if (report.records) heap8.set(new Uint8Array(report.records), cells);
  };
  // Woken by the next report, or by a timer at the deadline: no chain of
  // timers, which the browser would slow down, and one timer for the waits
  // of one deadline.
  let timer = null;
  let timerAt = Infinity;
  counting.waitForReport = (milliseconds) => new Promise((resolve) => {
    if (reports.length > 0) {
      resolve();
      return;
    }
    const at = performance.now() + milliseconds;
    if (at < timerAt) {
      clearTimeout(timer);
      timerAt = at;
      timer = setTimeout(() => {
        timer = null;
        timerAt = Infinity;
        woken();
      }, milliseconds);
    }
    wake = resolve;
  });
  return counting;
})();
