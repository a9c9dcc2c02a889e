// The page around the plotter: the canvas, the full screen, the terminal and
// the button that starts the program again. The program (mandel16.js) calls
// these through its platform; the page's tests read `state` and `keysTaken`.
// The layout, the keypad, the device's keyboard and the transcript are in
// files of their own (layout.js, keypad.js, text_entry.js, transcript.js),
// which hear the program start and end as the window's events
// "programstarted" and "programended" (detail: the terminal's text), and its
// waits for a key as "programwaiting"; so are
// the pictures kept and shared (picture_keeping.js) and the page kept for
// use without a network (offline.js).
"use strict";

const mandel16Page = (() => {
  // The program's screen, as the canvas's own size in index.html.
  const { width: screenWidth, height: screenHeight } = document.getElementById("screen");
  const display = document.getElementById("display");
  const canvas = document.getElementById("screen");
  const terminal = document.getElementById("terminal");
  const restart = document.getElementById("restart");
  const context = canvas.getContext("2d", { alpha: false });

  const page = {
    // "loading", "running", "waiting" (for a key, with none queued) or "ended".
    state: "loading",
    // Keys the program has been given, and when the last key-down came.
    keysTaken: 0,
    lastKeyDownTime: 0,
    waitingSince: 0,
  };

  let image = null;
  page.showScreen = (heap, address) => {
    if (!image || image.data.buffer !== heap.buffer || image.address !== address) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, address, screenWidth * screenHeight * 4),
                            screenWidth, screenHeight);
      image.address = address;
    }
    context.putImageData(image, 0, 0);
  };

  // A task of its own, without the delay of a timer: the browser draws the
  // page and delivers the events that have come in before it runs.
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => yielded.shift()();
  page.yieldToBrowser = () => new Promise((resolve) => {
    yielded.push(resolve);
    channel.port2.postMessage(null);
  });

  let keyWaiter = null;
  page.waitForKey = () => new Promise((resolve) => {
    page.state = "waiting";
    page.waitingSince = performance.now();
    keyWaiter = resolve;
    window.dispatchEvent(new CustomEvent("programwaiting"));
  });
  page.keyArrived = () => {
    page.keysTaken += 1;
    if (page.state === "waiting") page.state = "running";
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      resolve();
    }
  };
  window.addEventListener("keydown", () => { page.lastKeyDownTime = performance.now(); }, true);

  // Types a key as a key-down named as the browser names it (`code` its
  // place, "" for none; `key` its character or name): true when the program
  // took it. The program connects this when it starts.
  let takeKey = () => false;
  page.connectKeys = (take) => { takeKey = take; };
  page.typeKey = (code, key) => takeKey(code, key);

  page.toggleFullScreen = () => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (display.requestFullscreen) {
      display.requestFullscreen().catch(() => {});
    }
  };

  page.programStarted = () => {
    terminal.textContent = "";
    restart.hidden = true;
    page.state = "running";
    page.keysTaken = 0;
    window.dispatchEvent(new CustomEvent("programstarted"));
  };

  page.programEnded = (text) => new Promise((resolve) => {
    // The terminal lies outside the full screen.
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    terminal.textContent = text;
    // Not focused: keys typed ahead of a failure must not start the program again.
    restart.hidden = false;
    page.state = "ended";
    window.dispatchEvent(new CustomEvent("programended", { detail: text }));
    restart.onclick = () => {
      restart.onclick = null;
      resolve();
    };
  });

  // Keys go to the program from the start, wherever the focus is.
  window.focus();
  return page;
})();

// The program's module: what it prints goes to the console, and a crash is
// shown where the terminal's text goes.
var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => {
    mandel16Page.state = "ended";
    document.getElementById("terminal").textContent = `The program stopped: ${what}`;
  },
};
