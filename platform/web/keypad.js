// The on-screen keys: each button's data-key names its key as the replay
// tool's key scripts do ("7", ".", "{Enter}"), and types the key-down that the
// keyboard's key in that place makes (a US layout's), so that the program
// gets the same character and scan code as from the window's key. Shown at
// the start where the main pointer is coarse (a touch screen), and by the
// "Keys" toggle everywhere.
"use strict";

(() => {
  const page = mandel16Page;
  const keypad = document.getElementById("keypad");
  const toggle = document.getElementById("keys-toggle");

  // The key-down of a data-key: its place as the browser names it, and what it types.
  const namedKeys = {
    "{Enter}": ["Enter", "Enter"],
    "{Backspace}": ["Backspace", "Backspace"],
    "{Esc}": ["Escape", "Escape"],
    ".": ["Period", "."],
    "-": ["Minus", "-"],
    "+": ["Equal", "+"],  // Shift with the = key
  };
  function keyDownOf(name) {
    if (/^[0-9]$/.test(name)) return [`Digit${name}`, name];
    if (/^[A-Z]$/.test(name)) return [`Key${name}`, name];  // with Shift
    return namedKeys[name];
  }

  // A press types at once, on the pointer's down, without taking the focus
  // (the device's keyboard stays open); a click without a pointer's press
  // (the keyboard's Space, a screen reader's activation) types too.
  let pressedByPointer = null;
  keypad.addEventListener("pointerdown", (event) => {
    const button = event.target.closest("button[data-key]");
    if (!button || event.button !== 0) return;
    event.preventDefault();
    pressedByPointer = button;
    button.classList.add("pressed");
    page.typeKey(...keyDownOf(button.dataset.key));
  });
  const release = () => {
    for (const button of keypad.querySelectorAll(".pressed")) button.classList.remove("pressed");
  };
  for (const type of ["pointerup", "pointercancel", "pointerleave"]) keypad.addEventListener(type, release);
  keypad.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-key]");
    if (!button) return;
    if (pressedByPointer === button) {
      pressedByPointer = null;
      return;
    }
    pressedByPointer = null;
    page.typeKey(...keyDownOf(button.dataset.key));
  });
  // A long press opens no menu on the keys.
  keypad.addEventListener("contextmenu", (event) => event.preventDefault());

  function show(shown) {
    keypad.hidden = !shown;
    toggle.setAttribute("aria-pressed", String(shown));
    mandel16Layout.fitScreen();
  }
  toggle.addEventListener("click", () => show(keypad.hidden));
  show(matchMedia("(pointer: coarse)").matches);
})();
