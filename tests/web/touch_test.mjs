// The page in a phone's hands and for a screen reader: dialogs typed by taps
// on the on-screen keys, by a device's own keyboard (key-downs that name no
// key, then input events) and by pastes must draw the replay tool's screen
// for the same keys; the transcript must hold the dialog's lines as the
// replay tool's text of the screen shows them; the screen must be as large
// as its room, by whole device pixels in the Sharp choice.
//
//   node touch_test.mjs PAGE_DIR REPLAY [SCENARIO...]
//
// Exits 77 (skipped) when no browser is installed here.

import { canvasIndices, dialog, keypadNames, pageState, typeScript, waitForState } from "./browser.mjs";
import { firstDifference, runScenarios } from "./scenario_run.mjs";

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const phoneLandscape = { ...phone, width: 844, height: 390 };
const desktop = { width: 1920, height: 955 };

// The README's first picture, with the letters as the keypad types them.
const firstPicture = dialog("-2", "1", "-1.5", "1.5", "100", "100", "50", "N", "L");

// Taps the keypad's key for each key of the script, then waits until the
// program has taken them all and waits for more, or has ended.
async function tapScript(page, script) {
  const before = (await pageState(page)).keysTaken;
  const names = keypadNames(script);
  for (const name of names) await page.tap(`#keypad button[data-key="${name}"]`);
  await waitForState(page, ["waiting", "ended"], 60000);
  const after = await pageState(page);
  if (after.state === "waiting" && after.keysTaken !== before + names.length) {
    throw new Error(`${names.length} keys tapped, ${after.keysTaken - before} taken`);
  }
}

// --- a device's own keyboard, as a phone's browser reports it ---

// A key-down that names no key (key "Unidentified", key code 229), as the browser gets it.
async function unidentifiedKeyDown(client) {
  for (const type of ["rawKeyDown", "keyUp"]) {
    await client.send("Input.dispatchKeyEvent", { type, key: "Unidentified", code: "", windowsVirtualKeyCode: 229 });
  }
}

// An input event of the field that the device's keyboard types into.
function beforeInput(page, inputType, data = null) {
  return page.$eval("#text-entry", (entry, type, text) => {
    entry.dispatchEvent(new InputEvent("beforeinput", { inputType: type, data: text, bubbles: true, cancelable: true }));
  }, inputType, data);
}

// Whether a tap on `selector` gives the focus to the field that the device's keyboard types into.
async function tapFocusesTheField(page, selector) {
  await page.tap(selector);
  return page.evaluate(() => document.activeElement?.id === "text-entry");
}

// An input event alone, as a browser without beforeinput gives it.
function inputAlone(page, inputType, data = null) {
  return page.$eval("#text-entry", (entry, type, text) => {
    entry.dispatchEvent(new InputEvent("input", { inputType: type, data: text, bubbles: true }));
  }, inputType, data);
}

// Types each key of the script as a phone's keyboard does: a key-down of
// code 229, then the text, the line break or the deletion as input.
async function softType(page, client, script) {
  const inputs = { "{Enter}": ["insertLineBreak"], "{Backspace}": ["deleteContentBackward"] };
  for (const name of script.match(/\{[A-Za-z]+\}|./gu)) {
    await unidentifiedKeyDown(client);
    await beforeInput(page, ...(inputs[name] ?? ["insertText", name]));
  }
}

// --- the screen's place ---

function screenBox(page) {
  return page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    return {
      width: box.width, height: box.height, left: box.left, top: box.top,
      devicePixels: (box.width * devicePixelRatio) / 640, scale: box.width / 640,
      // Whole device pixels a pixel, as far as the layout's 1/64 CSS px tells.
      whole: Math.abs(box.width * devicePixelRatio - Math.round((box.width * devicePixelRatio) / 640) * 640) <
        devicePixelRatio / 32,
      viewportWidth: innerWidth, viewportHeight: innerHeight,
    };
  });
}

async function chooseSharp(page, on) {
  const pressed = await page.$eval("#sharp-toggle", (button) => button.getAttribute("aria-pressed") === "true");
  if (pressed !== on) await page.click("#sharp-toggle");
}

// The dialog's lines in the replay tool's text of the screen: the column
// right of the picture's frame, rows 2 to 26, without the input cursor of the
// row that waits for an answer.
function dialogLines(text) {
  return text.split("\n").slice(1, 26)
    .map((row) => [...row].slice(53).join("").replace(/█$/u, "").trim())
    .filter((line) => line !== "");
}

function transcriptLines(page) {
  return page.$$eval("#transcript p", (lines) => lines.map((line) => line.textContent));
}

// Every line of `expected` among `heard`, in their order.
function missingInOrder(heard, expected) {
  let next = 0;
  for (const line of expected) {
    const found = heard.indexOf(line, next);
    if (found < 0) return line;
    next = found + 1;
  }
  return null;
}

