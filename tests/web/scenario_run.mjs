// What the page's test files share: the replay tool's screen for a key
// script, the first pixel in which two screens differ, and the run of a
// file's scenarios, each in a fresh page of one browser, against the built
// page served from 127.0.0.1.
//
//   node TEST.mjs PAGE_DIR REPLAY [SCENARIO...]
//
// Exits 77 (skipped) when no browser is installed here; the test files
// (page_test.mjs, touch_test.mjs, keep_share_test.mjs) end with runScenarios.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserPath, launchBrowser, servePage } from "./browser.mjs";

// What the replay tool makes of the script: the screen's indices when the keys
// run out or the program ends, its text grid as UTF-8, and what it printed;
// `png` names a file for its --png.
export function replayed(replay, script, work, png = null) {
  const indices = join(work, "expected.pgm");
  const text = join(work, "expected.txt");
  const terminal = execFileSync(replay, ["--keys", script, "--indices", indices, "--text", text,
                                         ...(png ? ["--png", png] : [])], { encoding: "utf8" });
  const pgm = readFileSync(indices);
  const header = "P5\n640 480\n15\n";
  if (pgm.subarray(0, header.length).toString("latin1") !== header) throw new Error("not the replay's PGM");
  return { indices: pgm.subarray(header.length), text: readFileSync(text, "utf8"), terminal };
}

export function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      return `pixel (${i % 640}, ${Math.floor(i / 640)}) is ${actual[i]} on the page, ${expected[i]} in the replay`;
    }
  }
  return null;
}

const desktop = { width: 1280, height: 1024 };

// Runs the scenarios named on the command line (all by default) and exits,
// 1 when any failed. A scenario is `async (page, context, check)`,
// context holding `work` (a scratch folder), `replay` (its screen for a
// script, and its PNG in the file `png` names when given), `url` and
// `pageDir` (the built page); or `{ viewport, run }` for a page of its own size (a
// puppeteer viewport: a phone's has isMobile and hasTouch), 1280 x 1024
// without. `check(ok, message)` records a failure and goes on.
export async function runScenarios(file, scenarios) {
  const [pageDir, replay, ...chosen] = process.argv.slice(2);
  if (!pageDir || !replay) {
    console.error(`usage: node ${file} PAGE_DIR REPLAY [SCENARIO...]`);
    process.exit(2);
  }
  if (!browserPath) {
    console.log("SKIP: no Chromium here (scripts/setup.sh installs Debian's chromium)");
    process.exit(77);
  }
  const names = chosen.length > 0 ? chosen : Object.keys(scenarios);
  const work = mkdtempSync(join(tmpdir(), "mandel16-web-"));
  const { server, url } = await servePage(pageDir);
  const browser = await launchBrowser(join(work, "profile"));
  const context = { work, url, pageDir, replay: (script, png = null) => replayed(replay, script, work, png) };
  let failed = 0;
  let passed = 0;
  try {
    for (const name of names) {
      const scenario = scenarios[name];
      const run = scenario.run ?? scenario;
      const page = await browser.newPage();
      await page.setViewport(scenario.viewport ?? desktop);
      const outside = [];
      page.on("request", (request) => {
        if (!request.url().startsWith(url)) outside.push(request.url());
      });
      const problems = [];
      page.on("pageerror", (error) => problems.push(error.message));
      await page.goto(url);
      const failures = [];
      const check = (ok, message) => { if (!ok) failures.push(message); };
      try {
        await run(page, context, check);
      } catch (error) {
        failures.push(error.stack ?? String(error));
      }
      check(outside.length === 0, `requests outside the page: ${outside.join(", ")}`);
      check(problems.length === 0, `errors on the page: ${problems.join("; ")}`);
      await page.close();
      if (failures.length > 0) {
        failed += 1;
        console.log(`FAIL ${name}\n  ${failures.join("\n  ")}`);
      } else {
        passed += 1;
        console.log(`ok ${name}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed > 0 ? 1 : 0);
}
