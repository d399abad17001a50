// Writes shrunken copies of the page's text files for the plug-in to embed:
//
//   node minify.mjs <output folder> <file>...
//
// Each file lands in the output folder under its own name. On Linux the web view receives every
// embedded byte as a JSON number through the framework's pipe to its web engine process, so the
// page's load time grows with its size: comments and indentation cost the musician real time.
// ui/ keeps the readable sources (the browser tests serve those); scripts and styles are shrunk by
// esbuild, markup loses only its comments and indentation, and a leading licence comment stays.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, extname, join } from "node:path";
import { transformSync } from "esbuild";

const BOM = "\uFEFF";

// The leading block comment of a file taken from elsewhere (its licence), kept word for word.
function leadingComment(text) {
  const match = /^\s*\/\*[\s\S]*?\*\/\n?/.exec(text);
  return match ? match[0].trimStart() : "";
}

function script(code, isModule) {
  const options = { loader: "js", minify: true, legalComments: "none", charset: "utf8" };
  if (isModule) options.format = "esm";
  return transformSync(code, options).code.trimEnd();
}

function style(code) {
  return transformSync(code, { loader: "css", minify: true, legalComments: "none", charset: "utf8" }).code.trimEnd();
}

// White space between lines of markup renders as one space whatever its length (the page has no
// <pre> or <textarea>), so each run that holds a line break becomes a single line break.
function markup(text) {
  if (/<(pre|textarea)\b/i.test(text)) throw new Error("markup with preformatted text cannot be shrunk safely");
  return text.replace(/<!--[\s\S]*?-->/g, "").replace(/[ \t\r]*\n\s*/g, "\n");
}

function html(text) {
  const hadBom = text.startsWith(BOM);
  const source = hadBom ? text.slice(BOM.length) : text;
  const blocks = /<(script|style)\b([^>]*)>([\s\S]*?)<\/\1>/gi;
  let out = "";
  let last = 0;
  for (const match of source.matchAll(blocks)) {
    const [whole, tag, attributes, body] = match;
    out += markup(source.slice(last, match.index));
    const shrunk = tag.toLowerCase() === "style" ? style(body) : script(body, /type\s*=\s*"module"/i.test(attributes));
    out += `<${tag}${attributes}>${shrunk}</${tag}>`;
    last = match.index + whole.length;
  }
  out += markup(source.slice(last));
  // WebKitGTK reads the page as windows-1252 without its byte-order mark.
  return (hadBom ? BOM : "") + out.trim() + "\n";
}

function shrink(path, text) {
  switch (extname(path)) {
    case ".html": return html(text);
    case ".js": {
      const licence = leadingComment(text);
      return licence + script(text.slice(text.indexOf(licence) + licence.length), true) + "\n";
    }
    case ".css": return style(text) + "\n";
    default: throw new Error(`${path}: no rule to shrink this kind of file`);
  }
}

const [outputFolder, ...files] = process.argv.slice(2);
if (!outputFolder || files.length === 0) {
  console.error("usage: node minify.mjs <output folder> <file>...");
  process.exit(2);
}
mkdirSync(outputFolder, { recursive: true });
for (const file of files) {
  const text = readFileSync(file, "utf8");
  writeFileSync(join(outputFolder, basename(file)), shrink(file, text));
}
