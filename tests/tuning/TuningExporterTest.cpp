/*
 * Tests for TuningExporter, which turns a tuning's name, interval set, reference frequency,
 * stretch and date into one HTML page with an SVG pitch circle and an interval table. The static
 * helpers are checked on their own: the common-ratio table, nearest-ratio text, HTML escaping, the
 * period rule, the SVG and date formatting. generateDocument is then compared byte for byte with
 * golden pages built from the fixed pieces defined below. writeDocument is checked on the bytes it
 * leaves on disk: CRLF line ends, UTF-8 names, no byte-order mark and no final line end. The
 * golden texts fix exact whitespace, so any layout change in the generator must be copied here.
 */
#include <gtest/gtest.h>

#include "tuning/TuningExporter.h"

#include <cmath>
#include <limits>

// The golden texts below are written out by hand from the layout rules: coordinates are
// 200 + trunc(160 or 180 × cos/sin of the angle), so 79.99999999999999 gives 279, not 280.

namespace
{
    // The 12-TET set with its leading 0 and the 1200-cent period, 13 entries; valuesFor turns that
    // into 12 degrees.
    const std::vector<double> twelveTet { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 };
    // Degree 6 (611.73) has no table ratio within five cents, so the page shows it as ~612c.
    const std::vector<double> pythagorean { 0, 113.685, 203.91, 294.135, 407.82, 498.045, 611.73,
                                            701.955, 815.64, 905.865, 996.09, 1109.775, 1200 };

