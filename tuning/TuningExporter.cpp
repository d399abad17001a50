/*
 * Produces a self-contained HTML page that documents a tuning, and writes it to disk.
 * generateDocument takes the interval set, degree count, name, reference, stretch and date, and
 * derives the period with getDocumentPeriod. It then emits the head with the inline stylesheet, a
 * metadata grid, the SVG from generatePitchCircleSVG, and one table row per degree. Each row's
 * ratio column comes from findRatioText searching the getCommonRatios list. User-supplied text
 * passes through escapeHtml before it enters the markup, and writeDocument stores the finished
 * string through ScalaFiles and reports whether the write worked.
 */
#include "tuning/TuningExporter.h"
#include "common/TextBuilder.h"
#include "tuning/ScalaFiles.h"

#include <cmath>
#include <limits>

// Escaped before it is written into the footer's link.
const char* const TuningExporter::makerWebAddress = "https://www.brenvale.com";

namespace
{
    // Used by angleFor to turn a fraction of the period into radians.
    constexpr double pi = 3.14159265358979323846;

    // One declaration per line inside the <style> element; no line end after the last brace,
    // the document supplies it.
    const char* const styleSheet =
        "    * {\n"
        "      box-sizing: border-box;\n"
        "      margin: 0;\n"
        "      padding: 0;\n"
        "    }\n"
        "    body {\n"
        "      font-family: 'Georgia', 'Times New Roman', serif;\n"
        "      background: linear-gradient(135deg, #f5f0e8 0%, #e8dfd3 100%);\n"
        "      color: #3d3325;\n"
        "      padding: 40px;\n"
        "      max-width: 900px;\n"
        "      margin: 0 auto;\n"
        "    }\n"
        "    .container {\n"
        "      background: #fffcf5;\n"
        "      border: 1px solid #c4b89a;\n"
        "      border-radius: 8px;\n"
        "      padding: 40px;\n"
        "      box-shadow: 0 4px 20px rgba(61, 51, 37, 0.1);\n"
        "    }\n"
        "    h1 {\n"
        "      font-size: 2.2em;\n"
        "      color: #5c4d3a;\n"
        "      border-bottom: 2px solid #8b7355;\n"
        "      padding-bottom: 15px;\n"
        "      margin-bottom: 10px;\n"
        "    }\n"
        "    .subtitle {\n"
        "      color: #7a6a52;\n"
        "      font-style: italic;\n"
        "      margin-bottom: 30px;\n"
        "    }\n"
        "    .metadata {\n"
        "      display: grid;\n"
        "      grid-template-columns: repeat(auto-fit, minmax(200px, 1fr));\n"
        "      gap: 20px;\n"
        "      margin-bottom: 30px;\n"
        "      padding: 20px;\n"
        "      background: #f9f6f0;\n"
        "      border-radius: 6px;\n"
        "      border-left: 4px solid #8b7355;\n"
        "    }\n"
        "    .metadata-item {\n"
        "      display: flex;\n"
        "      flex-direction: column;\n"
        "    }\n"
        "    .metadata-label {\n"
        "      font-size: 0.75em;\n"
        "      text-transform: uppercase;\n"
        "      letter-spacing: 0.1em;\n"
        "      color: #7a6a52;\n"
        "      margin-bottom: 4px;\n"
        "    }\n"
        "    .metadata-value {\n"
        "      font-size: 1.1em;\n"
        "      font-weight: 600;\n"
        "      color: #5c4d3a;\n"
        "    }\n"
        "    h2 {\n"
        "      font-size: 1.4em;\n"
        "      color: #5c4d3a;\n"
        "      margin: 30px 0 15px 0;\n"
        "      border-bottom: 1px solid #d4c9b5;\n"
        "      padding-bottom: 8px;\n"
        "    }\n"
        "    .interval-table {\n"
        "      width: 100%;\n"
        "      border-collapse: collapse;\n"
        "      margin: 20px 0;\n"
        "      font-size: 0.95em;\n"
        "    }\n"
        "    .interval-table th {\n"
        "      background: #8b7355;\n"
        "      color: #fff;\n"
        "      padding: 12px 15px;\n"
        "      text-align: left;\n"
        "      font-weight: 600;\n"
        "    }\n"
        "    .interval-table td {\n"
        "      padding: 10px 15px;\n"
        "      border-bottom: 1px solid #e5ddd0;\n"
        "    }\n"
        "    .interval-table tr:nth-child(even) {\n"
        "      background: #faf7f2;\n"
        "    }\n"
        "    .interval-table tr:hover {\n"
        "      background: #f0ebe0;\n"
        "    }\n"
        "    .degree {\n"
        "      font-weight: 600;\n"
        "      color: #5c4d3a;\n"
        "    }\n"
        "    .cents {\n"
        "      font-family: 'Courier New', monospace;\n"
        "    }\n"
        "    .ratio {\n"
        "      color: #6b5a42;\n"
        "    }\n"
        "    .deviation {\n"
        "      font-family: 'Courier New', monospace;\n"
        "      font-size: 0.9em;\n"
        "    }\n"
        "    .deviation.pure {\n"
        "      color: #4a7c59;\n"
        "    }\n"
        "    .deviation.sharp {\n"
        "      color: #c67b38;\n"
        "    }\n"
        "    .deviation.flat {\n"
        "      color: #4a6fa5;\n"
        "    }\n"
        "    .pitch-circle {\n"
        "      display: flex;\n"
        "      justify-content: center;\n"
        "      margin: 30px 0;\n"
        "    }\n"
        "    .pitch-circle svg {\n"
        "      max-width: 400px;\n"
        "      height: auto;\n"
        "    }\n"
        "    .footer {\n"
        "      margin-top: 40px;\n"
        "      padding-top: 20px;\n"
        "      border-top: 1px solid #d4c9b5;\n"
        "      font-size: 0.85em;\n"
        "      color: #7a6a52;\n"
        "      text-align: center;\n"
        "    }\n"
        "    .footer a {\n"
        "      color: #8b7355;\n"
        "      text-decoration: none;\n"
        "    }\n"
        "    @media print {\n"
        "      body {\n"
        "        background: white;\n"
        "        padding: 20px;\n"
        "      }\n"
        "      .container {\n"
        "        box-shadow: none;\n"
        "        border: none;\n"
        "      }\n"
        "    }";

