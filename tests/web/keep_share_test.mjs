// A picture kept and shared, and the page without a network, in the machine's
// Chromium (as page_test.mjs): the saved PNG must decode to the replay tool's
// --png pixels, a link must draw the replay tool's screen for its script, a bad
// link must leave the program untouched, and the page must load again with
// the network gone, its count workers with it.
//
//   node keep_share_test.mjs PAGE_DIR REPLAY [SCENARIO...]
//
// Exits 77 (skipped) when no browser is installed here.

import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  canvasIndices, countingState, dialog, keypadNames, pageState, servePage, typeScript, waitForState,
} from "./browser.mjs";
import { firstDifference, runScenarios } from "./scenario_run.mjs";

const defaultPicture = dialog("-2", "1", "-1.5", "1.5", "412", "412", "200", "N", "L");
const smallPicture = dialog("-0.75", "-0.25", "0", "0.5", "64", "64", "50", "N", "L");
const gridPicture = dialog("0.25", "0.5", "0", "0.25", "48", "48", "100", "Y", "P");
const linkTo = (url, script) => `${url}#keys=${encodeURIComponent(script)}`;

// Opens `address` as a new document, not as a move within the one shown.
async function open(page, address) {
  await page.goto("about:blank");
  await page.goto(address);
}

function sleep(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// The pixels of a PNG as the page's browser decodes it, RGBA row by row.
async function decodedPng(page, png) {
  return Buffer.from(await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                          { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return [image.width, image.height, btoa(text)];
  }, png.toString("base64")).then(([width, height, rgba]) => {
    if (width !== 640 || height !== 480) throw new Error(`the PNG is ${width} x ${height}`);
    return rgba;
  }), "base64");
}

// Presses "Save picture" and waits for its download, in a folder of its own.
let downloads = 0;
async function savePicture(page, work) {
  const folder = join(work, `downloads-${++downloads}`);
  mkdirSync(folder);
  const session = await page.browser().target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
  await page.click("#save-picture");
  for (let tries = 0; tries < 200; ++tries) {
    const done = readdirSync(folder).filter((name) => !name.endsWith(".crdownload"));
    if (done.length > 0) return { folder, name: done[0], png: readFileSync(join(folder, done[0])) };
    await sleep(50);
  }
  throw new Error("Save picture downloaded nothing");
}

// The saved picture must be named and drawn as the replay tool draws the script.
async function checkSaved(page, { work, replay }, check, script, name, when) {
  const saved = await savePicture(page, work);
  check(saved.name === name, `${when}: saved as ${saved.name}, not ${name}`);
  const expectedPng = join(work, "expected.png");
  replay(script, expectedPng);
  const [actual, expected] = [await decodedPng(page, saved.png), await decodedPng(page, readFileSync(expectedPng))];
  check(actual.equals(expected), `${when}: the saved picture differs from the replay's --png`);
  return saved.folder;
}

