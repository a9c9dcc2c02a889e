// The page in a real browser: the machine's Chromium, driven by puppeteer-core,
// against the built page served from 127.0.0.1. Real key events type the
// dialogs; the canvas, read back and turned into palette indices, must equal
// the replay tool's screen for the same keys, and the terminal its report.
//
//   node page_test.mjs PAGE_DIR REPLAY [SCENARIO...]
//
// Exits 77 (skipped) when no browser is installed here.

import {
  canvasIndices, countingState, dialog, keyBatches, pageState, typeBatch, typeScript, waitForState,
} from "./browser.mjs";
import { firstDifference, runScenarios } from "./scenario_run.mjs";

// The pictures that the page's count workers count, each drawn as the replay
// tool draws it, or failing with its report; false when any picture was
// counted without a work handed out.
const countedPictures = {
  "the default picture": dialog("-2", "1", "-1.5", "1.5", "412", "412", "200", "N", "L"),
  "a grid": dialog("-0.75", "-0.25", "0", "0.5", "128", "128", "200", "Y", "L"),
  "the seahorse in points": dialog("-0.75", "-0.74", "0.105", "0.115", "200", "200", "2000", "N", "P"),
  // The columns from about the thirtieth on overflow at their first step.
  "an overflow midway": dialog("-2", "4E19", "-1.5", "1.5", "64", "64", "50", "N", "L"),
};
async function countAsTheReplay(page, replay, check, when) {
  let everyPictureHandedOut = true;
  for (const [name, script] of Object.entries(countedPictures)) {
    await page.reload();
    await waitForState(page, ["waiting"]);
    const expected = replay(script);
    await typeScript(page, script, 60000);
    const terminal = await page.$eval("#terminal", (pre) => pre.textContent);
    check(terminal === expected.terminal, `${when}, ${name}: the terminal shows '${terminal}', not '${expected.terminal}'`);
    if (expected.terminal === "") {
      const difference = firstDifference(await canvasIndices(page), expected.indices);
      check(difference === null, `${when}, ${name}: ${difference}`);
    }
    everyPictureHandedOut &&= (await countingState(page)).works > 0;
  }
  return everyPictureHandedOut;
}

// --- scenarios ---

const defaultPicture = dialog("-2", "1", "-1.5", "1.5", "412", "412", "200", "N", "L");
const smallPicture = dialog("-0.75", "-0.25", "0", "0.5", "64", "64", "50", "N", "L");

