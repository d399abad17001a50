// Builds the page the plug-in embeds from its readable sources in ui/:
//
//   node build.mjs <ui folder> <folder of the framework's page library> <output folder>
//
// writes, flat in the output folder, the six text files the editor's resource table serves:
// index.html (the markup with its styles and scripts inlined), the framework's index.js and
// check_native_interop.js, constants.js, tuning-panel.js and tuning-panel.css. The page's modules
// and the tuning panel's are bundled into one script each; everything is shrunk (comments and
// indentation cost the musician real time: on Linux every embedded byte reaches the web engine as a
// JSON number). Imports of "/js/..." stay imports: those files are served beside the page, and
// /js/parameters.js is written by the editor from the parameter table.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { buildSync, transformSync } from "esbuild";

const BOM = "\uFEFF";
const shrinkOptions = { minify: true, legalComments: "none", charset: "utf8" };

// The leading block comment of a file taken from elsewhere (its licence), kept word for word.
function leadingComment(text) {
  const match = /^\s*\/\*[\s\S]*?\*\/\n?/.exec(text);
  return match ? match[0].trimStart() : "";
}

function bundle(entry, loader) {
  const result = buildSync({
    ...shrinkOptions,
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: loader === "css" ? undefined : "esm",
    external: ["/js/*", "/img/*"],
    logLevel: "warning",
  });
  return result.outputFiles[0].text.trimEnd();
}

function shrinkScript(text, isModule) {
  const licence = leadingComment(text);
  const code = text.slice(text.indexOf(licence) + licence.length);
  return licence + transformSync(code, { ...shrinkOptions, loader: "js", format: isModule ? "esm" : undefined }).code.trimEnd() + "\n";
}

// White space between lines of markup renders as one space whatever its length (the page has no
// <pre> or <textarea>), so each run that holds a line break becomes a single line break.
function shrinkMarkup(text) {
  if (/<(pre|textarea)\b/i.test(text)) throw new Error("markup with preformatted text cannot be shrunk safely");
  return text.replace(/<!--[\s\S]*?-->/g, "").replace(/[ \t\r]*\n\s*/g, "\n");
}

// Puts an element `open` + `body` + its closing tag in place of the one tag `tag` of the markup.
function inline(markup, tag, open, body) {
  const at = markup.indexOf(tag);
  if (at < 0 || markup.indexOf(tag, at + 1) >= 0) throw new Error(`the page must hold ${tag} exactly once`);
  if (/<\/(script|style)/i.test(body)) throw new Error(`what replaces ${tag} would close its own element`);
  const name = /^<(\w+)/.exec(open)[1];
  return markup.slice(0, at) + open + body + `</${name}>` + markup.slice(at + tag.length);
}

function page(ui) {
  const source = readFileSync(join(ui, "index.html"), "utf8");
  const hadBom = source.startsWith(BOM);
  let markup = shrinkMarkup(hadBom ? source.slice(BOM.length) : source);
  const problems = shrinkScript(readFileSync(join(ui, "js/page/problems.js"), "utf8"), false).trimEnd();
  markup = inline(markup, '<script src="/js/page/problems.js"></script>', "<script>", problems);
  markup = inline(markup, '<link rel="stylesheet" href="/css/page.css">', "<style>", bundle(join(ui, "css/page.css"), "css"));
  markup = inline(markup, '<script type="module" src="/js/page/main.js"></script>', '<script type="module">', bundle(join(ui, "js/page/main.js")));
  // WebKitGTK reads the page as windows-1252 without its byte-order mark.
  return (hadBom ? BOM : "") + markup.trim() + "\n";
}

const [ui, juceScripts, output] = process.argv.slice(2);
if (!ui || !juceScripts || !output) {
  console.error("usage: node build.mjs <ui folder> <framework page library folder> <output folder>");
  process.exit(2);
}
mkdirSync(output, { recursive: true });
const files = {
  "index.html": page(ui),
  "index.js": shrinkScript(readFileSync(join(juceScripts, "index.js"), "utf8"), true),
  "check_native_interop.js": shrinkScript(readFileSync(join(juceScripts, "check_native_interop.js"), "utf8"), true),
  "constants.js": shrinkScript(readFileSync(join(ui, "js/constants.js"), "utf8"), true),
  "tuning-panel.js": bundle(join(ui, "js/tuning/panel.js")) + "\n",
  "tuning-panel.css": bundle(join(ui, "css/tuning-panel.css"), "css") + "\n",
};
for (const [name, text] of Object.entries(files)) writeFileSync(join(output, name), text);