    // 200 + the offset truncated towards zero; a non-finite offset (from a non-finite degree)
    // stays at the centre rather than becoming an undefined integer conversion.
    int coordinate (double offset)
    {
        if (! std::isfinite (offset))
            return 200;

        // Example: an offset of -159.7 truncates to -159, giving 41.
        return 200 + (int) offset;
    }

    double angleFor (double fraction)
    {
        // Fraction 0 maps to -π/2, the top of the circle, since SVG's y grows downward; rising
        // fractions run clockwise. Example: 0.25 gives angle 0, the right-hand point (360, 200) at
        // radius 160.
        return fraction * 2.0 * pi - pi / 2.0;
    }

    juce::String integerText (double roundedValue)
    {
        // Whole values below 1e15 in size print through int64, without fraction digits. Anything
        // larger or not finite falls back to juce::String's double form and avoids an out-of-range
        // integer conversion.
        if (std::isfinite (roundedValue) && std::abs (roundedValue) < 1.0e15)
            return juce::String ((juce::int64) roundedValue);

        return juce::String (roundedValue);
    }
}

const std::vector<TuningExporter::RatioEntry>& TuningExporter::getCommonRatios()
{
    // Built once on first use and kept in ascending cents order. The order matters, because
    // findRatioText keeps the earlier of two equally near entries.
    static const std::vector<RatioEntry> ratios {
        { 0.0, "1/1", "Unison" },
        { 21.5, "81/80", "Syntonic comma" },
        { 70.7, "25/24", "Small semitone" },
        { 84.5, "21/20", "Minor semitone" },
        { 90.2, "256/243", "Pythagorean limma" },
        { 100.0, "2^(1/12)", "ET semitone" },
        { 111.7, "16/15", "Just semitone" },
        { 119.4, "15/14", "Major diatonic semitone" },
        { 133.2, "27/25", "Large limma" },
        { 150.6, "12/11", "Undecimal neutral second" },
        { 165.0, "11/10", "Greater undecimal neutral second" },
        { 182.4, "10/9", "Minor whole tone" },
        { 200.0, "2^(2/12)", "ET whole tone" },
        { 203.9, "9/8", "Major whole tone" },
        { 231.2, "8/7", "Septimal whole tone" },
        { 266.9, "7/6", "Septimal minor third" },
        { 294.1, "32/27", "Pythagorean minor third" },
        { 300.0, "2^(3/12)", "ET minor third" },
        { 315.6, "6/5", "Just minor third" },
        { 347.4, "11/9", "Undecimal neutral third" },
        { 386.3, "5/4", "Just major third" },
        { 400.0, "2^(4/12)", "ET major third" },
        { 407.8, "81/64", "Pythagorean major third" },
        { 435.1, "9/7", "Septimal major third" },
        { 470.8, "21/16", "Narrow fourth" },
        { 498.0, "4/3", "Perfect fourth" },
        { 500.0, "2^(5/12)", "ET fourth" },
        { 551.3, "11/8", "Undecimal tritone" },
        { 582.5, "7/5", "Septimal tritone" },
        { 600.0, "2^(6/12)", "ET tritone" },
        { 617.5, "10/7", "Euler's tritone" },
        { 648.7, "16/11", "Undecimal diminished fifth" },
        { 700.0, "2^(7/12)", "ET fifth" },
        { 702.0, "3/2", "Perfect fifth" },
        { 729.2, "32/21", "Wide fifth" },
        { 764.9, "14/9", "Septimal minor sixth" },
        { 782.5, "11/7", "Undecimal minor sixth" },
        { 800.0, "2^(8/12)", "ET minor sixth" },
        { 813.7, "8/5", "Just minor sixth" },
        { 852.6, "18/11", "Undecimal neutral sixth" },
        { 884.4, "5/3", "Just major sixth" },
        { 900.0, "2^(9/12)", "ET major sixth" },
        { 905.9, "27/16", "Pythagorean major sixth" },
        { 933.1, "12/7", "Septimal major sixth" },
        { 968.8, "7/4", "Harmonic seventh" },
        { 996.1, "16/9", "Pythagorean minor seventh" },
        { 1000.0, "2^(10/12)", "ET minor seventh" },
        { 1017.6, "9/5", "Just minor seventh" },
        { 1049.4, "11/6", "Undecimal neutral seventh" },
        { 1088.3, "15/8", "Just major seventh" },
        { 1100.0, "2^(11/12)", "ET major seventh" },
        { 1109.8, "243/128", "Pythagorean major seventh" },
        { 1200.0, "2/1", "Octave" },
        { 1901.96, "3/1", "Tritave (BP)" },
    };

    return ratios;
}

