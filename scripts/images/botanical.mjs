// A botanical drawing as SVG on standard output: a curving stem with alternate leaves, two fern
// fronds and a seed head, in sepia ink with washed leaves, on a transparent ground.
import { rng } from "./random.mjs";
const W = 586;
const H = 733;

const random = rng(2026);
const f = (v) => v.toFixed(1);
const ink = "#4a3426";
const parts = [];

// Point and tangent on a cubic Bézier.
function bezier([p0, p1, p2, p3], t) {
  const u = 1 - t;
  const point = [0, 1].map((k) => u * u * u * p0[k] + 3 * u * u * t * p1[k] + 3 * u * t * t * p2[k] + t * t * t * p3[k]);
  const tangent = [0, 1].map((k) => 3 * u * u * (p1[k] - p0[k]) + 6 * u * t * (p2[k] - p1[k]) + 3 * t * t * (p3[k] - p2[k]));
  return [point, Math.atan2(tangent[1], tangent[0])];
}

function leaf(x, y, angle, length, width, wash) {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const at = (u, v) => [x + c * u - s * v, y + s * u + c * v];
  const tip = at(length, 0);
  const a1 = at(length * 0.3, width);
  const a2 = at(length * 0.75, width * 0.8);
  const b1 = at(length * 0.75, -width * 0.8);
  const b2 = at(length * 0.3, -width);
  parts.push(`<path d="M${f(x)},${f(y)} C${f(a1[0])},${f(a1[1])} ${f(a2[0])},${f(a2[1])} ${f(tip[0])},${f(tip[1])} C${f(b1[0])},${f(b1[1])} ${f(b2[0])},${f(b2[1])} ${f(x)},${f(y)} Z" fill="${wash}" stroke="${ink}" stroke-width="1.3" stroke-linejoin="round"/>`);
  parts.push(`<path d="M${f(x)},${f(y)} L${f(at(length * 0.92, 0)[0])},${f(at(length * 0.92, 0)[1])}" stroke="${ink}" stroke-width="0.8" fill="none"/>`);
  for (let k = 1; k <= 5; k++) {
    const u = (length * k) / 6.5;
    for (const side of [1, -1]) {
      const from = at(u, 0);
      const to = at(u + length * 0.12, side * width * 0.62 * Math.sin((Math.PI * u) / length + 0.3));
      parts.push(`<path d="M${f(from[0])},${f(from[1])} L${f(to[0])},${f(to[1])}" stroke="${ink}" stroke-width="0.55" fill="none" opacity="0.8"/>`);
    }
  }
}

function frond(curve, pairs, size) {
  const [p0, p1, p2, p3] = curve;
  parts.push(`<path d="M${f(p0[0])},${f(p0[1])} C${f(p1[0])},${f(p1[1])} ${f(p2[0])},${f(p2[1])} ${f(p3[0])},${f(p3[1])}" stroke="${ink}" stroke-width="1.4" fill="none"/>`);
  for (let k = 1; k <= pairs; k++) {
    const t = k / (pairs + 1);
    const [[x, y], angle] = bezier(curve, t);
    const scale = size * Math.sin(Math.PI * (0.15 + 0.85 * t)) * (1 - t * 0.5);
    for (const side of [1, -1]) leaf(x, y, angle + side * 1.05, scale, scale * 0.26, "rgba(107, 142, 35, 0.30)");
  }
}

// Main stem.
const stem = [[470, 733], [430, 560], [540, 380], [420, 120]];
parts.push(`<path d="M470,733 C430,560 540,380 420,120" stroke="${ink}" stroke-width="3" fill="none" stroke-linecap="round"/>`);
parts.push(`<path d="M466,733 C427,562 536,380 417,121" stroke="${ink}" stroke-width="0.8" fill="none" opacity="0.6"/>`);
for (let k = 1; k <= 9; k++) {
  const t = k / 10.5;
  const [[x, y], angle] = bezier(stem, t);
  const side = k % 2 === 0 ? 1 : -1;
  const length = 70 + random() * 40 - t * 30;
  leaf(x, y, angle + side * (0.9 + random() * 0.3), length, length * 0.32, k % 3 === 0 ? "rgba(139, 115, 85, 0.28)" : "rgba(107, 142, 35, 0.34)");
}

// Two fern fronds leaning left.
frond([[455, 640], [360, 600], [260, 560], [150, 590]], 11, 46);
frond([[470, 470], [380, 420], [300, 330], [230, 300]], 10, 38);

// Seed head at the top of the stem.
const [cx, cy] = [420, 112];
for (let k = 0; k < 28; k++) {
  const angle = (k / 28) * Math.PI * 2;
  const r = 38 + random() * 14;
  const x = cx + Math.cos(angle) * r;
  const y = cy + Math.sin(angle) * r * 0.9;
  parts.push(`<path d="M${cx},${cy} L${f(x)},${f(y)}" stroke="${ink}" stroke-width="0.7" opacity="0.75"/>`);
  parts.push(`<circle cx="${f(x)}" cy="${f(y)}" r="${f(2.2 + random() * 1.6)}" fill="rgba(139, 69, 19, 0.35)" stroke="${ink}" stroke-width="0.6"/>`);
}
parts.push(`<circle cx="${cx}" cy="${cy}" r="9" fill="rgba(139, 115, 85, 0.5)" stroke="${ink}" stroke-width="1.2"/>`);

// Hatching at the base, as in an engraving.
for (let k = 0; k < 26; k++) {
  const x = 380 + k * 8 + random() * 3;
  parts.push(`<path d="M${f(x)},733 L${f(x + 18)},${f(700 - random() * 12)}" stroke="${ink}" stroke-width="0.6" opacity="0.5"/>`);
}

process.stdout.write(`<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<g fill="none" stroke-linecap="round">
${parts.join("\n")}
</g>
</svg>
`);
