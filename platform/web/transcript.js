// The dialog for a screen reader: the lines the program writes, as the
// program hears them to the page (each prompt as it waits, each answer when
// Enter ends it, the figures, the new-picture question), and the failure
// report, in a visually hidden live region. At the new-picture question the
// canvas's label names the picture just drawn: its rectangle and limit.
"use strict";

(() => {
  const page = mandel16Page;
  const transcript = document.getElementById("transcript");
  const canvas = document.getElementById("screen");
  const idleLabel = canvas.getAttribute("aria-label");
  // Enough for a few pictures' dialogs; older lines go.
  const longestTranscript = 200;

  function add(line) {
    const paragraph = document.createElement("p");
    paragraph.textContent = line;
    transcript.append(paragraph);
    while (transcript.childElementCount > longestTranscript) transcript.firstElementChild.remove();
  }

  // The answers of the current dialog, by their prompts.
  const answerPattern = /^(A1|A2|B1|B2|N max) ?= \? (.*)$/;
  let answers = {};
  page.hearLine = (line) => {
    add(line);
    const answer = answerPattern.exec(line);
    if (answer) answers[answer[1]] = answer[2];
    if (line.startsWith("NEW GRAPHIC ?") && answers["N max"] !== undefined) {
      canvas.setAttribute("aria-label",
        `Picture of the Mandelbrot set: real axis from ${answers.A1} to ${answers.A2}, ` +
        `imaginary axis from ${answers.B1} to ${answers.B2}, iteration limit ${answers["N max"]}`);
      answers = {};
    }
  };

  window.addEventListener("programstarted", () => {
    transcript.replaceChildren();
    answers = {};
    canvas.setAttribute("aria-label", idleLabel);
  });
  window.addEventListener("programended", (event) => {
    for (const line of event.detail.split("\n")) if (line.trim() !== "") add(line.trim());
    add("The program has ended.");
    canvas.setAttribute("aria-label", idleLabel);
  });
})();