// Presses "Copy link" and reads the clipboard.
async function copiedLink(page, url) {
  await page.browserContext().overridePermissions(url, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  await page.bringToFront();
  await page.click("#copy-link");
  await page.waitForFunction(() => !document.getElementById("link-note").hidden, { timeout: 5000 });
  return page.evaluate(() => navigator.clipboard.readText());
}

async function checkScreen(page, { replay }, check, script, when) {
  const difference = firstDifference(await canvasIndices(page), replay(script).indices);
  check(difference === null, `${when}: ${difference}`);
}

const note = (page) => page.$eval("#link-note", (p) => (p.hidden ? "" : p.textContent));

// --- scenarios ---

const scenarios = {
  // A link types its script as the replay tool does, {Wait} and all; the keys after it are the user's.
  async links(page, context, check) {
    const { url } = context;
    const scripts = {
      "a picture": smallPicture,
      "two pictures, the second answer held back": `${smallPicture}{Wait}Y{Enter}{Wait}${gridPicture}`,
      "an unfinished dialog with named keys and a character beyond ASCII":
        "-2.5{Backspace}{Enter}1{Left}1{Enter}xyz{Esc}-1.5{Enter}é{Tab}{F1}",
    };
    for (const [name, script] of Object.entries(scripts)) {
      await open(page, linkTo(url, script));
      await waitForState(page, ["waiting"], 60000);
      await checkScreen(page, context, check, script, name);
      check((await note(page)).includes("types this link's keys"), `${name}: the page says '${await note(page)}'`);
      check((await pageState(page)).keysTaken === 0, `${name}: keys were counted as typed`);
    }
    // A link opened over the page types its keys from the program's start.
    await page.evaluate((address) => {
      window.before = true;
      location.href = address;
    }, linkTo(url, smallPicture));
    await page.waitForFunction(() => !window.before && typeof mandel16Page !== "undefined" &&
                                     mandel16Page.state === "waiting", { timeout: 60000, polling: 5 });
    await checkScreen(page, context, check, smallPicture, "a link opened over the page");
    await typeScript(page, `Y{Enter}{Wait}${gridPicture}`, 60000);
    await checkScreen(page, context, check, `${smallPicture}{Wait}Y{Enter}{Wait}${gridPicture}`, "keys typed after a link");
  },

  // A bad link is refused, named, and the program starts untouched, at A1 = ?.
  async refusals(page, context, check) {
    const { url } = context;
    const fragments = {
      [encodeURIComponent("1{Foo}2")]: "unknown key name {Foo}",
      [encodeURIComponent("-2{Enter}1{Enter")]: "a key name is not closed: {Enter",
      [encodeURIComponent("-2€")]: "€ (U+20AC)",
      [encodeURIComponent("1".repeat(64 * 1024 + 1))]: "more than 64 KB",
      "1%E0%A4%A": "not percent-encoded UTF-8",
    };
    for (const [fragment, message] of Object.entries(fragments)) {
      const name = fragment.slice(0, 24);
      await open(page, `${url}#keys=${fragment}`);
      await waitForState(page, ["waiting"]);
      const said = await note(page);
      check(said.includes("refused") && said.includes(message), `${name}: the page says '${said}', not '${message}'`);
      check((await pageState(page)).keysTaken === 0, `${name}: keys were typed`);
      await checkScreen(page, context, check, "", `${name}: not at A1 = ?`);
    }
  },

  // The picture at each question is saved as the replay tool draws its link's
  // script, also after the end; the copied link draws it again.
  async saving(page, context, check) {
    const { url } = context;
    await waitForState(page, ["waiting"]);
    const shown = await page.$$eval("#save-picture, #copy-link", (buttons) => buttons.map((b) => !b.hidden));
    check(shown.every((visible) => !visible), "the buttons are shown before a picture is finished");
    // Their place is kept: showing them leaves the screen as it was.
    const screenBox = () => page.$eval("#screen", (canvas) => JSON.stringify(canvas.getBoundingClientRect()));
    const before = await screenBox();
    await typeScript(page, smallPicture, 60000);
    check((await screenBox()) === before, `the buttons move the screen: ${before} -> ${await screenBox()}`);
    const firstFolder = await checkSaved(page, context, check, smallPicture, "mandel16-1.png", "the first picture");
    check((await copiedLink(page, url)) === linkTo(url, smallPicture), "the first picture's link");
    // The keys typed next are the program's, also Enter and Space on a button with the focus.
    await page.focus("#save-picture");
    await typeScript(page, `{Wait}Y {Enter}{Wait}${gridPicture}`, 60000);
    check(readdirSync(firstFolder).length === 1, "keys typed with the focus on Save picture saved it again");
    const second = `${smallPicture}{Wait}Y {Enter}${gridPicture}`;
    await checkSaved(page, context, check, second, "mandel16-2.png", "the second picture");
    const link = await copiedLink(page, url);
    check(link === linkTo(url, second), `the second picture's link is ${link}`);
    await typeScript(page, "{Wait}N{Enter}", 10000);
    check((await pageState(page)).state === "ended", "N did not end the program");
    await checkSaved(page, context, check, second, "mandel16-2.png", "after the end");
    check((await copiedLink(page, url)) === link, "the link after the end");
    await open(page, link);
    await waitForState(page, ["waiting"], 60000);
    await checkScreen(page, context, check, second, "the copied link");
    // A run started again is the user's alone.
    await typeScript(page, "N{Enter}", 10000);
    await page.click("#restart");
    await waitForState(page, ["waiting"]);
    check((await note(page)) === "", `the next run's page says '${await note(page)}'`);
    await checkScreen(page, context, check, "", "the next run");
  },

  // A key typed right after the answers of a scan without steps is the
  // question's answer: neither the saved picture nor the link holds it. The
  // keys are the keypad's, all pressed in one task, so that the key is
  // queued when the question comes.
  async "typed ahead"(page, context, check) {
    const { url } = context;
    await waitForState(page, ["waiting"]);
    const answers = dialog("-2", "1", "-1.5", "1.5", "1", "1", "1", "N", "L");
    await page.evaluate((names) => {
      for (const name of names) document.querySelector(`#keypad button[data-key="${name}"]`).click();
    }, keypadNames(`${answers}E`));
    await page.waitForFunction(() => mandel16Page.keysTaken > 0 && mandel16Page.state === "waiting", { timeout: 30000 });
    await checkScreen(page, context, check, `${answers}E`, "the question's answer");
    await checkSaved(page, context, check, answers, "mandel16-1.png", "the picture");
    check((await copiedLink(page, url)) === linkTo(url, answers), "the link holds the answer typed ahead");
  },

  // The page can be installed: its manifest as the browser reads it, and the icons it names.
  async manifest(page, { url }, check) {
    const session = await page.createCDPSession();
    const { url: manifestUrl, errors } = await session.send("Page.getAppManifest");
    check(manifestUrl === `${url}manifest.webmanifest`, `the manifest is at '${manifestUrl}'`);
    check(errors.length === 0, `the manifest's errors: ${JSON.stringify(errors)}`);
    const manifest = await page.evaluate(async () => (await fetch("manifest.webmanifest")).json());
    check(manifest.name === "mandel16" && manifest.display === "standalone", `the manifest: ${JSON.stringify(manifest)}`);
    for (const size of [192, 512]) {
      const icon = manifest.icons.find((each) => each.sizes === `${size}x${size}`);
      check(icon?.type === "image/png", `no PNG icon of ${size} px`);
      if (!icon) continue;
      const drawn = await page.evaluate(async (src) => {
        const image = await createImageBitmap(await (await fetch(src)).blob());
        return [image.width, image.height];
      }, icon.src);
      check(drawn[0] === size && drawn[1] === size, `the ${size} px icon is ${drawn.join(" x ")}`);
    }
  },

  // After one load the page loads without a network; a new build's files
  // replace the old at the next load.
  async offline(page, context, check) {
    const { work, pageDir } = context;
    // A copy of the files the service worker keeps, which the test can change.
    const copy = mkdtempSync(join(work, "page-"));
    const worker = readFileSync(join(pageDir, "service_worker.js"), "utf8");
    const kept = JSON.parse(worker.match(/const keptFiles = (\[[^\]]*\]);/)[1]);
    for (const file of [...kept, "service_worker.js"]) {
      check(existsSync(join(pageDir, file)), `the service worker keeps ${file}, which the page lacks`);
      copyFileSync(join(pageDir, file), join(copy, file));
    }
    let { server, url } = await servePage(copy);
    const port = server.address().port;
    const offlineServer = () => {
      server.close();
      server.closeAllConnections();
    };
    const own = await page.browser().newPage();
    const outside = [];
    own.on("request", (request) => {
      if (!request.url().startsWith(url)) outside.push(request.url());
    });
    const cacheNames = () => own.evaluate(() => caches.keys());
    try {
      await own.goto(url);
      await own.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
      offlineServer();
      await own.reload();
      await waitForState(own, ["waiting"]);
      const reached = await own.evaluate(() => fetch("not-kept.txt").then(() => true, () => false));
      check(!reached, "the network is still there");
      await typeScript(own, defaultPicture, 60000);
      await checkScreen(own, context, check, defaultPicture, "the default picture offline");
      // The count workers' files come from the kept copy too.
      const { workers, cores, works } = await countingState(own);
      check(workers === cores && works > 0, `offline, ${workers} of ${cores} workers took ${works} works`);

      // The next build: another worker, and another page.
      const [oldCache] = await cacheNames();
      writeFileSync(join(copy, "service_worker.js"), worker.replace(/mandel16-[0-9a-f]+/, "mandel16-next-build"));
      writeFileSync(join(copy, "index.html"),
                    readFileSync(join(copy, "index.html"), "utf8").replace("<head>", '<head>\n<meta name="build" content="next">'));
      ({ server } = await servePage(copy, port));
      await own.reload();
      const isNext = () => own.evaluate(() => document.querySelector('meta[name="build"]')?.content === "next");
      check(await isNext(), "the next build's page does not show at the next load");
      await own.waitForFunction(async () => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === "mandel16-next-build";
      }, { timeout: 30000, polling: 100 }).catch(() => {});
      const names = await cacheNames();
      check(names.length === 1 && names[0] === "mandel16-next-build", `the caches are ${names}, once ${oldCache}`);
      offlineServer();
      await own.reload();
      await waitForState(own, ["waiting"]);
      check(await isNext(), "offline, the page is not the next build's");
      await typeScript(own, smallPicture, 60000);
      await checkScreen(own, context, check, smallPicture, "the next build offline");
      check(outside.length === 0, `requests outside the page: ${outside.join(", ")}`);
    } finally {
      server.close();
      server.closeAllConnections();
      await own.close();
    }
  },
};

await runScenarios("keep_share_test.mjs", scenarios);
