#include "synth/ChordGenerator.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    int stepForShare (int twelfths, int numDegrees) noexcept
    {
        // The whole number of degrees nearest to twelfths/12 of a period, halves going up.
        return (int) std::max (1LL, ((long long) twelfths * numDegrees + 6) / 12);
    }

    float thresholdForVoice (int i) noexcept
    {
        return (static_cast<float> (i) / 12.0f) * 0.85f;
    }
}

std::vector<ChordVoice> ChordGenerator::distributeVoices (int playedKey, int keyRoot,
                                                          const std::vector<int>& enabledDegrees,
                                                          int numDegrees, VoicingMode mode) const
{
    Chord chord;
    distributeVoices (playedKey, keyRoot, enabledDegrees.data(), static_cast<int> (enabledDegrees.size()),
                      numDegrees, mode, chord);
    return { chord.begin(), chord.end() };
}

void ChordGenerator::distributeVoices (int k, int keyRoot, const int* enabled, int numEnabled,
                                       int numDegrees, VoicingMode mode, Chord& out) const noexcept
{
    static constexpr int rootOnly[] = { 0 };
    if (enabled == nullptr || numEnabled < 1)
    {
        enabled = rootOnly;
        numEnabled = 1;
    }

    const int M = std::max (1, numDegrees);

    // Where the played key sits in its period (keys below 60 + root included).
    int p = (k - keyRoot - 60) % M;
    if (p < 0)
        p += M;

    // The nearest enabled degree on the circle; of equally near ones the earlier wins.
    int root = enabled[0];
    int bestDistance = 0;
    for (int j = 0; j < numEnabled; ++j)
    {
        const int d = enabled[j];
        const int diff = std::abs (p - d);
        const int distance = std::min (diff, M - diff);
        if (j == 0 || distance < bestDistance)
        {
            root = d;
            bestDistance = distance;
        }
    }

    // The enabled set re-rooted on that degree. Every shape below reads only the
    // twelve smallest offsets, so only those are kept (ascending), which needs no
    // storage beyond a fixed array however many degrees are enabled.
    std::array<int, numChordVoices> offsets {};
    auto at = [&offsets] (int i) -> int& { return offsets[(size_t) i]; };
    int kept = 0;
    for (int j = 0; j < numEnabled; ++j)
    {
        const int d = enabled[j];
        const int offset = d - root + (d < root ? M : 0);

        if (kept == numChordVoices && offset >= at (numChordVoices - 1))
            continue;

        int pos = std::min (kept, numChordVoices - 1);
        while (pos > 0 && at (pos - 1) > offset)
        {
            at (pos) = at (pos - 1);
            --pos;
        }
        at (pos) = offset;
        kept = std::min (kept + 1, numChordVoices);
    }

    const int c = numEnabled;

    // Keys far outside any keyboard mean nothing; bounding them keeps absurd degree counts
    // from overflowing the arithmetic here and in the layers above and below.
    static constexpr long long keyLimit = 1 << 20;
    auto key = [] (long long n) { return (int) std::clamp (n, -keyLimit, keyLimit); };

    for (int i = 0; i < numChordVoices; ++i)
    {
        long long note = k;
        switch (mode)
        {
            case VoicingMode::Close:
            case VoicingMode::Drop2:
                note = (long long) k + at (i % c);
                break;
            case VoicingMode::Open:
                note = (long long) k + at (i % c) + (long long) M * (i % 2);
                break;
            case VoicingMode::Thirds:
                note = k + (long long) stepForShare (4, M) * i;
                break;
            case VoicingMode::Quartal:
                note = k + (long long) stepForShare (5, M) * i;
                break;
            case VoicingMode::Quintal:
                note = k + (long long) stepForShare (7, M) * i;
                break;
            case VoicingMode::Free:
            default:
                note = c >= numChordVoices ? (long long) k + at (i)
                                           : (long long) k + at ((i * c) / numChordVoices) + (long long) M * (i / c);
                break;
        }
        out[(size_t) i] = { key (note), thresholdForVoice (i) };
    }

    if (mode == VoicingMode::Drop2)
    {
        // Stable insertion sort by key: equal keys keep their generation order and
        // the thresholds travel with their voices.
        for (int i = 1; i < numChordVoices; ++i)
        {
            const ChordVoice v = out[(size_t) i];
            size_t j = (size_t) i;
            while (j > 0 && out[j - 1].note > v.note)
            {
                out[j] = out[j - 1];
                --j;
            }
            out[j] = v;
        }
        // The drop is an octave of twelve keys whatever the period holds.
        out[numChordVoices - 2].note -= 12;
    }
}

float ChordGenerator::complexityGain (float t, float x) noexcept
{
    if (t <= 0.0f || t <= x)
        return 1.0f;
    if (x <= t - 0.1f)
        return 0.0f;
    return (x - (t - 0.1f)) / 0.1f;
}
