// A picture kept and shared. At every new-picture question the program hands
// over its screen and the key script that draws it again (the replay tool's
// notation): "Save picture" downloads that screen as a PNG, "Copy link" the
// page's address with the script in its fragment, #keys=... A page opened at
// such an address has the program type the script first (platform/web_platform.cpp).
"use strict";

const mandel16Keeping = (() => {
  // The program's screen, as the canvas's own size in index.html.
  const { width: screenWidth, height: screenHeight } = document.getElementById("screen");
  const linkPrefix = "#keys=";
  const largestScript = 64 * 1024;  // bytes of UTF-8
  const save = document.getElementById("save-picture");
  const copy = document.getElementById("copy-link");
  const note = document.getElementById("link-note");

  const keeping = {
    // The last finished picture: its screen, its script and its number in its run.
    picture: null,
    script: "",
    number: 0,
  };

  function say(...parts) {
    note.replaceChildren(...parts);
    note.hidden = false;
  }

  // --- a page opened at a link ---

  // The link's script, or null when there is none or it cannot be read; the
  // program parses it (linkAccepted, linkRefused).
  const linkScript = (() => {
    if (!location.hash.startsWith(linkPrefix)) return null;
    let script;
    try {
      script = decodeURIComponent(location.hash.slice(linkPrefix.length));
    } catch {
      say("The link's keys are refused, the program starts without them: they are not percent-encoded UTF-8.");
      return null;
    }
    const size = new TextEncoder().encode(script).length;
    if (size > largestScript) {
      say(`The link's keys are refused, the program starts without them: they take ${size} bytes, more than 64 KB.`);
      return null;
    }
    return script;
  })();
  keeping.linkScript = () => linkScript;
  // A link opened over the page changes only its fragment: the page loads
  // anew, so that the program types the link's keys from its start.
  window.addEventListener("hashchange", () => {
    if (location.hash.startsWith(linkPrefix)) location.reload();
  });
  // A link to the address shown (the help's example, followed again) changes
  // not even the fragment: it loads the page anew all the same.
  document.addEventListener("click", (event) => {
    const link = event.target.closest?.("a[href]");
    if (link && link.href === location.href && link.hash.startsWith(linkPrefix)) {
      event.preventDefault();
      location.reload();
    }
  });
  // What the note says belongs to the run it was said in.
  document.getElementById("restart").addEventListener("click", () => { note.hidden = true; });
  keeping.linkAccepted = () => say("The program types this link's keys as if you typed them; the keys after them are yours.");
  // A character is named by its code point: the character itself goes beside it.
  keeping.linkRefused = (why) => {
    const named = why.replace(/U\+([0-9A-F]{4,6})/, (code, hex) => `${String.fromCodePoint(parseInt(hex, 16))} (${code})`);
    say(`The link's keys are refused, the program starts without them: ${named}.`);
  };

  // --- the finished picture ---

  keeping.pictureFinished = (heap, address, script, number) => {
    // A copy: the program goes on drawing into its own.
    const pixels = new Uint8ClampedArray(heap.subarray(address, address + screenWidth * screenHeight * 4));
    keeping.picture = new ImageData(pixels, screenWidth, screenHeight);
    keeping.script = script;
    keeping.number = number;
    save.hidden = false;
    copy.hidden = script === "";
  };

  // While the program runs it takes every key, so a button with the focus
  // stays untouched by its Enter and Space.
  save.addEventListener("click", () => {
    const canvas = document.createElement("canvas");
    canvas.width = screenWidth;
    canvas.height = screenHeight;
    canvas.getContext("2d").putImageData(keeping.picture, 0, 0);
    const name = `mandel16-${keeping.number}.png`;
    canvas.toBlob((png) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(png);
      link.download = name;
      link.click();
      // The download has its own copy once it has started.
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, "image/png");
  });

  copy.addEventListener("click", async () => {
    const address = `${location.href.split("#")[0]}${linkPrefix}${encodeURIComponent(keeping.script)}`;
    try {
      await navigator.clipboard.writeText(address);
      say(`The link to picture ${keeping.number} is copied.`);
    } catch {
      // No clipboard here (an address without https, or permission refused): the link to copy by hand.
      const link = document.createElement("a");
      link.href = address;
      link.textContent = `picture ${keeping.number}`;
      say("The link, to copy: ", link);
    }
  });

  return keeping;
})();