    // Copied verbatim between <style> and </style>. It begins with four spaces of indentation and
    // has no final line end, because the golden pages add the line break after it.
    const char* const styleSheet = R"(    * {
      box-sizing: border-box;
      margin: 0;
      padding: 0;
    }
    body {
      font-family: 'Georgia', 'Times New Roman', serif;
      background: linear-gradient(135deg, #f5f0e8 0%, #e8dfd3 100%);
      color: #3d3325;
      padding: 40px;
      max-width: 900px;
      margin: 0 auto;
    }
    .container {
      background: #fffcf5;
      border: 1px solid #c4b89a;
      border-radius: 8px;
      padding: 40px;
      box-shadow: 0 4px 20px rgba(61, 51, 37, 0.1);
    }
    h1 {
      font-size: 2.2em;
      color: #5c4d3a;
      border-bottom: 2px solid #8b7355;
      padding-bottom: 15px;
      margin-bottom: 10px;
    }
    .subtitle {
      color: #7a6a52;
      font-style: italic;
      margin-bottom: 30px;
    }
    .metadata {
      display: grid;
      grid-template-columns: repeat(auto-fit, minmax(200px, 1fr));
      gap: 20px;
      margin-bottom: 30px;
      padding: 20px;
      background: #f9f6f0;
      border-radius: 6px;
      border-left: 4px solid #8b7355;
    }
    .metadata-item {
      display: flex;
      flex-direction: column;
    }
    .metadata-label {
      font-size: 0.75em;
      text-transform: uppercase;
      letter-spacing: 0.1em;
      color: #7a6a52;
      margin-bottom: 4px;
    }
    .metadata-value {
      font-size: 1.1em;
      font-weight: 600;
      color: #5c4d3a;
    }
    h2 {
      font-size: 1.4em;
      color: #5c4d3a;
      margin: 30px 0 15px 0;
      border-bottom: 1px solid #d4c9b5;
      padding-bottom: 8px;
    }
    .interval-table {
      width: 100%;
      border-collapse: collapse;
      margin: 20px 0;
      font-size: 0.95em;
    }
    .interval-table th {
      background: #8b7355;
      color: #fff;
      padding: 12px 15px;
      text-align: left;
      font-weight: 600;
    }
    .interval-table td {
      padding: 10px 15px;
      border-bottom: 1px solid #e5ddd0;
    }
    .interval-table tr:nth-child(even) {
      background: #faf7f2;
    }
    .interval-table tr:hover {
      background: #f0ebe0;
    }
    .degree {
      font-weight: 600;
      color: #5c4d3a;
    }
    .cents {
      font-family: 'Courier New', monospace;
    }
    .ratio {
      color: #6b5a42;
    }
    .deviation {
      font-family: 'Courier New', monospace;
      font-size: 0.9em;
    }
    .deviation.pure {
      color: #4a7c59;
    }
    .deviation.sharp {
      color: #c67b38;
    }
    .deviation.flat {
      color: #4a6fa5;
    }
    .pitch-circle {
      display: flex;
      justify-content: center;
      margin: 30px 0;
    }
    .pitch-circle svg {
      max-width: 400px;
      height: auto;
    }
    .footer {
      margin-top: 40px;
      padding-top: 20px;
      border-top: 1px solid #d4c9b5;
      font-size: 0.85em;
      color: #7a6a52;
      text-align: center;
    }
    .footer a {
      color: #8b7355;
      text-decoration: none;
    }
    @media print {
      body {
        background: white;
        padding: 20px;
      }
      .container {
        box-shadow: none;
        border: none;
      }
    })";

    // The circle is centred at 200,200. The first twelve lines are faint spokes; after them each
    // degree gets a spoke, a dot on the 160 radius and a label on the 180 radius. The angle is the
    // degree's share of the period, clockwise from the top: degree 3 (300 of 1200 cents, a quarter
    // turn) lands at 360,200 with its label at 380,200. The SVG has no final line end.
    const char* const twelveTetSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">
  <rect width="100%" height="100%" fill="#fffcf5"/>
  <circle cx="200" cy="200" r="160" fill="none" stroke="#d4c9b5" stroke-width="2"/>
  <circle cx="200" cy="200" r="100" fill="none" stroke="#e5ddd0" stroke-width="1" stroke-dasharray="4,4"/>
  <circle cx="200" cy="200" r="4" fill="#8b7355"/>
  <line x1="200" y1="200" x2="200" y2="40" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="279" y2="62" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="338" y2="120" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="360" y2="200" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="338" y2="279" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="279" y2="338" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="200" y2="360" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="120" y2="338" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="62" y2="280" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="40" y2="200" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="62" y2="120" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="120" y2="62" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="200" y2="40" stroke="#8b7355" stroke-width="2"/>
  <circle cx="200" cy="40" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="200" y="20" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">0</text>
  <line x1="200" y1="200" x2="279" y2="62" stroke="#8b7355" stroke-width="2"/>
  <circle cx="279" cy="62" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="289" y="45" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">1</text>
  <line x1="200" y1="200" x2="338" y2="120" stroke="#8b7355" stroke-width="2"/>
  <circle cx="338" cy="120" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="355" y="110" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">2</text>
  <line x1="200" y1="200" x2="360" y2="200" stroke="#8b7355" stroke-width="2"/>
  <circle cx="360" cy="200" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="380" y="200" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">3</text>
  <line x1="200" y1="200" x2="338" y2="279" stroke="#8b7355" stroke-width="2"/>
  <circle cx="338" cy="279" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="355" y="289" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">4</text>
  <line x1="200" y1="200" x2="279" y2="338" stroke="#8b7355" stroke-width="2"/>
  <circle cx="279" cy="338" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="289" y="355" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">5</text>
  <line x1="200" y1="200" x2="200" y2="360" stroke="#8b7355" stroke-width="2"/>
  <circle cx="200" cy="360" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="200" y="380" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">6</text>
  <line x1="200" y1="200" x2="120" y2="338" stroke="#8b7355" stroke-width="2"/>
  <circle cx="120" cy="338" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="110" y="355" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">7</text>
  <line x1="200" y1="200" x2="62" y2="280" stroke="#8b7355" stroke-width="2"/>
  <circle cx="62" cy="280" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="45" y="290" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">8</text>
  <line x1="200" y1="200" x2="40" y2="200" stroke="#8b7355" stroke-width="2"/>
  <circle cx="40" cy="200" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="20" y="200" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">9</text>
  <line x1="200" y1="200" x2="62" y2="120" stroke="#8b7355" stroke-width="2"/>
  <circle cx="62" cy="120" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="45" y="110" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">10</text>
  <line x1="200" y1="200" x2="120" y2="62" stroke="#8b7355" stroke-width="2"/>
  <circle cx="120" cy="62" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="110" y="45" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">11</text>
  <text x="200" y="250" text-anchor="middle" font-family="Georgia" font-size="11" fill="#7a6a52">12 notes</text>
