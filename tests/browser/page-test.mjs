// The web page foto --export-html writes, in a real browser: Debian's chromium (the one on
// PATH) driven by Playwright, headless, in a home and a profile of its own.
//
//   node page-test.mjs FOTO CHECK
//
// CHECK is one of the checks below; it ends with status 0 and "1 passed, 0 failed", or status 1
// and what went wrong.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { chromium, devices } = require("playwright-core");

const [foto, check] = process.argv.slice(2);

// The people of the test photo as the page must list them, in reading order: the back row left
// to right, then the front row. The tags list them in another order.
const people = [
  { name: "Šárka Nováková", description: "Class teacher", x: 0.1, y: 0.12 },
  { name: "Łukasz Wiśniewski", x: 0.4, y: 0.16 },
  { name: "Søren Øberg", x: 0.7, y: 0.1 },
  { name: "Jürgen Groß", x: 0.25, y: 0.55 },
  { name: "Đorđe Yılmaz", description: "Goalkeeper \"Đoka\" & captain", x: 0.55, y: 0.58 },
];
const tagOrder = [3, 0, 4, 2, 1];
// Names meant to run a script if the page took them for HTML.
const hostile = [
  { name: "<img src=x onerror=window.pwned=1>", x: 0.1, y: 0.15 },
  { name: "</script><script>window.pwned=1</script>", x: 0.4, y: 0.15 },
  { name: "\" onfocus=\"window.pwned=1\" autofocus x=\"", x: 0.7, y: 0.15 },
  { name: "<svg onload=window.pwned=1>", description: "<script>window.pwned=1</script>", x: 0.4, y: 0.6 },
];
const faceW = 0.12, faceH = 0.2;

function fail(message) {
  throw new Error(message);
}

// A temporary folder with a home, a runtime folder and the browser's profile in it.
function privateHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "foto-browser-"));
  const home = path.join(root, "home"), runtime = path.join(root, "runtime");
  const tmp = path.join(root, "tmp");
  for (const folder of [home, runtime, tmp]) fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  // Playwright makes the browser's profile in this process's temporary folder; nothing of it
  // goes to the user's home either.
  process.env.TMPDIR = tmp;
  process.env.HOME = home;
  const env = { PATH: process.env.PATH, HOME: home, XDG_RUNTIME_DIR: runtime, TMPDIR: tmp,
                XDG_CONFIG_HOME: path.join(home, ".config"), XDG_CACHE_HOME: path.join(home, ".cache"),
                DBUS_SESSION_BUS_ADDRESS: "unix:path=" + path.join(root, "no-bus"), LANG: "C.UTF-8" };
  // A sanitized build's program reports by the test command's settings.
  for (const name of ["ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"])
    if (process.env[name]) env[name] = process.env[name];
  return { root, env, tmp };
}

// The photo with its tags (written by exiftool, the reference writer) and its page.
function makePage(home, list, language) {
  const photo = path.join(home.root, "class.jpg"), page = path.join(home.root, "class.html");
  const [w, h] = [900, 600];
  const draws = list.flatMap((p) => ["-draw", `rectangle ${Math.round(p.x * w)},${Math.round(p.y * h)} ` +
    `${Math.round((p.x + faceW) * w) - 1},${Math.round((p.y + faceH) * h) - 1}`]);
  execFileSync("convert", ["-size", `${w}x${h}`, "xc:rgb(90,110,140)", "-fill", "rgb(230,190,160)",
                           ...draws, photo], { env: home.env });
  const order = list === people ? tagOrder : list.map((_, i) => i);
  const regions = order.map((i) => {
    const p = list[i];
    const text = (s) => s.replace(/[|,{}\[\]]/g, (c) => "|" + c);
    return `{Area={X=${p.x + faceW / 2},Y=${p.y + faceH / 2},W=${faceW},H=${faceH},Unit=normalized},` +
      `Name=${text(p.name)},Type=Face` + (p.description ? `,Description=${text(p.description)}` : "") + "}";
  });
  const args = ["-q", "-q", "-overwrite_original",
                `-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=${w},H=${h},Unit=pixel},RegionList=[${regions.join(",")}]}`];
  if (language) args.push(`-XMP-dc:Language=${language}`);
  execFileSync("exiftool", [...args, photo], { env: home.env });
  execFileSync(foto, ["--export-html", photo, page], { env: home.env });
  return page;
}

// The browsers started, each closed at the end whatever happens.
const browsers = [];

