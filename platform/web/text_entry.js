// The device's own keyboard and pastes: a text field kept off the screen,
// focused by the keypad's keyboard key and by a tap on the screen, so that a
// phone opens its keyboard. What that keyboard types arrives as input (the
// key-downs say only "Unidentified"): inserted text character by character,
// a line break as Enter, a deletion backwards as Backspace, a composition's
// text as it changes. A paste types the pasted text. The field stays
// empty. A key-down that the program takes (a desktop's keyboard, also with
// the field focused) is kept from the field, so nothing is typed twice.
"use strict";

(() => {
  const page = mandel16Page;
  const entry = document.getElementById("text-entry");
  const canvas = document.getElementById("screen");

  // Types each character of `text` as a key-down without a place; a line
  // end (LF, CR LF or CR) is Enter.
  function typeText(text) {
    text.split(/\r\n|\r|\n/).forEach((line, index) => {
      if (index > 0) page.typeKey("", "Enter");
      for (const character of line) page.typeKey("", character);
    });
  }

  const actions = {
    insertText: (event) => typeText(event.data ?? ""),
    insertLineBreak: () => page.typeKey("", "Enter"),
    insertParagraph: () => page.typeKey("", "Enter"),
    deleteContentBackward: () => page.typeKey("", "Backspace"),
  };
  // Input types what no beforeinput has typed (a browser without it), once:
  // a beforeinput that cannot be cancelled is followed by its input.
  let typedBeforeInput = false;
  entry.addEventListener("beforeinput", (event) => {
    const action = actions[event.inputType];
    // A composition's text is typed by its own events, and so is a paste.
    if (!action || event.isComposing) return;
    action(event);
    if (event.cancelable) event.preventDefault();
    else typedBeforeInput = true;
  });
  entry.addEventListener("input", (event) => {
    const action = actions[event.inputType];
    if (action && !typedBeforeInput && !event.isComposing) action(event);
    typedBeforeInput = false;
    if (!event.isComposing) entry.value = "";
  });
  // A composition's text is typed as it changes, so that the screen shows it
  // at once and keys pressed meanwhile (the keypad's) come after it: each
  // change erases what it no longer has and types what it adds. Each of its
  // characters is kept with whether the program took it, to erase only those.
  let composed = [];
  // Set once a keypad's key has ended the composition, until the next starts.
  let compositionEnded = false;
  function compose(text) {
    if (compositionEnded) return;
    const wanted = [...text];
    let same = 0;
    while (same < composed.length && same < wanted.length && composed[same].character === wanted[same]) ++same;
    for (const { taken } of composed.splice(same).reverse()) if (taken) page.typeKey("", "Backspace");
    for (const character of wanted.slice(same)) composed.push({ character, taken: page.typeKey("", character) });
  }
  entry.addEventListener("compositionstart", () => { compositionEnded = false; });
  entry.addEventListener("compositionupdate", (event) => compose(event.data ?? ""));
  entry.addEventListener("compositionend", (event) => {
    compose(event.data ?? "");
    composed = [];
    // The committed text lands in the field after this event.
    setTimeout(() => { entry.value = ""; }, 0);
  });

  // A keypad's key ends the composition where it stands: its text stays
  // typed, and the field lets go of it, so that what is composed next starts
  // afresh after the key.
  document.getElementById("keypad").addEventListener("pointerdown", () => {
    if (composed.length === 0) return;
    composed = [];
    compositionEnded = true;
    entry.value = "";
  }, true);

  // Ctrl+V is the program's key, as in the window: its key-down is taken, so
  // only a paste from a menu (or a phone's long press) gets here.
  document.addEventListener("paste", (event) => {
    const text = event.clipboardData?.getData("text/plain");
    if (text === undefined || page.state === "ended" || page.state === "loading") return;
    event.preventDefault();
    typeText(text);
  });

  // The field under the pointer, unseen, so that a long press or the
  // context menu there offers to paste into it; off the screen otherwise.
  function placeEntry(event) {
    entry.style.left = `${event.clientX - entry.offsetWidth / 2}px`;
    entry.style.top = `${event.clientY - entry.offsetHeight / 2}px`;
  }
  entry.addEventListener("blur", () => {
    entry.style.left = "";
    entry.style.top = "";
  });
  const openKeyboard = () => entry.focus({ preventScroll: true });

  // A tap on the screen opens the device's keyboard, and a long press there
  // finds the field under the finger; a mouse's left button leaves the focus
  // where it is, its right button opens the menu that pastes.
  for (const target of [canvas, entry]) {
    target.addEventListener("pointerdown", (event) => {
      if (event.pointerType !== "mouse") {
        placeEntry(event);
      } else if (event.button === 2) {
        placeEntry(event);
        openKeyboard();
      }
    });
    target.addEventListener("pointerup", (event) => {
      if (event.pointerType === "mouse") return;
      placeEntry(event);
      openKeyboard();
    });
  }
  document.getElementById("open-keyboard").addEventListener("click", openKeyboard);
})();
