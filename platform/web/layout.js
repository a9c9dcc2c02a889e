// The screen as large as the room: the canvas beside or below the controls,
// whichever leaves it larger, and enlarged to fill its room ("fill", pixels
// drawn nearest-neighbour) or by whole device pixels only ("Sharp", the
// choice kept in localStorage). Only the controls (the toolbar and the
// keypad) take room from the screen; the terminal and the help scroll in what
// is left beside or below it.
"use strict";

const mandel16Layout = (() => {
  // The program's screen, as the canvas's own size in index.html.
  const { width: screenWidth, height: screenHeight } = document.getElementById("screen");
  const storedChoice = "mandel16.sharp";
  const room = document.getElementById("room");
  const display = document.getElementById("display");
  const canvas = document.getElementById("screen");
  const side = document.getElementById("side");
  const controls = document.getElementById("controls");
  const sharpToggle = document.getElementById("sharp-toggle");

  const readChoice = () => {
    try {
      return localStorage.getItem(storedChoice) === "yes";
    } catch {
      return false;
    }
  };
  let sharp = readChoice();

  // CSS pixels per screen pixel for a room of `width` x `height` CSS pixels.
  function scaleFor(width, height) {
    const fitting = Math.max(0, Math.min(width / screenWidth, height / screenHeight));
    if (!sharp) return fitting;
    const ratio = window.devicePixelRatio || 1;
    return Math.max(1, Math.floor(fitting * ratio + 1e-9)) / ratio;
  }

  // The room that each arrangement leaves the screen, measured with the
  // controls laid out as they would be there.
  function arrangement(below) {
    room.classList.toggle("below", below);
    const width = room.clientWidth;
    const height = room.clientHeight;
    const style = getComputedStyle(side);
    if (below) {
      const taken = controls.offsetHeight + parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
      return { below, scale: scaleFor(width, height - taken) };
    }
    return { below, scale: scaleFor(width - parseFloat(style.minWidth), height) };
  }

  function fitScreen() {
    if (document.fullscreenElement === display) {
      // The full screen is all the screen's.
      const scale = scaleFor(display.clientWidth, display.clientHeight);
      canvas.style.width = `${scale * screenWidth}px`;
      canvas.style.height = `${scale * screenHeight}px`;
      return;
    }
    const beside = arrangement(false);
    const below = arrangement(true);
    const chosen = below.scale > beside.scale ? below : beside;
    room.classList.toggle("below", chosen.below);
    const width = chosen.scale * screenWidth;
    const height = chosen.scale * screenHeight;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    // The screen's own room: all of the other direction, so that it stands in the middle.
    display.style.width = chosen.below ? "100%" : `${Math.ceil(width)}px`;
    display.style.height = chosen.below ? `${Math.ceil(height)}px` : "100%";
  }

  function setSharp(on) {
    sharp = on;
    sharpToggle.setAttribute("aria-pressed", String(on));
    try {
      localStorage.setItem(storedChoice, on ? "yes" : "no");
    } catch {
      // A page without storage still switches; it just does not remember.
    }
    fitScreen();
  }
  sharpToggle.setAttribute("aria-pressed", String(sharp));
  sharpToggle.addEventListener("click", () => setSharp(!sharp));

  // The report and the button that starts again may lie past what the side shows.
  window.addEventListener("programended", () => {
    document.getElementById("restart").scrollIntoView({ block: "nearest" });
  });

  window.addEventListener("resize", fitScreen);
  document.addEventListener("fullscreenchange", fitScreen);
  // The device pixel ratio changes with the browser's zoom and between screens.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => {
      fitScreen();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  fitScreen();

  // The keypad's toggle lays the page out again.
  return { fitScreen };
})();