juce::String TuningExporter::generatePitchCircleSVG (const std::vector<double>& intervals, double period)
{
    // The period is not drawn: it coincides with the tonic.
    const int m = intervals.empty() ? 0 : (int) intervals.size() - 1;

    TextBuilder svg;
    // m counts degrees without the period, so an empty or one-value set draws only the rings, the
    // centre dot and a "0 notes" caption.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 400\">\n"
        << "  <rect width=\"100%\" height=\"100%\" fill=\"#fffcf5\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"160\" fill=\"none\" stroke=\"#d4c9b5\" stroke-width=\"2\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"100\" fill=\"none\" stroke=\"#e5ddd0\" stroke-width=\"1\" stroke-dasharray=\"4,4\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"4\" fill=\"#8b7355\"/>\n";

    // Equal-division spokes: the dots of an equal tuning sit on them, any other shows its offset.
    for (int i = 0; i < m; ++i)
    {
        // Spoke i sits at i/m of the circle, where degree i would fall in an equal division of the
        // period.
        const double theta = angleFor ((double) i / (double) m);
        svg << "  <line x1=\"200\" y1=\"200\" x2=\"" << coordinate (std::cos (theta) * 160.0)
            << "\" y2=\"" << coordinate (std::sin (theta) * 160.0)
            << "\" stroke=\"#e5ddd0\" stroke-width=\"1\"/>\n";
    }

    for (int k = 0; k < m; ++k)
    {
        // period must not be zero; generateDocument passes getDocumentPeriod's positive result.
        // Example with 12-TET and k = 3: 300 / 1200 = 0.25 gives angle 0, a dot at (360, 200)
        // right on spoke 3, and a label at (380, 200).
        const double theta = angleFor (intervals[(size_t) k] / period);
        const int x = coordinate (std::cos (theta) * 160.0);
        const int y = coordinate (std::sin (theta) * 160.0);
        const int lx = coordinate (std::cos (theta) * 180.0);
        const int ly = coordinate (std::sin (theta) * 180.0);

        svg << "  <line x1=\"200\" y1=\"200\" x2=\"" << x << "\" y2=\"" << y
            << "\" stroke=\"#8b7355\" stroke-width=\"2\"/>\n"
            << "  <circle cx=\"" << x << "\" cy=\"" << y
            << "\" r=\"8\" fill=\"#8b7355\" stroke=\"#5c4d3a\" stroke-width=\"1\"/>\n"
            << "  <text x=\"" << lx << "\" y=\"" << ly
            << "\" text-anchor=\"middle\" dominant-baseline=\"middle\" font-family=\"Georgia\" font-size=\"12\" fill=\"#5c4d3a\">"
            << k << "</text>\n";
    }

    // The caption sits below the centre dot and reports m, the number of dots drawn.
    svg << "  <text x=\"200\" y=\"250\" text-anchor=\"middle\" font-family=\"Georgia\" font-size=\"11\" fill=\"#7a6a52\">"
        << m << " notes</text>\n"
        << "</svg>";

    return svg.toString();
}

