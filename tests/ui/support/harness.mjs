// Serves the page exactly at the editor's resource paths, starts headless Chromium and opens the page
// against the fake bridge. Every page records its console errors and warnings, failed requests and
// any attempt to reach beyond the local server; tests end by asserting that none happened.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { installFakeBackend } from "./fake-backend.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, "../../..");
const UI = path.join(ROOT, "ui");
const FIXTURES = path.join(here, "../fixtures");
export const SCREENSHOT_DIR = process.env.TESSALINE_SCREENSHOT_DIR || path.join(ROOT, "build", "screenshots");

const readJson = (name) => JSON.parse(fs.readFileSync(path.join(FIXTURES, name), "utf8"));
// The parameters are described by the build's own table, as the editor serves them.
const PARAMETERS_TOOL = process.env.TESSALINE_PARAMETERS_TOOL || path.join(ROOT, "build/bin/tessaline-parameters");
const describeParameters = (args) => execFileSync(PARAMETERS_TOOL, args, { encoding: "utf8" });
const PARAMETERS_MODULE = describeParameters(["--module"]);
export const fixtures = { parameters: JSON.parse(describeParameters([])), native: readJson("native.json"), tunings: readJson("tunings.json") };

// The resource table of the editor: URL path, file, MIME type, served from the build's page as the
// editor embeds it (the markup with its modules and styles inlined, all shrunk). Nothing else is served.
const PAGE = process.env.TESSALINE_PAGE_DIR || path.join(ROOT, "build", "page");
function resourceTable() {
  return new Map([
    ["/", [path.join(PAGE, "index.html"), "text/html"]],
    ["/index.html", [path.join(PAGE, "index.html"), "text/html"]],
    ["/js/juce/index.js", [path.join(PAGE, "index.js"), "text/javascript"]],
    ["/js/juce/check_native_interop.js", [path.join(PAGE, "check_native_interop.js"), "text/javascript"]],
    ["/js/constants.js", [path.join(PAGE, "constants.js"), "text/javascript"]],
    ["/js/tuning-panel.js", [path.join(PAGE, "tuning-panel.js"), "text/javascript"]],
    ["/css/tuning-panel.css", [path.join(PAGE, "tuning-panel.css"), "text/css"]],
    ["/img/paper.jpg", [path.join(UI, "img/paper.jpg"), "image/jpeg"]],
    ["/img/shell.png", [path.join(UI, "img/shell.png"), "image/png"]],
    ["/js/parameters.js", [null, "text/javascript", PARAMETERS_MODULE]],
  ]);
}

export async function startServer() {
  const table = resourceTable();
  const requested = [];
  const server = http.createServer((request, response) => {
    const urlPath = new URL(request.url, "http://localhost").pathname;
    requested.push(urlPath);
    const entry = table.get(urlPath);
    if (!entry) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    response.writeHead(200, { "Content-Type": entry[1], "Cache-Control": "no-store" });
    response.end(entry[0] === null ? entry[2] : fs.readFileSync(entry[0]));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requested,
    paths: [...table.keys()],
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: process.env.TESSALINE_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--font-render-hinting=none"],
  });
}

// One browser and one server per test file; each test gets a fresh page.
export function usePageSuite() {
  const suite = { browser: null, server: null };
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.server) await suite.server.close();
  });
  return suite;
}

export async function openPage(suite, options = {}) {
  // Reduced motion: the page then opens its collapsible sections at once. While one grows over
  // 0.3 s the panel below it scrolls, and a click aimed at a control inside could land beside it.
  const context = await suite.browser.newContext({ viewport: { width: 800, height: 500 }, deviceScaleFactor: options.scale || 1, reducedMotion: "reduce" });
  const problems = [];
  const external = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(suite.server.origin + "/")) return route.continue();
    external.push(url);
    return route.abort();
  });
  const config = { ...fixtures, tuning: options.tuning || "12-TET" };
  if (options.native) config.native = { ...fixtures.native, ...options.native };
  await context.addInitScript({ content: `(${installFakeBackend.toString()})(${JSON.stringify(config)});` });
  const page = await context.newPage();
  page.setDefaultTimeout(8000);
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") problems.push(`${message.type()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`requestfailed: ${request.url()}`));
  await page.goto(suite.server.origin + "/");
  // Ready: the tuning panel has initialised and every knob shows a value.
  await page.waitForFunction(() => typeof window.tuningNoteOn === "function"
    && [...document.querySelectorAll(".knob-value")].every((v) => v.textContent !== ""));
  const readyMs = await page.evaluate(() => performance.now());
  // Settled: the panel's one start-up question is answered and the interval selector shows it.
  await page.waitForFunction(() => window.__fake.answers.some((a) => a.name === "getTuningSnapshot")
    && document.querySelectorAll(".interval-toggle").length > 0);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return { page, context, problems, external, readyMs };
}

// A test on a fresh page that fails on any console error or warning except those it expects.
export function pageTest(suite, name, fn, options = {}) {
  it(name, async () => {
    const handle = await openPage(suite, options);
    try {
      await fn(handle.page, handle);
      const expected = options.expectProblems || [];
      const unexpected = handle.problems.filter((p) => !expected.some((pattern) => pattern.test(p)));
      assert.deepEqual(unexpected, [], "console errors or warnings");
      for (const pattern of expected) assert.ok(handle.problems.some((p) => pattern.test(p)), `expected a console message matching ${pattern}`);
      assert.deepEqual(handle.external, [], "requests beyond the page's own resources");
    } finally {
      await handle.context.close();
    }
  });
}

// Reading what the page sent.
export const calls = (page, name) => page.evaluate((n) => window.__fake.callsOf(n), name);
export const allCalls = (page) => page.evaluate(() => window.__fake.calls.map((c) => c.name));
export const relayEvents = (page, id) => page.evaluate((i) => window.__fake.relayEvents.filter((e) => e.id === i && e.eventType !== "requestInitialUpdate"), id);
export const clearRecords = (page) => page.evaluate(() => { window.__fake.calls.length = 0; window.__fake.answers.length = 0; window.__fake.relayEvents.length = 0; });
export const answersOf = (page, name) => page.evaluate((n) => window.__fake.answers.filter((a) => a.name === n).map((a) => a.result), name);
export const hostSets = (page, id, value) => page.evaluate(([i, v]) => window.__fake.setParameter(i, v), [id, value]);
export const emitEvent = (page, eventId, payloadText) => page.evaluate(([e, p]) => window.__fake.emitEvent(e, p), [eventId, payloadText]);
export const waitForCalls = (page, name, count) => page.waitForFunction(([n, c]) => window.__fake.callsOf(n).length >= c, [name, count]);

// The normalised value the page asked for, from the scaled value its library sent (the library's own rule).
export function normalisedOf(id, scaled) {
  const p = fixtures.parameters.parameters[id];
  return Math.pow((scaled - p.start) / (p.end - p.start), p.skew);
}

export function screenshotPath(name) {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  return path.join(SCREENSHOT_DIR, `chromium-${name}.png`);
}
