// The page in the machine's Chromium, for the page's tests and its benchmark:
// the built page served from 127.0.0.1 as any static server would, the
// browser started headless with a fresh profile, keys typed as real key
// events, and the canvas read back as palette indices.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";
import puppeteer from "puppeteer-core";

// The machine's own browser; none is ever downloaded.
export const browserPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync) ?? null;

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Serves the files of `pageDir` on a free port of 127.0.0.1; resolves to the
// server and the page's address (on `port`, when given). `server.closeAllConnections()` after
// `server.close()` cuts the page off, as a network gone.
export function servePage(pageDir, port = 0) {
  const root = normalize(pageDir + sep);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// Chromium without a screen, without any network of its own, with a fresh
// profile in `profileDir`.
export function launchBrowser(profileDir) {
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profileDir}`,
  ];
  // Chromium's sandbox refuses to run as root; elsewhere it stays on.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: browserPath, headless: false, args });
}

// --- the replay tool ---

// What the replay tool makes of the script: the screen's indices when the keys
// run out or the program ends, and what it printed; `png` names a file for its --png.
export function replayed(replay, script, work, png = null) {
  const indices = join(work, "expected.pgm");
  const terminal = execFileSync(replay, ["--keys", script, "--indices", indices, ...(png ? ["--png", png] : [])],
                                { encoding: "utf8" });
  const pgm = readFileSync(indices);
  const header = "P5\n640 480\n15\n";
  if (pgm.subarray(0, header.length).toString("latin1") !== header) throw new Error("not the replay's PGM");
  return { indices: pgm.subarray(header.length), terminal };
}

export function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      return `pixel (${i % 640}, ${Math.floor(i / 640)}) is ${actual[i]} on the page, ${expected[i]} in the replay`;
    }
  }
  return null;
}

// --- keys: the replay tool's notation, typed as real key events ---

const namedKeys = {
  enter: "Enter", esc: "Escape", backspace: "Backspace", tab: "Tab", left: "ArrowLeft",
  right: "ArrowRight", up: "ArrowUp", down: "ArrowDown", home: "Home", end: "End",
  pgup: "PageUp", pgdn: "PageDown", ins: "Insert", del: "Delete",
};

// The batches of a key script in the replay tool's notation: each a list of
// keys to press, ASCII characters or key names, or {ctrl: letter} for Ctrl
// with a letter; {Wait} starts the next batch.
export function keyBatches(script) {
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
      else if (/^f([1-9]|1[0-9]|2[0-4])$/.test(name)) batches.at(-1).push(name.toUpperCase());
      else if (/^ctrl\+[a-z]$/.test(name)) batches.at(-1).push({ ctrl: name.at(-1) });
      else throw new Error(`no key {${name}}`);
    } else {
      batches.at(-1).push(script[next] === "\n" ? "Enter" : script[next]);
      next += 1;
    }
  }
  return batches;
}

// The answers typed at the prompts, each ended by Enter, as a key script.
export const dialog = (...answers) => answers.map((answer) => `${answer.replaceAll("{", "{{")}{Enter}`).join("");

// --- the page's state ---

export function pageState(page) {
  return page.evaluate(() => ({ state: mandel16Page.state, keysTaken: mandel16Page.keysTaken }));
}

// Waits until the program is in one of `states`: "running", "waiting" (for a
// key, with none queued) or "ended".
export async function waitForState(page, states, timeout = 30000) {
  await page.waitForFunction((wanted) => wanted.includes(mandel16Page.state), { timeout, polling: 5 }, states);
}

// Presses the keys of one batch as fast as the browser takes them, then waits
// until the program has taken every key and waits for the next, or has ended.
// Keys after the program's end are not pressed, as the replay tool drops them.
export async function typeBatch(page, keys, timeout) {
  const before = (await pageState(page)).keysTaken;
  for (const key of keys) {
    if ((await pageState(page)).state === "ended") return;
    if (key.ctrl) {
      await page.keyboard.down("Control");
      await page.keyboard.press(key.ctrl);
      await page.keyboard.up("Control");
    } else {
      await page.keyboard.press(key);
    }
  }
  await waitForState(page, ["waiting", "ended"], timeout);
  const after = await pageState(page);
  if (after.state === "waiting" && after.keysTaken !== before + keys.length) {
    throw new Error(`${keys.length} keys pressed, ${after.keysTaken - before} taken`);
  }
}

export async function typeScript(page, script, timeout) {
  for (const batch of keyBatches(script)) await typeBatch(page, batch, timeout);
}

// --- the canvas ---

const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

// The canvas as palette indices, row by row; a colour outside the palette is 255.
export async function canvasIndices(page) {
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

// --- the run ---

// A test file's arguments: PAGE_DIR REPLAY [SCENARIO...]. Exits 2 without
// them, and 77 (skipped) when no browser is installed here.
export function testArguments(file) {
  const [pageDir, replay, ...chosen] = process.argv.slice(2);
  if (!pageDir || !replay) {
    console.error(`usage: node ${file} PAGE_DIR REPLAY [SCENARIO...]`);
    process.exit(2);
  }
  if (!browserPath) {
    console.log("SKIP: no Chromium here (scripts/setup.sh installs Debian's chromium)");
    process.exit(77);
  }
  return { pageDir, replay, chosen };
}

// Runs the chosen scenarios (all when none is chosen), each in a page of its
// own at the served page's address: `scenario(page, work, check, url)`. Each
// fails on a failed check, an error, an error on the page or a request
// outside the page. Exits the process, 1 when any failed.
export async function runScenarios(pageDir, scenarios, chosen) {
  const names = chosen.length > 0 ? chosen : Object.keys(scenarios);
  const work = mkdtempSync(join(tmpdir(), "mandel16-web-"));
  const { server, url } = await servePage(pageDir);
  const browser = await launchBrowser(join(work, "profile"));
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
        await scenarios[name](page, work, check, url);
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