async function browse(home, page, options = {}) {
  const browser = await chromium.launch({
    executablePath: execFileSync("sh", ["-c", "command -v chromium"], { env: home.env }).toString().trim(),
    args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
    env: home.env,
    headless: true,
  });
  browsers.push(browser);
  const context = await browser.newContext(options);
  // A page that is not as expected fails its check rather than waiting for it.
  context.setDefaultTimeout(10000);
  const tab = await context.newPage();
  const requests = [], errors = [];
  tab.on("request", (r) => requests.push(r.url()));
  tab.on("pageerror", (e) => errors.push(String(e)));
  await tab.goto("file://" + page);
  return { browser, tab, requests, errors };
}

async function box(locator) {
  const b = await locator.boundingBox();
  if (!b) fail("no box for " + locator);
  return b;
}

// The name at the face: visible, the whole name as text, just under the face's box and centred on it.
async function nameShownAt(tab, i, name) {
  const face = tab.locator(`#face-${i + 1}`), tag = face.locator(".tag");
  if (!(await tag.isVisible())) fail(`the name of face ${i + 1} (${name}) does not show`);
  const text = await tag.textContent();
  if (text !== name) fail(`face ${i + 1} shows ${JSON.stringify(text)}, not ${JSON.stringify(name)}`);
  const f = await box(face), t = await box(tag);
  const centre = t.x + t.width / 2;
  if (t.y < f.y + f.height - 1 || t.y > f.y + f.height + 20 || Math.abs(centre - (f.x + f.width / 2)) > 1)
    fail(`the name of face ${i + 1} shows at ${JSON.stringify(t)}, not under its face ${JSON.stringify(f)}`);
}

async function shownCount(tab) {
  return tab.locator(".face .tag").evaluateAll((tags) =>
    tags.filter((t) => getComputedStyle(t).visibility === "visible").length);
}

