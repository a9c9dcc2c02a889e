// How fast the page draws and how much it weighs: the default picture (-2 ... 1
// x -1.5 ... 1.5, 412 x 412 cells, NMAX 200), the seahorse (-0.75 ... -0.74 x
// 0.105 ... 0.115, 412 x 412, NMAX 5000) and the deep picture (-0.7405 ...
// -0.7395 x 0.0995 ... 0.1005, 200 x 200, NMAX 20000) in the machine's
// headless Chromium, each timed from the key-down of the last answer to the
// program's wait at the new-picture question; the first prompt, timed from
// the start of the page's load (through its service worker from the second
// load on); and the page's files, as they are and gzipped.
//
//   node bench/web/page_benchmark.mjs [PAGE_DIR] [RUNS]
//
// Uses the page tests' driver: run `npm ci` in tests/web first (the test
// command does).

import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import {
  browserPath, dialog, keyBatches, launchBrowser, servePage, typeBatch, waitForState,
} from "../../tests/web/browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const pageDir = process.argv[2] ?? join(root, "build-web");
const runs = Number(process.argv[3] ?? 7);
if (!browserPath) {
  console.error("no Chromium here: scripts/setup.sh installs Debian's chromium");
  process.exit(1);
}

const pageFiles = readdirSync(pageDir).filter((name) => /\.(html|js|css|wasm|png|webmanifest)$/.test(name)).sort();
let total = 0;
let gzipped = 0;
for (const name of pageFiles) {
  const bytes = readFileSync(join(pageDir, name));
  total += bytes.length;
  gzipped += gzipSync(bytes, { level: 9 }).length;
  console.log(`${name.padEnd(22)} ${String(bytes.length).padStart(9)} bytes`);
}
console.log(`${"page".padEnd(22)} ${String(total).padStart(9)} bytes, ${gzipped} gzipped`);

const pictures = {
  "default picture": dialog("-2", "1", "-1.5", "1.5", "412", "412", "200", "N", "L"),
  seahorse: dialog("-0.75", "-0.74", "0.105", "0.115", "412", "412", "5000", "N", "L"),
  deep: dialog("-0.7405", "-0.7395", "0.0995", "0.1005", "200", "200", "20000", "N", "L"),
};
const work = mkdtempSync(join(tmpdir(), "mandel16-web-bench-"));
const { server, url } = await servePage(pageDir);
const browser = await launchBrowser(join(work, "profile"));
const times = Object.fromEntries(Object.keys(pictures).map((name) => [name, []]));
const firstPrompts = [];
try {
  const page = await browser.newPage();
  for (let run = 0; run < runs; ++run) {
    for (const [name, script] of Object.entries(pictures)) {
      await page.goto(url);
      await waitForState(page, ["waiting"]);
      if (name === "default picture") firstPrompts.push(await page.evaluate(() => mandel16Page.waitingSince));
      const [keys] = keyBatches(script);
      await typeBatch(page, keys.slice(0, -1), 10000);
      await page.keyboard.press("Enter");
      await waitForState(page, ["waiting"], 60000);
      times[name].push(await page.evaluate(() => mandel16Page.waitingSince - mandel16Page.lastKeyDownTime));
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`${"first load".padEnd(16)} first prompt at ${firstPrompts[0].toFixed(1)} ms`);
for (const [name, values] of [["first prompt", firstPrompts], ...Object.entries(times)]) {
  values.sort((a, b) => a - b);
  const median = values[Math.floor(values.length / 2)];
  console.log(`${name.padEnd(16)} ${median.toFixed(1)} ms median, ${values[0].toFixed(1)} ms best of ${runs}`);
}