const scenarios = {
  // The README's first picture by taps; the keypad is there on a touch screen
  // from the start. The picture's buttons, shown at its end, leave the screen as it was.
  taps: {
    viewport: phone,
    async run(page, { replay }, check) {
      await waitForState(page, ["waiting"]);
      check(await page.$eval("#keypad", (keypad) => !keypad.hidden), "no keypad on a touch screen");
      const before = await screenBox(page);
      await tapScript(page, firstPicture);
      const difference = firstDifference(await canvasIndices(page), replay(firstPicture).indices);
      check(difference === null, `the first picture by taps: ${difference}`);
      check(await page.$eval("#save-picture", (button) => !button.hidden), "no Save picture at the picture's end");
      const after = await screenBox(page);
      check(after.width === before.width && after.left === before.left && after.top === before.top,
            `the picture's buttons move the screen: ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
    },
  },

  // A grid in point mode, and answers edited with Backspace and Esc, by taps.
  "taps with a grid and edits": {
    viewport: phone,
    async run(page, { replay }, check) {
      await waitForState(page, ["waiting"]);
      const script = "-0.759{Backspace}{Backspace}5{Enter}-0.25{Enter}0{Enter}0.5{Enter}6{Enter}1{Esc}64{Enter}" +
        "50{Enter}Y{Enter}P{Enter}";
      await tapScript(page, script);
      const difference = firstDifference(await canvasIndices(page), replay(script).indices);
      check(difference === null, `a grid picture by taps: ${difference}`);
    },
  },

  // The keys' targets: large enough for a finger, each with a name, none zooming on a double tap.
  "key targets": {
    viewport: phone,
    async run(page, _, check) {
      await waitForState(page, ["waiting"]);
      const keys = await page.$$eval("#keypad button", (buttons) => buttons.map((button) => {
        const box = button.getBoundingClientRect();
        return {
          key: button.dataset.key ?? button.id, width: box.width, height: box.height,
          name: button.getAttribute("aria-label") ?? button.textContent.trim(),
          touch: getComputedStyle(button).touchAction, select: getComputedStyle(button).userSelect,
        };
      }));
      // A press types at once, not at the click that follows the finger's lifting.
      const typedAtPress = await page.evaluate(() => {
        const before = mandel16Page.keysTaken;
        document.querySelector('#keypad button[data-key="7"]').dispatchEvent(
          new PointerEvent("pointerdown", { bubbles: true, cancelable: true, pointerType: "touch", isPrimary: true }));
        return mandel16Page.keysTaken - before;
      });
      check(typedAtPress === 1, `a press typed ${typedAtPress} keys before its frame`);
      for (const key of keys) {
        check(key.width >= 44 && key.height >= 44, `${key.key}: ${key.width} x ${key.height} CSS px`);
        check(key.name !== "", `${key.key}: no name for a screen reader`);
        check(key.touch === "manipulation", `${key.key}: touch-action ${key.touch}`);
        check(key.select === "none", `${key.key}: its text can be selected`);
      }
    },
  },

  // The same picture from a phone's keyboard: key-downs of code 229, their
  // text as input; a key-down of Enter that names no place; text that the
  // browser inserts itself; a deletion backwards; and a desktop keyboard's
  // keys into the same field. Nothing typed twice.
  "soft keyboard": {
    viewport: phone,
    async run(page, { replay }, check) {
      await waitForState(page, ["waiting"]);
      check(await tapFocusesTheField(page, "#open-keyboard"), "the keyboard key does not focus the text field");
      const client = await page.createCDPSession();
      await softType(page, client, "-2.7{Backspace}{Backspace}{Enter}1{Enter}-1.5{Enter}");
      // Text that the browser inserts as an input method's would be, and Enter as a key that names no place.
      await unidentifiedKeyDown(client);
      await client.send("Input.insertText", { text: "1.5" });
      await client.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Enter", code: "", windowsVirtualKeyCode: 13 });
      await client.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "", windowsVirtualKeyCode: 13 });
      // A keyboard's keys, typed while the field has the focus, count once.
      await typeScript(page, "100{Enter}", 10000);
      await softType(page, client, "100{Enter}50{Enter}n{Enter}l{Enter}");
      await waitForState(page, ["waiting"], 60000);
      const script = dialog("-2", "1", "-1.5", "1.5", "100", "100", "50", "n", "l");
      const typed = (await pageState(page)).keysTaken;
      check(typed === script.match(/\{Enter\}|./gu).length + 4, `${typed} keys taken`);
      check(await page.$eval("#text-entry", (entry) => entry.value === ""), "the text field keeps what was typed");
      const difference = firstDifference(await canvasIndices(page), replay(script).indices);
      check(difference === null, `the first picture by a phone's keyboard: ${difference}`);
    },
  },

  // Where a browser gives input without beforeinput, or a beforeinput it
  // cannot cancel and then its input, each key is typed once.
  "input without beforeinput": {
    viewport: phone,
    async run(page, { replay }, check) {
      await waitForState(page, ["waiting"]);
      await inputAlone(page, "insertText", "-");
      await inputAlone(page, "insertText", "2");
      await page.$eval("#text-entry", (entry) => entry.dispatchEvent(
        new InputEvent("beforeinput", { inputType: "insertLineBreak", bubbles: true, cancelable: false })));
      await inputAlone(page, "insertLineBreak");
      await waitForState(page, ["waiting"]);
      const typed = (await pageState(page)).keysTaken;
      check(typed === 3, `${typed} keys taken for -2 and Enter`);
      const difference = firstDifference(await canvasIndices(page), replay("-2{Enter}").indices);
      check(difference === null, `input events alone: ${difference}`);
    },
  },

  // A composition (an input method's, a phone keyboard's word) reaches the
  // program as it changes, and what it drops is erased: the answer is what it
  // committed, and a keypad's key pressed before the commit comes after it.
  composition: {
    viewport: phone,
    async run(page, { replay }, check) {
      await waitForState(page, ["waiting"]);
      check(await tapFocusesTheField(page, "#screen"), "a tap on the screen does not focus the text field");
      const client = await page.createCDPSession();
      const composing = (text) => client.send("Input.imeSetComposition",
                                              { text, selectionStart: text.length, selectionEnd: text.length });
      await composing("-3");
      await composing("-2.5");
      await composing("-2");
      await page.tap('#keypad button[data-key="{Enter}"]');
      await client.send("Input.insertText", { text: "" });
      await composing("one");
      await client.send("Input.insertText", { text: "1" });
      await page.tap('#keypad button[data-key="{Enter}"]');
      await waitForState(page, ["waiting"]);
      const script = "-2{Enter}1{Enter}";
      const difference = firstDifference(await canvasIndices(page), replay(script).indices);
      check(difference === null, `answers composed: ${difference}`);
    },
  },

  // A paste types its text, line ends as Enter; Ctrl+V stays the program's key.
  paste: async (page, { replay }, check) => {
    await waitForState(page, ["waiting"]);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "-2\r\n1\n-1.5");
      document.getElementById("text-entry").dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await typeScript(page, "{Enter}{Ctrl+V}", 10000);
    const script = "-2{Enter}1{Enter}-1.5{Enter}{Ctrl+V}";
    const difference = firstDifference(await canvasIndices(page), replay(script).indices);
    check(difference === null, `a paste, then Ctrl+V: ${difference}`);
  },

  // The transcript after a picture holds the dialog's lines as the screen's text shows them,
  // and the canvas's label names the picture.
  "transcript of a picture": async (page, { replay }, check) => {
    await waitForState(page, ["waiting"]);
    check((await transcriptLines(page)).at(-1) === "A1 = ?", "the first prompt is not in the transcript");
    const script = dialog("-2", "1", "-1.5", "1.5", "100", "100", "50", "n", "l");
    await typeScript(page, script, 30000);
    const heard = await transcriptLines(page);
    const expected = dialogLines(replay(script).text);
    const missing = missingInOrder(heard, expected.filter((line) => !/^-?[0-9.]+$/.test(line)));
    check(missing === null, `'${missing}' is not in the transcript:\n    ${heard.join("\n    ")}`);
    for (const corner of ["1.5", "-1.5"]) check(heard.includes(corner), `the corner value ${corner} is not heard`);
    check(heard.at(-1) === "NEW GRAPHIC ? [Y/N]:?", `the transcript ends with '${heard.at(-1)}'`);
    const label = await page.$eval("#screen", (canvas) => canvas.getAttribute("aria-label"));
    for (const part of ["-2", "1", "-1.5", "1.5", "50"]) check(label.includes(part), `the canvas's label '${label}'`);
  },

  // After a failure: the dialog as far as it went, then the report as the terminal shows it.
  "transcript of a failure": async (page, { replay }, check) => {
    await waitForState(page, ["waiting"]);
    const script = dialog("-2", "1", "-1.5", "1.5", "0", "64", "50", "N", "L");
    await typeScript(page, script, 30000);
    const expected = replay(script);
    const heard = await transcriptLines(page);
    const report = expected.terminal.trim();
    const missing = missingInOrder(heard, [...dialogLines(expected.text).filter((line) => !/^-?[0-9.]+$/.test(line)),
                                           report]);
    check(missing === null, `'${missing}' is not in the transcript:\n    ${heard.join("\n    ")}`);
    check(await page.$eval("#transcript", (box) => box.getAttribute("aria-live") === "polite"), "not a live region");
  },

  // The help's example is a link whose key script draws the whole set to its
  // end: followed, and followed again, the page draws it from the program's start.
  "help example": async (page, { replay }, check) => {
    const href = await page.$eval("#help a[href^='#keys=']", (link) => link.getAttribute("href"));
    const script = decodeURIComponent(href.slice("#keys=".length));
    check(encodeURIComponent(script) === href.slice("#keys=".length), `the link is not percent-encoded: ${href}`);
    const expected = replay(script);
    check(expected.text.includes("NEW GRAPHIC ? [Y/N]:?") && expected.text.includes("A1 = ? -2"),
          `the example's keys do not draw a picture: ${script}`);
    await waitForState(page, ["waiting"]);
    for (const when of ["followed", "followed again"]) {
      await page.evaluate(() => {
        window.before = true;
        document.getElementById("help").open = true;
      });
      await page.click("#help a[href^='#keys=']");
      await page.waitForFunction(() => !window.before && typeof mandel16Page !== "undefined" &&
                                       mandel16Page.state === "waiting", { timeout: 60000, polling: 5 });
      const difference = firstDifference(await canvasIndices(page), expected.indices);
      check(difference === null, `the example ${when}: ${difference}`);
    }
  },

  // On a phone held upright the screen takes the whole width; lying, the whole height.
  "phone layout": {
    viewport: phone,
    async run(page, _, check) {
      const box = await screenBox(page);
      check(box.width >= 0.95 * box.viewportWidth, `the screen is ${box.width} of ${box.viewportWidth} CSS px wide`);
      const room = await page.evaluate(() => document.documentElement.scrollHeight <= innerHeight);
      check(room, "the page is taller than the phone's screen");
      await page.setViewport(phoneLandscape);
      // The page hears of the turn at its next frame.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const lying = await screenBox(page);
      check(lying.height >= lying.viewportHeight - 1, `lying, the screen is ${lying.height} of ${lying.viewportHeight} CSS px high`);
      await chooseSharp(page, true);
      const sharp = await screenBox(page);
      check(sharp.whole && Math.round(sharp.devicePixels) === 2, `lying, Sharp gives ${JSON.stringify(sharp)} device pixels a pixel`);
      await chooseSharp(page, false);
    },
  },

  // A desktop's window: the screen fills it by default; Sharp gives whole
  // device pixels and is remembered; the keypad's toggle never changes the size.
  "desktop layout": {
    viewport: desktop,
    async run(page, _, check) {
      await waitForState(page, ["waiting"]);
      check(await page.$eval("#keypad", (keypad) => keypad.hidden), "a keypad on a desktop from the start");
      // The help opens beside the screen, never over it, and costs it nothing.
      const closed = await screenBox(page);
      await page.click("#help summary");
      const help = await page.evaluate(() => {
        const box = document.getElementById("help").getBoundingClientRect();
        const screen = document.getElementById("screen").getBoundingClientRect();
        return { open: document.getElementById("help").open, apart: box.left >= screen.right || box.top >= screen.bottom,
                 scrolls: document.documentElement.scrollHeight > innerHeight };
      });
      check(help.open && help.apart && !help.scrolls, `the help: ${JSON.stringify(help)}`);
      check((await screenBox(page)).width === closed.width, "the open help changes the screen's size");
      const filled = await screenBox(page);
      check(filled.scale >= 1.5, `the screen is enlarged only ${filled.scale} times`);
      const rendering = await page.$eval("#screen", (canvas) => getComputedStyle(canvas).imageRendering);
      check(rendering === "pixelated", `the pixels are drawn ${rendering}`);
      for (const sharp of [false, true]) {
        await chooseSharp(page, sharp);
        const before = await screenBox(page);
        if (sharp) check(before.whole, `Sharp: ${before.devicePixels} device pixels a pixel`);
        await page.click("#keys-toggle");
        const shown = await screenBox(page);
        check(await page.$eval("#keypad", (keypad) => !keypad.hidden), "the toggle shows no keypad");
        check(shown.width === before.width && shown.left === before.left,
              `the keypad moves the screen: ${JSON.stringify(before)} -> ${JSON.stringify(shown)}`);
        await page.click("#keys-toggle");
        const hidden = await screenBox(page);
        check(hidden.width === before.width, `hiding the keypad resizes the screen: ${before.width} -> ${hidden.width}`);
      }
      // Sharp stays chosen in the next visit.
      await page.reload();
      await waitForState(page, ["waiting"]);
      check((await screenBox(page)).whole, "Sharp is not remembered");
      await chooseSharp(page, false);
      check((await screenBox(page)).scale === filled.scale, "the screen does not fill the room again");
    },
  },
};

await runScenarios("touch_test.mjs", scenarios);
