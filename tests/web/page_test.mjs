// The page in a real browser: the machine's Chromium, driven by puppeteer-core,
// against the built page served from 127.0.0.1. Real key events type the
// dialogs; the canvas, read back and turned into palette indices, must equal
// the replay tool's screen for the same keys, and the terminal its report.
//
//   node page_test.mjs PAGE_DIR REPLAY [SCENARIO...]
//
// Exits 77 (skipped) when no browser is installed here.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import puppeteer from "puppeteer-core";

const [pageDir, replay, ...chosen] = process.argv.slice(2);
if (!pageDir || !replay) {
  console.error("usage: node page_test.mjs PAGE_DIR REPLAY [SCENARIO...]");
  process.exit(2);
}
const browserPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
if (!browserPath) {
  console.log("SKIP: no Chromium here (scripts/setup.sh installs Debian's chromium)");
  process.exit(77);
}

// --- the page's files, served as any static server would ---

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};

// Every request the page makes is counted: it must make none elsewhere.
const served = [];
function startServer() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(pageDir, path === "/" ? "index.html" : path);
    served.push(path);
    if (!file.startsWith(normalize(pageDir)) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- keys: the replay tool's notation, typed as real key events ---

const namedKeys = {
  enter: "Enter", esc: "Escape", backspace: "Backspace", tab: "Tab", left: "ArrowLeft",
  right: "ArrowRight", up: "ArrowUp", down: "ArrowDown", home: "Home", end: "End",
  pgup: "PageUp", pgdn: "PageDown", ins: "Insert", del: "Delete",
};

// The batches of a key script: each a list of keys to press, ASCII characters
// or key names; {Wait} starts the next batch.
function keyBatches(script) {
  const batches = [[]];
  for (let next = 0; next < script.length;) {
    if (script.startsWith("{{", next)) {
      batches.at(-1).push("{");
      next += 2;
    } else if (script[next] === "{") {
      const close = script.indexOf("}", next);
      const name = script.slice(next + 1, close).toLowerCase();
      next = close + 1;
      if (name === "wait") batches.push([]);
      else if (namedKeys[name]) batches.at(-1).push(namedKeys[name]);
      else if (/^f([1-9]|10)$/.test(name)) batches.at(-1).push(name.toUpperCase());
      else throw new Error(`no key {${name}}`);
    } else {
      batches.at(-1).push(script[next] === "\n" ? "Enter" : script[next]);
      next += 1;
    }
  }
  return batches;
}

// What the replay tool makes of the script: the screen's indices when the keys
// run out or the program ends, and what it printed.
function replayed(script, work) {
  const indices = join(work, "expected.pgm");
  const terminal = execFileSync(replay, ["--keys", script, "--indices", indices], { encoding: "utf8" });
  const pgm = readFileSync(indices);
  const header = "P5\n640 480\n15\n";
  if (pgm.subarray(0, header.length).toString("latin1") !== header) throw new Error("not the replay's PGM");
  return { indices: pgm.subarray(header.length), terminal };
}

// --- the page ---

const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

// The canvas as palette indices; a colour outside the palette is 255.
async function canvasIndices(page) {
  const rgba = Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return btoa(text);
  }), "base64");
  const byColour = new Map(palette.map(([r, g, b], index) => [(r << 16) | (g << 8) | b, index]));
  const indices = Buffer.alloc(rgba.length / 4);
  for (let i = 0; i < indices.length; ++i) {
    indices[i] = byColour.get((rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2]) ?? 255;
  }
  return indices;
}

function pageState(page) {
  return page.evaluate(() => ({ state: mandel16Page.state, keysTaken: mandel16Page.keysTaken }));
}

async function waitForState(page, states, timeout = 30000) {
  await page.waitForFunction((wanted) => wanted.includes(mandel16Page.state), { timeout, polling: 5 }, states);
}

// Presses the keys of one batch as fast as the browser takes them, then waits
// until the program has taken every key and waits for the next, or has ended.
// Keys after the program's end are not pressed, as the replay tool drops them.
async function typeBatch(page, keys, timeout) {
  const before = (await pageState(page)).keysTaken;
  for (const key of keys) {
    if ((await pageState(page)).state === "ended") return;
    await page.keyboard.press(key);
  }
  await waitForState(page, ["waiting", "ended"], timeout);
  const after = await pageState(page);
  if (after.state === "waiting" && after.keysTaken !== before + keys.length) {
    throw new Error(`${keys.length} keys pressed, ${after.keysTaken - before} taken (${before} before)`);
  }
}

async function typeScript(page, script, timeout) {
  for (const batch of keyBatches(script)) await typeBatch(page, batch, timeout);
}

function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      return `pixel (${i % 640}, ${Math.floor(i / 640)}) is ${actual[i]} on the page, ${expected[i]} in the replay`;
    }
  }
  return null;
}

// --- scenarios ---

const dialog = (...answers) => answers.map((answer) => `${answer.replaceAll("{", "{{")}{Enter}`).join("");
const defaultPicture = dialog("-2", "1", "-1.5", "1.5", "412", "412", "200", "N", "L");
const smallPicture = dialog("-0.75", "-0.25", "0", "0.5", "64", "64", "50", "N", "L");