const scenarios = {
  // The picture and the report of each dialog, as the replay tool has them.
  async pictures(page, { replay }, check) {
    const dialogs = {
      "the default picture": defaultPicture,
      "a grid in point mode": dialog("-0.75", "-0.25", "0", "0.5", "64", "64", "50", "Y", "P"),
      "a deep zoom": dialog("-0.7436447", "-0.7436437", "0.1318254", "0.1318264", "128", "128", "500", "N", "L"),
      "edits with Backspace, Left and Esc":
        "-2.7{Backspace}{Backspace}{Enter}19{Left}{Enter}xyz{Esc}-1.5{Enter}1.5{Enter}" +
        "80{Enter}80{Enter}40{Enter}n{Enter}l{Enter}",
      "two pictures in a row": `${smallPicture}{Wait}Y{Enter}{Wait}${dialog("0.25", "0.5", "0", "0.25", "48", "48", "100", "Y", "L")}`,
      "an unfinished answer": "-2{Enter}1{Enter}-1.5{Enter}1.5{Enter}41",
      // The span of two decimals that a detour through the 64-bit significand would round the other way.
      "a decimal next to a rounding tie": dialog("1", "1.00000000000003475", "0", "1E-3", "0.5", "200"),
      "keys without a character and control keys typed into answers":
        "-2{F1}{Tab}{Ctrl+C}{Home}{Del}{F12}{Enter}1{Right}{Up}{Down}{PgUp}{PgDn}{Ins}{End}{Ctrl+Z}{Enter}",
    };
    for (const [name, script] of Object.entries(dialogs)) {
      await page.reload();
      await waitForState(page, ["waiting"]);
      const expected = replay(script);
      await typeScript(page, script, 60000);
      const difference = firstDifference(await canvasIndices(page), expected.indices);
      check(difference === null, `${name}: ${difference}`);
    }
  },

  // The counts in a worker per core the browser reports, on the page's
  // thread where the browser has no workers, and there too for the works of
  // workers that fail: the same screens and reports.
  async workers(page, { replay }, check) {
    check(await countAsTheReplay(page, replay, check, "with workers"), "with workers, a picture without works handed out");
    const { workers, cores } = await countingState(page);
    check(workers === cores, `${workers} workers at work, not one per core (${cores})`);
  },
  async "without workers"(page, { replay }, check) {
    await page.evaluateOnNewDocument(() => Object.defineProperty(window, "Worker", { value: undefined }));
    await countAsTheReplay(page, replay, check, "without workers");
    const { workers, works } = await countingState(page);
    check(workers === 0 && works === 0, `without workers, ${workers} workers took ${works} works`);
  },
  async "workers that fail"(page, { replay }, check) {
    // Each worker fails a few milliseconds after its first work, with works
    // reported in part or not at all.
    await page.evaluateOnNewDocument(() => {
      window.Worker = class extends Worker {
        postMessage(message, transfer) {
          if (message.work !== undefined && !this.failing) {
            this.failing = true;
            setTimeout(() => this.dispatchEvent(new Event("error")), 3);
          }
          super.postMessage(message, transfer);
        }
      };
    });
    check(await countAsTheReplay(page, replay, check, "with workers that fail"),
          "with workers that fail, a picture without works handed out");
    const { workers } = await countingState(page);
    check(workers === 0, `${workers} workers still at work after their failures`);
  },

  // Failure reports in the terminal below the canvas, and the canvas given back black.
  async failures(page, { replay }, check) {
    const dialogs = {
      "zero cells across": dialog("-2", "1", "-1.5", "1.5", "0", "64", "50", "N", "L"),
      "a bound beyond range": dialog("-2", "1E400"),
      "equal bounds": dialog("1", "1", "-1", "1", "10", "10", "10", "N", "L"),
    };
    for (const [name, script] of Object.entries(dialogs)) {
      await page.reload();
      await waitForState(page, ["waiting"]);
      const expected = replay(script);
      check(expected.terminal.startsWith("\nError "), `${name}: the replay reports '${expected.terminal}'`);
      await typeScript(page, script, 30000);
      const end = await page.evaluate(() => ({
        state: mandel16Page.state,
        terminal: document.getElementById("terminal").textContent,
        restart: !document.getElementById("restart").hidden,
      }));
      check(end.state === "ended", `${name}: the program has not ended (${end.state})`);
      check(end.terminal === expected.terminal, `${name}: the terminal shows '${end.terminal}', not '${expected.terminal}'`);
      check(end.restart, `${name}: no button to start again`);
      check((await canvasIndices(page)).every((index) => index === 0), `${name}: the canvas is not black`);
    }
  },

  // N ends the program without a report; the button starts it again, afresh.
  async restart(page, { replay }, check) {
    await waitForState(page, ["waiting"]);
    await typeScript(page, `${smallPicture}{Wait}N{Enter}`, 30000);
    const terminal = await page.$eval("#terminal", (pre) => pre.textContent);
    check((await pageState(page)).state === "ended" && terminal === "", `N: ended with '${terminal}'`);
    await page.click("#restart");
    await waitForState(page, ["waiting"]);
    const expected = replay(smallPicture);
    await typeScript(page, smallPicture, 30000);
    const difference = firstDifference(await canvasIndices(page), expected.indices);
    check(difference === null, `the second run's picture: ${difference}`);
  },

  // Esc during a scan that would outlast the test, counted by the workers,
  // ends the program within a few frames.
  async esc(page, _, check) {
    await waitForState(page, ["waiting"]);
    await typeBatch(page, keyBatches(dialog("-2", "1", "-1.5", "1.5", "412", "412", "1000000000", "N", "L"))[0]
      .slice(0, -1), 10000);
    const beforeScan = await canvasIndices(page);
    await page.keyboard.press("Enter");
    // While the scan runs the page goes on drawing frames, and shows the cells
    // painted so far.
    const frames = await page.evaluate(() => new Promise((resolve) => {
      let count = 0;
      const start = performance.now();
      const frame = () => {
        count += 1;
        if (performance.now() - start < 1000) requestAnimationFrame(frame);
        else resolve(count);
      };
      requestAnimationFrame(frame);
    }));
    check(frames >= 10, `only ${frames} frames drawn in the scan's first second`);
    check(firstDifference(await canvasIndices(page), beforeScan) !== null, "the scan shows nothing in its first second");
    check((await pageState(page)).state === "running", "the scan is not running after a second");
    const { workers, works } = await countingState(page);
    check(workers > 0 && works > 0, `the scan is not counted by workers (${workers} took ${works} works)`);
    await page.evaluate(() => window.addEventListener("programended", () => { window.endedAt = performance.now(); }));
    await page.keyboard.press("Escape");
    await waitForState(page, ["ended"], 5000);
    const elapsed = await page.evaluate(() => window.endedAt - mandel16Page.lastKeyDownTime);
    const terminal = await page.$eval("#terminal", (pre) => pre.textContent);
    check(terminal === "", `Esc: the terminal shows '${terminal}'`);
    check(elapsed < 250, `Esc took ${elapsed} ms to end the scan`);
  },

  // Alt+Enter enters and leaves the full screen; the picture stays, the dialog gets no key.
  async fullscreen(page, _, check) {
    await waitForState(page, ["waiting"]);
    await typeScript(page, smallPicture, 30000);
    const before = await canvasIndices(page);
    const keys = (await pageState(page)).keysTaken;
    const fullScreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    // The screen enlarged alike in both directions, with sharp pixels, in the middle of its room
    // (by whole numbers in the Sharp choice: touch_test.mjs).
    const checkEnlargement = async (when) => {
      const shown = await page.evaluate(() => {
        const box = document.getElementById("screen").getBoundingClientRect();
        const room = document.getElementById("display").getBoundingClientRect();
        return {
          scale: (box.width * devicePixelRatio) / 640,
          height: (box.height * devicePixelRatio) / 480,
          left: box.left - room.left, right: room.right - box.right,
          top: box.top - room.top, bottom: room.bottom - box.bottom,
          rendering: getComputedStyle(document.getElementById("screen")).imageRendering,
        };
      });
      check(shown.scale >= 1 && Math.abs(shown.height - shown.scale) < 1e-6,
            `${when}: the screen is enlarged ${shown.scale} x ${shown.height} times`);
      check(Math.abs(shown.left - shown.right) <= 1 && Math.abs(shown.top - shown.bottom) <= 1,
            `${when}: the screen is not centred (${JSON.stringify(shown)})`);
      check(shown.rendering === "pixelated", `${when}: the pixels are drawn ${shown.rendering}`);
      return shown.scale;
    };
    const windowScale = await checkEnlargement("in the window");
    const altEnter = async () => {
      await page.keyboard.down("Alt");
      await page.keyboard.press("Enter");
      await page.keyboard.up("Alt");
    };
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 }).catch(() => {});
    check((await fullScreen()) === "display", "Alt+Enter did not enter the full screen");
    check((await checkEnlargement("in full screen")) >= windowScale, "the full screen shows the screen smaller");
    check(firstDifference(await canvasIndices(page), before) === null, "the picture changed in full screen");
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 }).catch(() => {});
    check((await fullScreen()) === null, "Alt+Enter did not leave the full screen");
    check(firstDifference(await canvasIndices(page), before) === null, "the picture changed after the full screen");
    const after = await pageState(page);
    check(after.keysTaken === keys && after.state === "waiting", "Alt+Enter reached the dialog");
  },
};

await runScenarios("page_test.mjs", scenarios);