double TuningExporter::getDocumentPeriod (const std::vector<double>& intervals)
{
    if (! intervals.empty())
    {
        const double last = intervals.back();

        // The last value counts as the period only when it is finite and above zero. Otherwise,
        // for example with {0} or an empty set, 1200 is assumed, so angles and deviations never
        // divide by zero or by a negative span.
        if (std::isfinite (last) && last > 0.0)
            return last;
    }

    return 1200.0;
}

juce::String TuningExporter::findRatioText (double cents)
{
    const RatioEntry* nearest = nullptr;
    double nearestDistance = 5.0; // only entries strictly closer than this count

    for (const auto& entry : getCommonRatios())
    {
        // Example: 701 cents is 1 cent from both 700 and 702, so the earlier entry, 2^(7/12), is
        // kept; 701.955 is 0.045 from 702 and yields 3/2.
        const double distance = std::abs (cents - entry.cents);

        // Strictly closer only, so the earlier of two equally near entries stays.
        if (distance < nearestDistance)
        {
            nearest = &entry;
            nearestDistance = distance;
        }
    }

    // With no entry within 5 cents, the rounded value is shown as an approximation: 750 cents is
    // 14.9 from its nearest entry, so it becomes ~750c.
    if (nearest != nullptr)
        return nearest->ratio;

    return "~" + integerText (std::round (cents)) + "c";
}

juce::String TuningExporter::escapeHtml (const juce::String& text)
{
    TextBuilder escaped;

    // Walks the text by code point, replacing the five characters that are special in markup text
    // and attribute values.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '&':  escaped << "&amp;";  break;
            case '<':  escaped << "&lt;";   break;
            case '>':  escaped << "&gt;";   break;
            case '"':  escaped << "&quot;"; break;
            case '\'': escaped << "&#39;";  break;
            // Every other character, non-ASCII included, is copied unchanged; the page declares
            // UTF-8.
            default:   escaped << juce::String::charToString (c); break;
        }
    }

    return escaped.toString();
}

juce::String TuningExporter::formatDate (juce::Time time)
{
    // Year, month and day, then hour and minute on a 24-hour clock, with strftime-style fields.
    return time.formatted ("%Y-%m-%d %H:%M");
}