const scenarios = {
  // The picture and the report of each dialog, as the replay tool has them.
  async pictures(page, work, check) {
    const dialogs = {
      "the default picture": defaultPicture,
      "a grid in point mode": dialog("-0.75", "-0.25", "0", "0.5", "64", "64", "50", "Y", "P"),
      "a deep zoom": dialog("-0.7436447", "-0.7436437", "0.1318254", "0.1318264", "128", "128", "500", "N", "L"),
      "edits with Backspace, Left and Esc":
        "-2.7{Backspace}{Backspace}{Enter}19{Left}{Enter}xyz{Esc}-1.5{Enter}1.5{Enter}" +
        "80{Enter}80{Enter}40{Enter}n{Enter}l{Enter}",
      "two pictures in a row": `${smallPicture}{Wait}Y{Enter}{Wait}${dialog("0.25", "0.5", "0", "0.25", "48", "48", "100", "Y", "L")}`,
      "an unfinished answer": "-2{Enter}1{Enter}-1.5{Enter}1.5{Enter}41",
    };
    for (const [name, script] of Object.entries(dialogs)) {
      await page.reload();
      await waitForState(page, ["waiting"]);
      const expected = replayed(script, work);
      await typeScript(page, script, 60000);
      const difference = firstDifference(await canvasIndices(page), expected.indices);
      check(difference === null, `${name}: ${difference}`);
    }
  },

  // Failure reports in the terminal below the canvas, and the canvas given back black.
  async failures(page, work, check) {
    const dialogs = {
      "zero cells across": dialog("-2", "1", "-1.5", "1.5", "0", "64", "50", "N", "L"),
      "a bound beyond range": dialog("-2", "1E400"),
      "equal bounds": dialog("1", "1", "-1", "1", "10", "10", "10", "N", "L"),
    };
    for (const [name, script] of Object.entries(dialogs)) {
      await page.reload();
      await waitForState(page, ["waiting"]);
      const expected = replayed(script, work);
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
  async restart(page, work, check) {
    await waitForState(page, ["waiting"]);
    await typeScript(page, `${smallPicture}{Wait}N{Enter}`, 30000);
    const terminal = await page.$eval("#terminal", (pre) => pre.textContent);
    check((await pageState(page)).state === "ended" && terminal === "", `N: ended with '${terminal}'`);
    await page.click("#restart");
    await waitForState(page, ["waiting"]);
    const expected = replayed(smallPicture, work);
    await typeScript(page, smallPicture, 30000);
    const difference = firstDifference(await canvasIndices(page), expected.indices);
    check(difference === null, `the second run's picture: ${difference}`);
  },

  // Esc during a scan that would outlast the test ends the program at once.
  async esc(page, work, check) {
    await waitForState(page, ["waiting"]);
    await typeBatch(page, keyBatches(dialog("-2", "1", "-1.5", "1.5", "412", "412", "1000000000", "N", "L"))[0]
      .slice(0, -1), 10000);
    await page.keyboard.press("Enter");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    check((await pageState(page)).state === "running", "the scan is not running after a second");
    const pressed = Date.now();
    await page.keyboard.press("Escape");
    await waitForState(page, ["ended"], 5000);
    const elapsed = Date.now() - pressed;
    const terminal = await page.$eval("#terminal", (pre) => pre.textContent);
    check(terminal === "", `Esc: the terminal shows '${terminal}'`);
    check(elapsed < 1000, `Esc took ${elapsed} ms to end the scan`);
  },

  // Alt+Enter enters and leaves the full screen; the picture stays, the dialog gets no key.
  async fullscreen(page, work, check) {
    await waitForState(page, ["waiting"]);
    await typeScript(page, smallPicture, 30000);
    const before = await canvasIndices(page);
    const keys = (await pageState(page)).keysTaken;
    const fullScreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    const altEnter = async () => {
      await page.keyboard.down("Alt");
      await page.keyboard.press("Enter");
      await page.keyboard.up("Alt");
    };
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 }).catch(() => {});
    check((await fullScreen()) === "display", "Alt+Enter did not enter the full screen");
    check(firstDifference(await canvasIndices(page), before) === null, "the picture changed in full screen");
    await altEnter();
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 }).catch(() => {});
    check((await fullScreen()) === null, "Alt+Enter did not leave the full screen");
    check(firstDifference(await canvasIndices(page), before) === null, "the picture changed after the full screen");
    const after = await pageState(page);
    check(after.keysTaken === keys && after.state === "waiting", "Alt+Enter reached the dialog");
  },
};

// --- the run ---

const names = chosen.length > 0 ? chosen : Object.keys(scenarios);
const work = mkdtempSync(join(tmpdir(), "mandel16-web-"));
const server = await startServer();
const url = `http://127.0.0.1:${server.address().port}/`;
const args = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${join(work, "profile")}`,
];
// Chromium's sandbox refuses to run as root; elsewhere it stays on.
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: browserPath, headless: false, args });
let failed = 0;
let passed = 0;
try {
  for (const name of names) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1024 });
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
      await scenarios[name](page, work, check);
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