</svg>)";

    // The faint spokes are the same as in twelveTetSvg, so they do not follow the cents values;
    // only the degree markers move. Degree 1 at 113.685 cents is 34.1° round, which puts its dot
    // at 289,68 instead of 279,62.
    const char* const pythagoreanSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">
  <rect width="100%" height="100%" fill="#fffcf5"/>
  <circle cx="200" cy="200" r="160" fill="none" stroke="#d4c9b5" stroke-width="2"/>
  <circle cx="200" cy="200" r="100" fill="none" stroke="#e5ddd0" stroke-width="1" stroke-dasharray="4,4"/>
  <circle cx="200" cy="200" r="4" fill="#8b7355"/>
  <line x1="200" y1="200" x2="200" y2="40" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="279" y2="62" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="338" y2="120" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="360" y2="200" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="338" y2="279" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="279" y2="338" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="200" y2="360" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="120" y2="338" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="62" y2="280" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="40" y2="200" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="62" y2="120" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="120" y2="62" stroke="#e5ddd0" stroke-width="1"/>
  <line x1="200" y1="200" x2="200" y2="40" stroke="#8b7355" stroke-width="2"/>
  <circle cx="200" cy="40" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="200" y="20" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">0</text>
  <line x1="200" y1="200" x2="289" y2="68" stroke="#8b7355" stroke-width="2"/>
  <circle cx="289" cy="68" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="300" y="51" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">1</text>
  <line x1="200" y1="200" x2="340" y2="123" stroke="#8b7355" stroke-width="2"/>
  <circle cx="340" cy="123" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="357" y="114" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">2</text>
  <line x1="200" y1="200" x2="359" y2="196" stroke="#8b7355" stroke-width="2"/>
  <circle cx="359" cy="196" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="379" y="195" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">3</text>
  <line x1="200" y1="200" x2="335" y2="285" stroke="#8b7355" stroke-width="2"/>
  <circle cx="335" cy="285" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="352" y="296" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">4</text>
  <line x1="200" y1="200" x2="281" y2="337" stroke="#8b7355" stroke-width="2"/>
  <circle cx="281" cy="337" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="291" y="354" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">5</text>
  <line x1="200" y1="200" x2="191" y2="359" stroke="#8b7355" stroke-width="2"/>
  <circle cx="191" cy="359" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="189" y="379" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">6</text>
  <line x1="200" y1="200" x2="119" y2="337" stroke="#8b7355" stroke-width="2"/>
  <circle cx="119" cy="337" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="109" y="354" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">7</text>
  <line x1="200" y1="200" x2="56" y2="268" stroke="#8b7355" stroke-width="2"/>
  <circle cx="56" cy="268" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="38" y="276" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">8</text>
  <line x1="200" y1="200" x2="41" y2="196" stroke="#8b7355" stroke-width="2"/>
  <circle cx="41" cy="196" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="21" y="195" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">9</text>
  <line x1="200" y1="200" x2="60" y2="123" stroke="#8b7355" stroke-width="2"/>
  <circle cx="60" cy="123" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="43" y="114" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">10</text>
  <line x1="200" y1="200" x2="128" y2="58" stroke="#8b7355" stroke-width="2"/>
  <circle cx="128" cy="58" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>
  <text x="119" y="40" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">11</text>
  <text x="200" y="250" text-anchor="middle" font-family="Georgia" font-size="11" fill="#7a6a52">12 notes</text>