const checks = {
  // Each face shows its name on hover and on keyboard focus; the faces are buttons named by the
  // names, reached with Tab in reading order; where the photo's face is on the photo.
  async HoverAndFocusShowEachNameAtItsFace(home) {
    const { browser, tab } = await browse(home, makePage(home, people, "cs"));
    const faces = tab.getByRole("button");
    if ((await faces.count()) !== people.length) fail(`${await faces.count()} buttons, not ${people.length}`);
    const img = await box(tab.locator("img"));
    for (const [i, p] of people.entries()) {
      const face = tab.getByRole("button", { name: p.name, exact: true });
      const f = await box(face);
      if (Math.abs(f.x - (img.x + p.x * img.width)) > 2 || Math.abs(f.y - (img.y + p.y * img.height)) > 2)
        fail(`${p.name}'s face is at ${JSON.stringify(f)}, not where the tag puts it`);
      if ((await face.getAttribute("id")) !== `face-${i + 1}`) fail(`${p.name} is not face ${i + 1}`);
      await face.hover();
      await nameShownAt(tab, i, p.name);
      if ((await shownCount(tab)) !== 1) fail(`hovering ${p.name} shows ${await shownCount(tab)} names`);
    }
    await tab.mouse.move(0, 0);
    if ((await shownCount(tab)) !== 0) fail("names still show with the pointer away from the faces");
    for (const [i, p] of people.entries()) {
      await tab.keyboard.press("Tab");
      const focused = await tab.evaluate(() => document.activeElement.id);
      if (focused !== `face-${i + 1}`) fail(`Tab ${i + 1} focuses ${focused}, not ${p.name}'s face`);
      await nameShownAt(tab, i, p.name);
      if ((await shownCount(tab)) !== 1) fail(`the focus on ${p.name} shows ${await shownCount(tab)} names`);
    }
    if ((await tab.evaluate(() => document.documentElement.lang)) !== "cs") fail("the page is not in the tags' language");
    await browser.close();
  },

  // A touch on a face shows its name, on a phone's screen.
  async TouchShowsTheName(home) {
    const { browser, tab } = await browse(home, makePage(home, people, ""), { ...devices["Pixel 5"] });
    for (const [i, p] of people.entries()) {
      await tab.locator(`#face-${i + 1}`).tap();
      await nameShownAt(tab, i, p.name);
    }
    const width = await tab.evaluate(() => document.documentElement.scrollWidth);
    const viewport = tab.viewportSize().width;
    if (width > viewport) fail(`the page is ${width} pixels wide on a phone ${viewport} wide`);
    if ((await tab.evaluate(() => document.documentElement.lang)) !== "und")
      fail("a photo whose tags give no language is not in an undetermined one");
    await browser.close();
  },

  // The people are a list in reading order with their descriptions.
  async TheListIsAListInReadingOrder(home) {
    const { browser, tab } = await browse(home, makePage(home, people, "cs"));
    const list = tab.getByRole("list");
    if ((await list.count()) !== 1) fail(`${await list.count()} lists`);
    const items = list.getByRole("listitem");
    const texts = await items.allTextContents();
    const expected = people.map((p) => p.name + (p.description ? " " + p.description : ""));
    if (JSON.stringify(texts) !== JSON.stringify(expected))
      fail(`the list reads ${JSON.stringify(texts)}, not ${JSON.stringify(expected)}`);
    const described = await tab.locator("#face-5").evaluate((f) =>
      document.getElementById(f.getAttribute("aria-describedby")).textContent);
    if (described !== people[4].description) fail(`face 5 is described by ${JSON.stringify(described)}`);
    await browser.close();
  },

  // The search finds any part of a name, letter case and accents aside.
  async SearchIgnoresCaseAndAccents(home) {
    const { browser, tab } = await browse(home, makePage(home, people, "cs"));
    const cases = [
      ["sarka", ["Šárka Nováková"]],
      ["NOVA", ["Šárka Nováková"]],
      ["lukasz wis", ["Łukasz Wiśniewski"]],
      ["soren ob", ["Søren Øberg"]],
      ["gross", ["Jürgen Groß"]],
      ["djor", []],
      ["dorde yilm", ["Đorđe Yılmaz"]],
      ["r", ["Šárka Nováková", "Søren Øberg", "Jürgen Groß", "Đorđe Yılmaz"]],
      ["zzz", []],
      ["", people.map((p) => p.name)],
    ];
    for (const [query, expected] of cases) {
      await tab.getByLabel("Search the names").fill(query);
      const shown = await tab.locator("#people > li:visible .name").allTextContents();
      if (JSON.stringify(shown) !== JSON.stringify(expected))
        fail(`searching ${JSON.stringify(query)} lists ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
      const marked = await shownCount(tab);
      if (marked !== (query ? expected.length : 0))
        fail(`searching ${JSON.stringify(query)} shows ${marked} names at the faces`);
    }
    await browser.close();
  },

  // axe-core finds no violation of its rules on the page.
  async AxeReportsNoViolation(home) {
    for (const language of ["cs", ""]) {
      const { browser, tab } = await browse(home, makePage(home, people, language), { bypassCSP: true });
      await tab.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
      for (const state of ["as loaded", "searching"]) {
        if (state === "searching") await tab.getByLabel("Search the names").fill("a");
        const result = await tab.evaluate(() => window.axe.run(document));
        if (result.violations.length)
          fail(`axe-core (${language || "no language"}, ${state}): ` + result.violations.map((v) =>
            `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join("; ")})`).join(" | "));
        if (result.passes.length === 0) fail("axe-core checked nothing");
      }
      await browser.close();
    }
  },

  // Names and texts that are HTML run no script and show as the text they are; the page asks
  // for nothing but itself.
  async HostileNamesRunNoScript(home) {
    const { browser, tab, requests, errors } = await browse(home, makePage(home, hostile, "en"));
    for (const [i, p] of hostile.entries()) {
      await tab.locator(`#face-${i + 1}`).hover();
      await nameShownAt(tab, i, p.name);
      await tab.locator(`#face-${i + 1}`).focus();
    }
    await tab.getByLabel("Search the names").fill("script");
    const names = await tab.locator("#people .name").allTextContents();
    if (JSON.stringify(names) !== JSON.stringify(hostile.map((p) => p.name)))
      fail(`the list reads ${JSON.stringify(names)}`);
    const desc = await tab.locator("#people .desc").allTextContents();
    if (desc[0] !== hostile[3].description) fail(`the description reads ${JSON.stringify(desc)}`);
    if ((await tab.locator("#people > li:visible").count()) !== 1) fail("the search for \"script\" is not one name");
    if (await tab.evaluate(() => window.pwned !== undefined)) fail("a name ran a script");
    if ((await tab.locator("script").count()) !== 1) fail("the page holds more than its own script");
    const elsewhere = requests.filter((u) => !u.startsWith("file://") && !u.startsWith("data:"));
    if (elsewhere.length) fail("the page asked for " + elsewhere.join(", "));
    if (errors.length) fail("the page's script failed: " + errors.join("; "));
    await browser.close();
  },
};

if (!checks[check]) {
  console.error(`page-test: no check ${check}; the checks: ${Object.keys(checks).join(", ")}`);
  process.exit(2);
}
const home = privateHome();
try {
  await checks[check](home);
  console.log(`${check}: 1 passed, 0 failed`);
} catch (error) {
  console.error(`${check}: ${error.message}`);
  console.log(`${check}: 0 passed, 1 failed`);
  process.exitCode = 1;
} finally {
  for (const browser of browsers) await browser.close().catch(() => {});
  fs.rmSync(home.root, { recursive: true, force: true });
}
