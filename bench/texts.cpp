// Time to build the long texts a big tuning produces (documentation page, Scala file, JSON list),
// and how it grows with the degree count: a ratio near 4 for 4× the degrees means linear time,
// near 16 would mean every append copies the whole text.

#include "common/JsonHelper.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningExporter.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
std::vector<double> scale (int degrees)
{
    std::vector<double> intervals { 0.0 };
    for (int k = 1; k <= degrees; ++k)
        intervals.push_back (k * 1200.0 / degrees + (k % 7) * 0.013);
    return intervals;
}

double seconds (const std::function<size_t()>& build)
{
    const auto start = std::chrono::steady_clock::now();
    const auto bytes = build();
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (bytes == 0)
        std::printf ("  (empty text)\n");
    return elapsed;
}

double documentSeconds (int degrees)
{
    TuningExporter::DocumentValues values;
    values.intervals = scale (degrees);
    values.numDegrees = degrees;
    values.name = "Bench";
    values.date = "2026-12-13 00:00";
    return seconds ([&] { return (size_t) TuningExporter::generateDocument (values).getNumBytesAsUTF8(); });
}

double scalaSeconds (int degrees)
{
    const auto intervals = scale (degrees);
    return seconds ([&] { return (size_t) ScalaFiles::scaleText ("Bench", intervals).getNumBytesAsUTF8(); });
}

double jsonSeconds (int degrees)
{
    const auto intervals = scale (degrees);
    return seconds ([&] { return (size_t) JsonHelper::arrayToJSON (intervals).getNumBytesAsUTF8(); });
}
} // namespace

int main()
{
    std::printf ("%-22s %12s %12s %8s\n", "text", "4000 deg. s", "16000 deg. s", "ratio");
    const struct { const char* name; double (*run) (int); } texts[] = {
        { "HTML documentation", documentSeconds },
        { "Scala file", scalaSeconds },
        { "JSON interval list", jsonSeconds },
    };
    for (const auto& t : texts)
    {
        t.run (1000); // warm-up
        const double small = t.run (4000), big = t.run (16000);
        std::printf ("%-22s %12.4f %12.4f %8.2f\n", t.name, small, big, big / small);
    }
    return 0;
}