juce::String TuningExporter::generateDocument (const DocumentValues& values)
{
    const auto& v = values.intervals;
    const double p = getDocumentPeriod (v);
    // The period comes from the set, but the row count comes from numDegrees, which can differ
    // from the set's size.
    const int n = values.numDegrees;
    // Escaped once and reused in both the title and the heading.
    const auto name = escapeHtml (values.name);

    TextBuilder doc;
    // The head carries the title and the whole stylesheet inline, so the page needs no other file.
    doc << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"UTF-8\">\n"
           "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
           "  <title>" << name << " - Tuning Documentation</title>\n  <style>\n"
        << styleSheet
        << "\n  </style>\n</head>\n<body>\n<div class=\"container\">\n"
        << "  <h1>" << name << "</h1>\n"
        << "  <p class=\"subtitle\">Microtonal Scale Documentation</p>\n"
        << "  <div class=\"metadata\">\n"
        << "    <div class=\"metadata-item\"><span class=\"metadata-label\">Notes</span><span class=\"metadata-value\">"
        << n << "</span></div>\n"
        << "    <div class=\"metadata-item\"><span class=\"metadata-label\">Period</span><span class=\"metadata-value\">"
        << juce::String (p, 1) << " cents</span></div>\n"
        << "    <div class=\"metadata-item\"><span class=\"metadata-label\">Reference (A4)</span><span class=\"metadata-value\">"
        << juce::String (values.referenceFrequency, 1) << " Hz</span></div>\n";

    // The stretch row appears only when the stretch differs from 1 by more than 0.001.
    if (std::abs (values.octaveStretch - 1.0) > 0.001)
        doc << "    <div class=\"metadata-item\"><span class=\"metadata-label\">Octave Stretch</span><span class=\"metadata-value\">"
            << juce::String (values.octaveStretch, 3) << "</span></div>\n";

    doc << "  </div>\n"
        << "  <h2>Pitch Circle</h2>\n"
        << "  <div class=\"pitch-circle\">\n"
        << generatePitchCircleSVG (v, p)
        << "  </div>\n"
        << "  <h2>Interval Table</h2>\n"
        << "  <table class=\"interval-table\">\n"
        << "    <thead><tr><th>Degree</th><th>Cents</th><th>Ratio</th><th>ET Deviation</th></tr></thead>\n"
        << "    <tbody>\n";

    for (int k = 0; k < n; ++k)
    {
        // Rows past the end of the set show 0 cents rather than reading out of range.
        const double c = (size_t) k < v.size() ? v[(size_t) k] : 0.0;
        // Deviation from an equal division of the period; the loop runs only when n is above zero.
        // With 12 degrees over 1200 cents, degree 4 at 386.31 deviates by -13.69 (flat) and degree
        // 7 at 701.955 by +1.955 (sharp). Degree 0 is always 0.
        const double d = k == 0 ? 0.0 : c - k * p / n;

        // A deviation within 0.5 cent either way counts as pure. The plus sign is added only above
        // 0.5, so a pure 0.3 shows without one; negative values carry the minus from their own
        // number text.
        const char* deviationClass = std::abs (d) <= 0.5 ? "pure" : (d > 0.0 ? "sharp" : "flat");
        const char* sign = d > 0.5 ? "+" : "";

        // The ratio text is escaped as well, since ratio strings and approximations are inserted
        // as markup text.
        doc << "      <tr><td class=\"degree\">" << k
            << "</td><td class=\"cents\">" << juce::String (c, 2)
            << "</td><td class=\"ratio\">" << escapeHtml (findRatioText (c))
            << "</td><td class=\"deviation " << deviationClass << "\">" << sign << juce::String (d, 2)
            << "</td></tr>\n";
    }

    doc << "    </tbody>\n"
        << "  </table>\n"
        << "  <div class=\"footer\">\n"
        << "    <p>Generated by <strong>Tessaline</strong> on " << escapeHtml (values.date) << "</p>\n"
        << "    <p><a href=\"" << escapeHtml (makerWebAddress) << "\">Brenvale Audio</a></p>\n"
        << "  </div>\n"
        << "</div>\n</body>\n</html>";

    return doc.toString();
}

bool TuningExporter::writeDocument (const juce::File& file, const juce::String& document)
{
    // Not File::replaceWithText: it cannot tell a failed write from a good one without tripping
    // the framework's own assertion, and an unwritable place is an everyday answer here.
    return ScalaFiles::writeTextFile (file, document, "\r\n");
}