</svg>)";

    // Everything before the stylesheet, with the name already escaped.
    juce::String documentHead (const juce::String& name)
    {
        // The head ends with a line break after <style>, so the stylesheet's indented first line
        // follows directly.
        return juce::String (R"(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="UTF-8">
  <meta name="viewport" content="width=device-width, initial-scale=1.0">
  <title>)") + name + R"( - Tuning Documentation</title>
  <style>
)";
    }

    // The heading and header row of the interval table; each golden page appends its own body rows
    // and then documentEnd.
    const char* const tableStart = R"(  <h2>Interval Table</h2>
  <table class="interval-table">
    <thead><tr><th>Degree</th><th>Cents</th><th>Ratio</th><th>ET Deviation</th></tr></thead>
    <tbody>
)";

    // Closes the table body and the page. The footer's date text is the same string that valuesFor
    // sets, and there is no line end after </html>.
    const char* const documentEnd = R"(    </tbody>
  </table>
  <div class="footer">
    <p>Generated by <strong>Tessaline</strong> on 2026-12-13 01:45</p>
    <p><a href="https://www.brenvale.com">Brenvale Audio</a></p>
  </div>
</div>
</body>
</html>)";

    // numDegrees counts the intervals after the leading 0, so 13 entries give 12 and an empty set
    // gives 0 rather than −1. A stretch of 1.0 leaves the Octave Stretch row out of the page; at
    // 1.02 the Pythagorean page shows it. A fixed date lets the pages compare exactly.
    TuningExporter::DocumentValues valuesFor (const juce::String& name, const std::vector<double>& set)
    {
        TuningExporter::DocumentValues v;
        v.name = name;
        v.intervals = set;
        v.numDegrees = set.empty() ? 0 : (int) set.size() - 1;
        v.referenceFrequency = 440.0;
        v.octaveStretch = 1.0;
        v.date = "2026-12-13 01:45";
        return v;
    }
}

TEST (TuningExporter, CommonRatioTable)
{
    const auto& ratios = TuningExporter::getCommonRatios();
    // The table has 54 rows. Index 5 holds the 12-TET semitone text, and the last row is the 3/1
    // used by Bohlen-Pierce.
    ASSERT_EQ (ratios.size(), 54u);
    EXPECT_EQ (ratios.front().cents, 0.0);
    EXPECT_STREQ (ratios.front().ratio, "1/1");
    EXPECT_STREQ (ratios[5].ratio, "2^(1/12)");
    EXPECT_STREQ (ratios[30].name, "Euler's tritone");
    EXPECT_EQ (ratios.back().cents, 1901.96);
    EXPECT_STREQ (ratios.back().ratio, "3/1");
    EXPECT_STREQ (ratios.back().name, "Tritave (BP)");

    // The rows must rise strictly in cents, so findRatioText's rule that the earlier entry wins a
    // tie also means the lower cents value wins.
    for (size_t i = 1; i < ratios.size(); ++i)
        EXPECT_LT (ratios[i - 1].cents, ratios[i].cents) << "row " << i;
}

TEST (TuningExporter, RatioTextIsTheNearestEntryWithinFiveCents)
{
    struct Case { double cents; const char* expected; };
    // findRatioText picks the nearest table entry only when it lies strictly under five cents
    // away. Otherwise it writes ~, the cents rounded to a whole number, then c.
    const Case cases[] = {
        { 0.0, "1/1" },
        { 701.955, "3/2" },       // 0.045 from 3/2, 1.955 from the ET fifth
        { 701.0, "2^(7/12)" },    // 1.0 from both: the earlier entry wins
        { 700.0, "2^(7/12)" },
        { 1901.955, "3/1" },
        { 1204.9, "2/1" },
        { 1205.0, "~1205c" },     // exactly 5 cents away is not near enough
        { 417.5, "~418c" },       // halves round away from zero
        { 417.2, "~417c" },
        { 611.73, "~612c" },
        { -10.5, "~-11c" },
        { 3000.0, "~3000c" },
    };

    // 1204.9 is 4.9 cents from 2/1 and takes the ratio; 1205.0 is exactly five away and falls back
    // to ~1205c. Halves round away from zero both ways: 417.5 becomes 418 and −10.5 becomes −11.
    for (const auto& c : cases)
        EXPECT_EQ (TuningExporter::findRatioText (c.cents), c.expected) << c.cents;
}

