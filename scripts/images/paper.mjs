// Paper texture as a binary PPM on standard output: warm cream with soft cloudy tone, long fibres,
// fine grain and a faint darkening towards the edges.
import { rng } from "./random.mjs";
const W = 964;
const H = 598;


function valueNoise(cells, seed) {
  const random = rng(seed);
  const gw = cells + 2;
  const gh = Math.ceil((cells * H) / W) + 2;
  const grid = Float32Array.from({ length: gw * gh }, () => random());
  const smooth = (t) => t * t * (3 - 2 * t);
  return (x, y) => {
    const gx = (x / W) * cells;
    const gy = (y / W) * cells;
    const x0 = Math.floor(gx);
    const y0 = Math.floor(gy);
    const fx = smooth(gx - x0);
    const fy = smooth(gy - y0);
    const at = (i, j) => grid[(j % gh) * gw + (i % gw)];
    const top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  };
}

const octaves = [[3, 0.5, 11], [7, 0.25, 23], [17, 0.14, 37], [43, 0.07, 41], [110, 0.04, 53]].map(([cells, weight, seed]) => [valueNoise(cells, seed), weight]);
const tone = new Float32Array(W * H);
for (let y = 0; y < H; y++) {
  for (let x = 0; x < W; x++) {
    let v = 0;
    for (const [noise, weight] of octaves) v += noise(x, y) * weight;
    tone[y * W + x] = v;
  }
}

// Fibres: short, slightly curved strokes, mostly lighter, some darker.
const fibre = new Float32Array(W * H);
const random = rng(97);
for (let n = 0; n < 2600; n++) {
  let x = random() * W;
  let y = random() * H;
  let angle = random() * Math.PI * 2;
  const length = 8 + random() * 34;
  const strength = (random() < 0.7 ? 1 : -1.3) * (0.012 + random() * 0.02);
  for (let step = 0; step < length; step++) {
    angle += (random() - 0.5) * 0.25;
    x += Math.cos(angle);
    y += Math.sin(angle);
    const ix = Math.round(x);
    const iy = Math.round(y);
    if (ix >= 0 && iy >= 0 && ix < W && iy < H) fibre[iy * W + ix] += strength;
  }
}

const grain = rng(7);
const header = Buffer.from(`P6\n${W} ${H}\n255\n`, "ascii");
const pixels = Buffer.alloc(W * H * 3);
const base = [241, 229, 203];
const shade = [196, 172, 132];
for (let y = 0; y < H; y++) {
  for (let x = 0; x < W; x++) {
    const i = y * W + x;
    const dx = (x - W / 2) / (W / 2);
    const dy = (y - H / 2) / (H / 2);
    const vignette = Math.max(0, Math.hypot(dx * 0.9, dy) - 0.55) * 0.35;
    const t = Math.min(1, Math.max(0, (tone[i] - 0.35) * 0.55 + vignette - fibre[i] * 4 + (grain() - 0.5) * 0.05));
    for (let c = 0; c < 3; c++) {
      pixels[i * 3 + c] = Math.round(base[c] + (shade[c] - base[c]) * t);
    }
  }
}
process.stdout.write(Buffer.concat([header, pixels]));
