// The page in the machine's Chromium, for the page's tests and its benchmark:
// the built page served from 127.0.0.1 as any static server would, the
// browser started headless with a fresh profile, keys typed as real key
// events, and the canvas read back as palette indices.

import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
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

// Serves the files of `pageDir` on 127.0.0.1, on `port` or else a free one;
// resolves to the server and the page's address. `server.close()` then
// `server.closeAllConnections()` cuts the page off, as a network gone.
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

// The keys of a script as the page's keypad names them (its buttons'
// data-key): "{Enter}" and the like, or one character, a letter in upper case.
export function keypadNames(script) {
  return script.match(/\{[A-Za-z]+\}|./gu).map((name) => (name.length === 1 ? name.toUpperCase() : name));
}

// The answers typed at the prompts, each ended by Enter, as a key script.
export const dialog = (...answers) => answers.map((answer) => `${answer.replaceAll("{", "{{")}{Enter}`).join("");

// --- the page's state ---

export function pageState(page) {
  return page.evaluate(() => ({ state: mandel16Page.state, keysTaken: mandel16Page.keysTaken }));
}

// The page's count workers: those at work, those the browser's cores call
// for, and the works handed out since the page loaded.
export function countingState(page) {
  return page.evaluate(() => ({
    workers: mandel16Counting.size(),
    cores: navigator.hardwareConcurrency,
    works: mandel16Counting.worksHandedOut,
  }));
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