TEST (TuningExporter, EscapesEveryMarkupCharacter)
{
    // All five characters & < > " ' become entities.
    EXPECT_EQ (TuningExporter::escapeHtml ("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    // & is escaped even when it already starts an entity, so escaping twice does not give the same
    // text as escaping once.
    EXPECT_EQ (TuningExporter::escapeHtml ("&amp;"), "&amp;amp;");
    EXPECT_EQ (TuningExporter::escapeHtml ("Just Intonation"), "Just Intonation");
    // Non-ASCII UTF-8 text and the empty string pass through unchanged.
    const auto accented = juce::String::fromUTF8 ("R\xc3\xa9 \xe2\x99\xaf");
    EXPECT_EQ (TuningExporter::escapeHtml (accented), accented);
    EXPECT_EQ (TuningExporter::escapeHtml ({}), "");
}

TEST (TuningExporter, DocumentPeriod)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { std::vector<double> set; double expected; };
    // The period is the set's last entry when that entry is a positive number, even below 1200 as
    // in 737.1. An empty set, { 0 } alone, a negative last entry or NaN all give the default 1200.
    const Case cases[] = {
        { twelveTet, 1200.0 },
        { { 0, 146.3, 1902 }, 1902.0 },
        { { 0, 35.1, 737.1 }, 737.1 },    // a sub-octave period is measured against itself
        { { 0, 100, 200 }, 200.0 },
        { {}, 1200.0 },
        { { 0 }, 1200.0 },
        { { 0, 100, -50 }, 1200.0 },
        { { 0, 100, nan }, 1200.0 },
    };

    // EXPECT_EQ on doubles: the period must be the last entry exactly, with no arithmetic applied.
    for (const auto& c : cases)
        EXPECT_EQ (TuningExporter::getDocumentPeriod (c.set), c.expected);
}

TEST (TuningExporter, PitchCircleGoldenTexts)
{
    // The second argument is the period that the degrees' angles are measured against.
    EXPECT_EQ (TuningExporter::generatePitchCircleSVG (twelveTet, 1200.0), twelveTetSvg);
    EXPECT_EQ (TuningExporter::generatePitchCircleSVG (pythagorean, 1200.0), pythagoreanSvg);
}

TEST (TuningExporter, PitchCircleOfDegenerateSets)
{
    // With no degree above the leading zero, only the frame and the 0 notes caption are drawn,
    // with no spokes at all.
    const char* const bare = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">
  <rect width="100%" height="100%" fill="#fffcf5"/>
  <circle cx="200" cy="200" r="160" fill="none" stroke="#d4c9b5" stroke-width="2"/>
  <circle cx="200" cy="200" r="100" fill="none" stroke="#e5ddd0" stroke-width="1" stroke-dasharray="4,4"/>
  <circle cx="200" cy="200" r="4" fill="#8b7355"/>
  <text x="200" y="250" text-anchor="middle" font-family="Georgia" font-size="11" fill="#7a6a52">0 notes</text>
</svg>)";

    // An empty set and { 0 } must both give this same bare picture.
    EXPECT_EQ (TuningExporter::generatePitchCircleSVG ({}, 1200.0), bare);
    EXPECT_EQ (TuningExporter::generatePitchCircleSVG ({ 0 }, 1200.0), bare);

    // A degree that is not a number has no place on the circle: it is drawn at the centre.
    const auto svg = TuningExporter::generatePitchCircleSVG ({ 0, std::numeric_limits<double>::quiet_NaN(), 1200 }, 1200.0);
    // A NaN degree puts both the dot (160 radius) and the label (180 radius) at the centre,
    // 200,200.
    EXPECT_TRUE (svg.contains (R"(<circle cx="200" cy="200" r="8" fill="#8b7355" stroke="#5c4d3a" stroke-width="1"/>)"));
    EXPECT_TRUE (svg.contains (R"(<text x="200" y="200" text-anchor="middle" dominant-baseline="middle" font-family="Georgia" font-size="12" fill="#5c4d3a">1</text>)"));
}

TEST (TuningExporter, TwelveTetDocumentGoldenText)
{
    // The metadata shows the period with one decimal and the reference in Hz. The SVG is followed
    // on the same line by "  </div>" because it has no final line end. One row is written per
    // degree 0..11; the 1200 period entry gets no row. Each equal step shows its 2^(k/12) ratio
    // and a deviation of 0.00, classed pure.
    const juce::String expected = documentHead ("Equal 12-TET") + styleSheet + R"(
  </style>
</head>
<body>
<div class="container">
  <h1>Equal 12-TET</h1>
  <p class="subtitle">Microtonal Scale Documentation</p>
  <div class="metadata">
    <div class="metadata-item"><span class="metadata-label">Notes</span><span class="metadata-value">12</span></div>
    <div class="metadata-item"><span class="metadata-label">Period</span><span class="metadata-value">1200.0 cents</span></div>
    <div class="metadata-item"><span class="metadata-label">Reference (A4)</span><span class="metadata-value">440.0 Hz</span></div>
  </div>
  <h2>Pitch Circle</h2>
  <div class="pitch-circle">
)" + twelveTetSvg + R"(  </div>
)" + tableStart + R"(      <tr><td class="degree">0</td><td class="cents">0.00</td><td class="ratio">1/1</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">1</td><td class="cents">100.00</td><td class="ratio">2^(1/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">2</td><td class="cents">200.00</td><td class="ratio">2^(2/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">3</td><td class="cents">300.00</td><td class="ratio">2^(3/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">4</td><td class="cents">400.00</td><td class="ratio">2^(4/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">5</td><td class="cents">500.00</td><td class="ratio">2^(5/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">6</td><td class="cents">600.00</td><td class="ratio">2^(6/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">7</td><td class="cents">700.00</td><td class="ratio">2^(7/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">8</td><td class="cents">800.00</td><td class="ratio">2^(8/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">9</td><td class="cents">900.00</td><td class="ratio">2^(9/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">10</td><td class="cents">1000.00</td><td class="ratio">2^(10/12)</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">11</td><td class="cents">1100.00</td><td class="ratio">2^(11/12)</td><td class="deviation pure">0.00</td></tr>
)" + documentEnd;

    // The whole page must match byte for byte, stylesheet and SVG included.
    EXPECT_EQ (TuningExporter::generateDocument (valuesFor ("Equal 12-TET", twelveTet)), expected);
}

TEST (TuningExporter, PythagoreanDocumentGoldenText)
{
    // The fifth, 701.955 cents, is shown as 3/2 and 1.96 cents sharp of the equal fifth.
    const juce::String expected = documentHead ("Pythagorean") + styleSheet + R"(
  </style>
</head>
<body>
<div class="container">
  <h1>Pythagorean</h1>
  <p class="subtitle">Microtonal Scale Documentation</p>
  <div class="metadata">
    <div class="metadata-item"><span class="metadata-label">Notes</span><span class="metadata-value">12</span></div>
    <div class="metadata-item"><span class="metadata-label">Period</span><span class="metadata-value">1200.0 cents</span></div>
    <div class="metadata-item"><span class="metadata-label">Reference (A4)</span><span class="metadata-value">432.5 Hz</span></div>
    <div class="metadata-item"><span class="metadata-label">Octave Stretch</span><span class="metadata-value">1.020</span></div>
  </div>
  <h2>Pitch Circle</h2>
  <div class="pitch-circle">
)" + pythagoreanSvg + R"(  </div>
)" + tableStart + R"(      <tr><td class="degree">0</td><td class="cents">0.00</td><td class="ratio">1/1</td><td class="deviation pure">0.00</td></tr>
      <tr><td class="degree">1</td><td class="cents">113.69</td><td class="ratio">16/15</td><td class="deviation sharp">+13.69</td></tr>
      <tr><td class="degree">2</td><td class="cents">203.91</td><td class="ratio">9/8</td><td class="deviation sharp">+3.91</td></tr>
      <tr><td class="degree">3</td><td class="cents">294.13</td><td class="ratio">32/27</td><td class="deviation flat">-5.87</td></tr>
      <tr><td class="degree">4</td><td class="cents">407.82</td><td class="ratio">81/64</td><td class="deviation sharp">+7.82</td></tr>
      <tr><td class="degree">5</td><td class="cents">498.05</td><td class="ratio">4/3</td><td class="deviation flat">-1.95</td></tr>
      <tr><td class="degree">6</td><td class="cents">611.73</td><td class="ratio">~612c</td><td class="deviation sharp">+11.73</td></tr>
      <tr><td class="degree">7</td><td class="cents">701.96</td><td class="ratio">3/2</td><td class="deviation sharp">+1.96</td></tr>
      <tr><td class="degree">8</td><td class="cents">815.64</td><td class="ratio">8/5</td><td class="deviation sharp">+15.64</td></tr>
      <tr><td class="degree">9</td><td class="cents">905.87</td><td class="ratio">27/16</td><td class="deviation sharp">+5.87</td></tr>
      <tr><td class="degree">10</td><td class="cents">996.09</td><td class="ratio">16/9</td><td class="deviation flat">-3.91</td></tr>
      <tr><td class="degree">11</td><td class="cents">1109.78</td><td class="ratio">243/128</td><td class="deviation sharp">+9.78</td></tr>
)" + documentEnd;

    auto values = valuesFor ("Pythagorean", pythagorean);
    values.referenceFrequency = 432.5;
    values.octaveStretch = (double) 1.02f;   // the engine keeps the stretch as a float
    EXPECT_EQ (TuningExporter::generateDocument (values), expected);
}

TEST (TuningExporter, DeviationClassesAndSubOctavePeriod)
{
    // Two degrees of a 737.1-cent period: each is compared with 737.1 / 3 steps.
    auto values = valuesFor ("Gamma excerpt", { 0, 245.4, 490.0, 737.1 });
    const auto doc = TuningExporter::generateDocument (values);

    // The period takes the last entry, 737.1, with one decimal, and not 1200.
    EXPECT_TRUE (doc.contains (R"(<span class="metadata-value">737.1 cents</span>)"));
    EXPECT_TRUE (doc.contains (R"(<td class="degree">1</td><td class="cents">245.40</td><td class="ratio">~245c</td><td class="deviation pure">-0.30</td>)"));
    EXPECT_TRUE (doc.contains (R"(<td class="degree">2</td><td class="cents">490.00</td><td class="ratio">~490c</td><td class="deviation flat">-1.40</td>)"));
    // The SVG caption counts degrees, three here, not the four entries.
    EXPECT_TRUE (doc.contains ("3 notes</text>"));
    // Stretch 1.0 from valuesFor leaves the Octave Stretch row out.
    EXPECT_FALSE (doc.contains ("Octave Stretch"));

    // More degrees claimed than the set holds: the missing ones read as 0 cents
    // (the period of { 0, 600 } is 600, so degree 2 of 3 is compared with 400).
    auto shortSet = valuesFor ("Short", { 0, 600 });
    // numDegrees is used as given rather than taken from the set's size, so rows run up to degree
    // 2 even though the set ends at index 1.
    shortSet.numDegrees = 3;
    EXPECT_TRUE (TuningExporter::generateDocument (shortSet)
                     .contains (R"(<td class="degree">2</td><td class="cents">0.00</td><td class="ratio">1/1</td><td class="deviation flat">-400.00</td>)"));
}

TEST (TuningExporter, EmptySetGivesNoRows)
{
    // With no intervals the page still builds: Notes reads 0 and the table body has no rows.
    const auto doc = TuningExporter::generateDocument (valuesFor ("Nothing", {}));
    EXPECT_TRUE (doc.contains ("<span class=\"metadata-value\">0</span>"));
    // The empty body's opening and closing tags sit on consecutive lines.
    EXPECT_TRUE (doc.contains ("    <tbody>\n    </tbody>\n"));
    // The bare SVG ends on "0 notes" and is followed directly by the closing div, with no line
    // between.
    EXPECT_TRUE (doc.contains ("0 notes</text>\n</svg>  </div>\n"));
}

TEST (TuningExporter, NamesFromOutsideAreEscaped)
{
    // The name contains every character that escapeHtml handles, and the date is escaped as well.
    const juce::String hostile = "<script>alert('x')</script> & \"Bach\"";
    auto values = valuesFor (hostile, twelveTet);
    values.date = "<b>today</b>";
    const auto doc = TuningExporter::generateDocument (values);

    const juce::String escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Bach&quot;";
    // The title, the h1 and the footer date each show the escaped text.
    EXPECT_TRUE (doc.contains ("<title>" + escaped + " - Tuning Documentation</title>"));
    EXPECT_TRUE (doc.contains ("<h1>" + escaped + "</h1>"));
    EXPECT_TRUE (doc.contains ("on &lt;b&gt;today&lt;/b&gt;</p>"));
    // No raw <script> or <b> tag may survive anywhere in the page.
    EXPECT_FALSE (doc.contains ("<script>"));
    EXPECT_FALSE (doc.contains ("<b>"));
}

TEST (TuningExporter, WrittenFileUsesCrLfWithoutFinalLineEndOrByteOrderMark)
{
    juce::TemporaryFile temp (".html");
    const auto doc = TuningExporter::generateDocument (valuesFor (juce::String::fromUTF8 ("R\xc3\xa9 mineur"), twelveTet));
    // The document is written to a temporary .html file and read back as raw bytes.
    ASSERT_TRUE (TuningExporter::writeDocument (temp.getFile(), doc));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (temp.getFile().loadFileAsData (bytes));
    // A std::string over the raw bytes lets the line ends and UTF-8 bytes be checked one byte at a
    // time.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // rfind with start position 0 is a starts-with test, so any byte in front of the doctype, such
    // as a byte-order mark, fails it.
    EXPECT_EQ (text.rfind ("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n", 0), 0u) << "no byte-order mark in front";
    // The last 16 bytes are exactly "</body>\r\n</html>", so the file has no final line end.
    EXPECT_EQ (text.substr (text.size() - 16), "</body>\r\n</html>");

    size_t lineEnds = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++lineEnds;
            // Every LF must follow a CR, so each line end in the file is CRLF.
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    // retainCharacters keeps only the '\n' characters, so its length counts the in-memory line
    // ends. Equal counts mean each one became exactly one CRLF and none were added.
    EXPECT_EQ (lineEnds, (size_t) doc.retainCharacters ("\n").length());
    // The non-ASCII name bytes must appear unchanged, followed by CRLF.
    EXPECT_NE (text.find ("<h1>R\xc3\xa9 mineur</h1>\r\n"), std::string::npos) << "names are written as UTF-8";
}

TEST (TuningExporter, DateFormat)
{
    // The output is year-month-day hours:minutes with zero padding. The 0-based month 11 prints as
    // 12, and the 42 seconds are dropped.
    const juce::Time t (2026, 11, 13, 1, 5, 42, 0, true);  // months count from 0
    EXPECT_EQ (TuningExporter::formatDate (t), "2026-12-13 01:05");
}
