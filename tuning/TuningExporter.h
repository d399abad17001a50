#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes the self-contained HTML page that documents a tuning: its name, note count, period,
    reference pitch and stretch, an inline SVG pitch circle and a table of every degree with
    its cents, nearest well-known ratio and distance from an equal division.

    Everything here is a pure function of the values handed in, so the caller gathers them
    from the tuning engine (the name under its lock) and chooses the file.
*/
class TuningExporter
{
public:
    TuningExporter() = delete;

    struct RatioEntry
    {
        double cents;
        const char* ratio;
        const char* name;
    };

    /** The well-known intervals a degree is matched against, in the order that settles ties. */
    static const std::vector<RatioEntry>& getCommonRatios();

    /** The 400 × 400 pitch circle for an interval set (cents, 0 first, period last), with every
        degree placed at its share of `period`. Ends with "</svg>" and no line end. */
    static juce::String generatePitchCircleSVG (const std::vector<double>& intervals, double period);

    /** What the document shows, gathered from the tuning engine. */
    struct DocumentValues
    {
        juce::String name;                  // shown as text; any characters are safe
        std::vector<double> intervals;      // the published set, period last
        int numDegrees = 0;                 // normally intervals.size() − 1
        double referenceFrequency = 440.0;  // Hz
        double octaveStretch = 1.0;
        juce::String date;                  // see formatDate()
    };

    /** The period the circle and the deviations are measured against: the set's last value
        when it is a positive finite number, otherwise 1200. A sub-octave period is used as it
        is, so that a scale such as one of 737.1 cents fills the circle and its degrees are
        compared with its own equal division. */
    static double getDocumentPeriod (const std::vector<double>& intervals);

    /** The whole document, with "\n" line ends and no line end after the closing tag.
        Every inserted text is HTML-escaped. */
    static juce::String generateDocument (const DocumentValues& values);

    /** The ratio text of the nearest common ratio less than 5 cents away (the earlier entry on
        a tie), otherwise "~" + the cents rounded half away from zero + "c". */
    static juce::String findRatioText (double cents);

    /** Replaces & < > " and ' with their character references. */
    static juce::String escapeHtml (const juce::String& text);

    /** The document's time stamp: local time as "YYYY-MM-DD HH:MM". */
    static juce::String formatDate (juce::Time time);

    /** Replaces `file` with the document as UTF-8 without a byte-order mark, every line end
        written as CR LF. Answers whether the write succeeded. */
    static bool writeDocument (const juce::File& file, const juce::String& document);

    /** The footer link's target. */
    static const char* const makerWebAddress;
};
