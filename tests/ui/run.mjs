// Runs one browser test file under node's test runner. Without Chromium, the test packages or the
// framework's page library the tests cannot run: on CI that is a failure, elsewhere a skip (77).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const testFile = process.argv[2];
const onCi = process.env.CI === "true";

function cannotRun(reason) {
  console.error(`page tests: ${reason}`);
  if (onCi) {
    console.error("page tests: failing, since CI=true");
    process.exit(1);
  }
  console.error("page tests: skipped (run scripts/setup.sh to install what they need)");
  process.exit(77);
}

const chromiumPath = process.env.TESSALINE_CHROMIUM || "/usr/bin/chromium";
const jucePage = path.join(process.env.TESSALINE_JUCE_DIR || path.join(os.homedir(), ".cache/tessaline/juce-8.0.6"),
  "modules/juce_gui_extra/native/javascript/index.js");
if (!fs.existsSync(path.join(here, "node_modules/playwright-core"))) cannotRun("playwright-core is not installed in tests/ui/node_modules");
if (!fs.existsSync(chromiumPath)) cannotRun(`no Chromium at ${chromiumPath}`);
if (!fs.existsSync(jucePage)) cannotRun(`no framework page library at ${jucePage}`);

try {
  const { chromium } = await import("playwright-core");
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
  await browser.close();
} catch (error) {
  cannotRun(`Chromium does not start: ${error.message.split("\n")[0]}`);
}

const result = spawnSync(process.execPath, ["--test", "--test-concurrency=1", testFile], { stdio: "inherit", env: process.env });
process.exit(result.status === null ? 1 : result.status);
