#include "synth/WavetableGenerator.h"

// Banks must come out with the same bits on every machine and from every code path, so nothing in this
// file may fuse a multiplication and an addition (a fused multiply-add rounds once instead of twice).
#if defined(__clang__)
 #pragma clang fp contract (off)
#elif defined(__GNUC__)
 #pragma GCC optimize ("fp-contract=off")
#endif

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstring>
#include <vector>

//==============================================================================
// Generation. A sample of frame f at level L is
//     sum / max (1, total)  (or sum when total is 0),  sum = sum of a_k * s_k[i],
// over the partials k kept at that level and frame, in table order, all in double. For a partial with a
// whole-number ratio, s_k[i] = sin (theta * ratio_k + phase_k): it completes whole cycles in the frame,
// so it is already free of DC and of everything above the level's harmonic limit. A partial with any
// other ratio does not: its sampled sine jumps at the wrap point, and that jump carries a mean and every
// harmonic up to the table's limit. Its s_k is therefore the sampled sine with the DC and every harmonic
// above the level's limit removed, and the top of what is kept rolled off (see taperWeight); since both
// are linear, that is the same as treating the sum of these partials at once. The rows do not depend on
// the frame, so a level needs them once per partial; what differs between frames is only the weights.
// The fast fill below computes the rows once per level and then, for every frame, the same
// multiplications and additions in the same order as the one-frame generation, vectorised across samples. It must stay bit-identical to generateFrame: no fused
// multiply-add (the wide path is compiled for AVX2 without FMA), no reassociation, the same division.
namespace
{
using Partial = WavetablePartials::Partial;
using FillPath = WavetableGenerator::FillPath;

constexpr double pi = 3.141592653589793;

constexpr int frameSize = WavetableData::frameSize;
constexpr int numFrames = WavetableData::numFrames;
constexpr int numLevels = WavetableData::numLevels;
constexpr std::size_t maxPartials = WavetablePartials::maxPartials;

// Partials at or above this frequency (at the lowest frequency a level serves) are left out of that level.
constexpr double partialCeilingHz = 21600.0;
// Partials whose weighted amplitude is at or below this are left out of the frame.
constexpr double silentAmplitude = 0.0001;

bool partialFitsLevel (const Partial& p, int level) noexcept
{
    return ! (p.ratio * 2.0 * WavetableData::mipmapBaseFreqs[(std::size_t) level] > partialCeilingHz);
}

double fadeWeight (const Partial& p, double x) noexcept
{
    if (p.fadeStart >= p.fadeEnd) return 1.0;
    if (x <= p.fadeStart)         return 0.0;
    if (x >= p.fadeEnd)           return 1.0;

    const double s = std::sin ((x - p.fadeStart) / (p.fadeEnd - p.fadeStart) * pi / 2.0);
    return s * s;
}

double partialSample (const Partial& p, int sampleIndex) noexcept
{
    const double theta = (double) sampleIndex * (1.0 / 2048.0) * (2.0 * pi);
    return std::sin (theta * p.ratio + p.phase);
}

// The highest harmonic a level may hold, by the same ceiling its partials obey: 540 / 2^L, rounded down.
int harmonicLimit (int level) noexcept
{
    return (int) std::floor (partialCeilingHz / (2.0 * WavetableData::mipmapBaseFreqs[(std::size_t) level]));
}

bool isWholeHarmonic (const Partial& p) noexcept
{
    return p.ratio >= 1.0 && juce::exactlyEqual (p.ratio, std::floor (p.ratio));
}

// The jump at the wrap of a partial that is no whole harmonic leaves harmonics falling only as 1/k, right
// up to the level's limit. The oscillator reads tables with linear interpolation, whose images of
// harmonic k come through about (k / 2048)^2 in amplitude, so the aliasing they cause grows as k^2 and
// nearly all of it comes from the top of the kept band: at the 67 harmonics of level 3 "Metallic
// Resonance" measured 75.5 dB down with a plain cut. A raised-cosine roll-off over the top 70 % of the
// kept harmonics brings it to 81 dB down. It never starts below harmonic 16, so the partials' own
// components (the highest ratio is 14.07) are never touched, and levels of 16 harmonics or fewer, whose
// images are already far down, keep their plain cut.
constexpr double taperStartFraction = 0.3;
constexpr int taperFloorHarmonic = 16;

// What harmonic k (1 .. limit) of a band-limited row keeps: 1 up to the taper start, then half a cosine
// period down towards 0 at limit + 1.
double taperWeight (int k, int limit) noexcept
{
    const double start = std::max (taperStartFraction * limit, (double) taperFloorHarmonic);

    if (k <= start)
        return 1.0;

    return 0.5 * (1.0 + std::cos (pi * (k - start) / (limit + 1 - start)));
}

// Rows of partials whose ratio is not a whole number: the sampled sine restricted to harmonics
// 1 .. the level's limit, the top ones rolled off. Its Fourier coefficients are closed-form and computed
// in double; the framework's FFT turns them back into samples. Float precision there leaves an error near 1e-7, far below anything
// audible, and never touches whole-number partials, whose rows stay the exact sines.
class BandLimiter
{
public:
    // Bin k (0 <= k < 2048) of the DFT of sin (2 pi r i / 2048 + phase), i = 0 .. 2047. With
    // G (d) = sum over i of e^(2 pi j d i / 2048) = sin (pi d) / sin (pi d / 2048) * e^(j pi d 2047 / 2048),
    // the bin is (e^(j phase) G (r - k) - e^(-j phase) G (-r - k)) / 2j.
    static std::complex<double> coefficient (const Partial& p, int k) noexcept
    {
        const auto g = [] (double d) -> std::complex<double>
        {
            const double denominator = std::sin (pi * d / frameSize);
            if (juce::exactlyEqual (denominator, 0.0))
                return frameSize; // d = 0: every term is 1
            const double magnitude = std::sin (pi * d) / denominator;
            return std::polar (magnitude, pi * d * (frameSize - 1) / frameSize);
        };

        const auto up = std::polar (1.0, p.phase) * g (p.ratio - k);
        const auto down = std::polar (1.0, -p.phase) * g (-p.ratio - k);
        return (up - down) / std::complex<double> (0.0, 2.0);
    }

    // The band-limited row of a partial at a level, as doubles.
    void fillRow (const Partial& p, int level, double* row)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        const int limit = std::min (harmonicLimit (level), frameSize / 2 - 1);

        if (limit != weightsLimit)
        {
            for (int k = 1; k <= limit; ++k)
                weights[(std::size_t) k] = taperWeight (k, limit);
            weightsLimit = limit;
        }

        for (int k = 1; k <= limit; ++k)
        {
            const auto c = coefficient (p, k) * weights[(std::size_t) k];
            work[(std::size_t) (2 * k)] = (float) c.real();
            work[(std::size_t) (2 * k + 1)] = (float) c.imag();
        }

        if (limit > 0)
            fft.performRealOnlyInverseTransform (work.data());

        for (int i = 0; i < frameSize; ++i)
            row[i] = (double) work[(std::size_t) i];
    }

private:
    juce::dsp::FFT fft { 11 };
    std::vector<float> work = std::vector<float> (2 * (std::size_t) frameSize);
    std::vector<double> weights = std::vector<double> ((std::size_t) frameSize / 2);
    int weightsLimit = -1;
};

static_assert ((1 << 11) == WavetableData::frameSize, "the FFT order must match the frame size");

// The row a partial contributes to the frames of a level.
void fillPartialRow (const Partial& p, int level, BandLimiter& limiter, double* row)
{
    if (isWholeHarmonic (p))
    {
        for (int i = 0; i < frameSize; ++i)
            row[i] = partialSample (p, i);
    }
    else
    {
        limiter.fillRow (p, level, row);
    }
}

// The partials that sound in one frame of one level, with their weighted amplitudes.
struct FramePlan
{
    int count = 0;
    std::array<int, maxPartials> index {};
    std::array<double, maxPartials> amplitude {};
    double total = 0.0;

    bool sameAs (const FramePlan& other) const noexcept
    {
        if (count != other.count)
            return false;

        // Same bits give the same samples.
        return std::memcmp (index.data(), other.index.data(), sizeof (int) * (std::size_t) count) == 0
            && std::memcmp (amplitude.data(), other.amplitude.data(), sizeof (double) * (std::size_t) count) == 0;
    }
};

FramePlan makePlan (const Partial* partials, std::size_t numPartials, int frameIndex, int level) noexcept
{
    FramePlan plan;
    const double x = frameIndex / 255.0;

    for (std::size_t k = 0; k < std::min (numPartials, maxPartials); ++k)
    {
        const auto& p = partials[k];

        if (! partialFitsLevel (p, level))
            continue;

        const double a = p.amplitude * fadeWeight (p, x);

        if (a <= silentAmplitude)
            continue;

        plan.index[(std::size_t) plan.count] = (int) k;
        plan.amplitude[(std::size_t) plan.count] = a;
        ++plan.count;
        plan.total += a;
    }

    return plan;
}

float finishSample (double sum, double total) noexcept
{
    return (float) (total > 0.0 ? sum / std::max (1.0, total) : sum);
}

//==============================================================================
// The weighted sums for a set of frames of one level. Samples are taken in chunks small enough that the
// chunk's sines of all partials stay in the first-level cache while every frame is summed from them.
struct LevelJob
{
    const double* sines;        // numPartials rows of frameSize samples, as the level uses them
    const FramePlan* plans;     // one per frame
    const int* frames;          // the frames to compute
    int numFramesToCompute;
    float* levelData;           // numFrames * frameSize samples
};

typedef double Doubles4 __attribute__ ((vector_size (32)));
typedef double Doubles4Unaligned __attribute__ ((vector_size (32), aligned (8), may_alias));
typedef float Floats4 __attribute__ ((vector_size (16)));
typedef float Floats4Unaligned __attribute__ ((vector_size (16), aligned (4), may_alias));

constexpr int chunkSize = 128;

__attribute__ ((always_inline)) inline void sumFrames (const LevelJob& job)
{
    for (int chunkStart = 0; chunkStart < frameSize; chunkStart += chunkSize)
    {
        for (int n = 0; n < job.numFramesToCompute; ++n)
        {
            const int frame = job.frames[n];
            const FramePlan& plan = job.plans[frame];
            const double* rows[maxPartials];

            for (int k = 0; k < plan.count; ++k)
                rows[k] = job.sines + (std::size_t) plan.index[(std::size_t) k] * frameSize + chunkStart;

            // max (1, total) is 1 when total <= 1, and dividing by 1 changes nothing.
            const bool divide = plan.total > 1.0;
            const double divisor = plan.total;
            float* out = job.levelData + (std::size_t) frame * frameSize + (std::size_t) chunkStart;

            for (int s = 0; s < chunkSize; s += 16)
            {
                Doubles4 sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};

                for (int k = 0; k < plan.count; ++k)
                {
                    const double a = plan.amplitude[(std::size_t) k];
                    const double* row = rows[k] + s;
                    sum0 += a * *reinterpret_cast<const Doubles4Unaligned*> (row);
                    sum1 += a * *reinterpret_cast<const Doubles4Unaligned*> (row + 4);
                    sum2 += a * *reinterpret_cast<const Doubles4Unaligned*> (row + 8);
                    sum3 += a * *reinterpret_cast<const Doubles4Unaligned*> (row + 12);
                }

                if (divide)
                {
                    sum0 /= divisor;
                    sum1 /= divisor;
                    sum2 /= divisor;
                    sum3 /= divisor;
                }

                *reinterpret_cast<Floats4Unaligned*> (out + s)      = __builtin_convertvector (sum0, Floats4);
                *reinterpret_cast<Floats4Unaligned*> (out + s + 4)  = __builtin_convertvector (sum1, Floats4);
                *reinterpret_cast<Floats4Unaligned*> (out + s + 8)  = __builtin_convertvector (sum2, Floats4);
                *reinterpret_cast<Floats4Unaligned*> (out + s + 12) = __builtin_convertvector (sum3, Floats4);
            }
        }
    }
}

void sumFramesBaseline (const LevelJob& job) { sumFrames (job); }

#if defined(__x86_64__) || defined(__i386__)
// AVX2 without FMA: fusing would change the rounding.
__attribute__ ((target ("avx2"))) void sumFramesAvx2 (const LevelJob& job) { sumFrames (job); }

using SumFunction = void (*) (const LevelJob&);

SumFunction chooseSumFunction()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") ? sumFramesAvx2 : sumFramesBaseline;
}
#endif

void sumFramesDispatched (const LevelJob& job, FillPath path)
{
   #if defined(__x86_64__) || defined(__i386__)
    if (path == FillPath::automatic)
    {
        static const SumFunction best = chooseSumFunction();
        best (job);
        return;
    }
   #endif
    juce::ignoreUnused (path);
    sumFramesBaseline (job);
}

} // namespace

WavetableData::Frame WavetableGenerator::generateFrame (const Partial* partials, std::size_t numPartials, int frameIndex, int level)
{
    frameIndex = std::clamp (frameIndex, 0, numFrames - 1);
    level = std::clamp (level, 0, numLevels - 1);

    const auto plan = makePlan (partials, numPartials, frameIndex, level);
    BandLimiter limiter;
    std::vector<double> rows ((std::size_t) plan.count * frameSize);

    for (int k = 0; k < plan.count; ++k)
        fillPartialRow (partials[plan.index[(std::size_t) k]], level, limiter, rows.data() + (std::size_t) k * frameSize);

    WavetableData::Frame frame;

    for (int i = 0; i < frameSize; ++i)
    {
        double sum = 0.0;

        for (int k = 0; k < plan.count; ++k)
            sum += plan.amplitude[(std::size_t) k] * rows[(std::size_t) k * frameSize + (std::size_t) i];

        frame[(std::size_t) i] = finishSample (sum, plan.total);
    }

    return frame;
}

void WavetableGenerator::fillBankMipmapTable (const Partial* partials, std::size_t numPartials, Bank& bank,
                                              FillPath path, bool bankStartsZeroed)
{
    numPartials = std::min (numPartials, maxPartials);

    // One row per partial for the level being filled; rows of whole-number partials never change.
    std::vector<double> rows (numPartials * (std::size_t) frameSize);
    BandLimiter limiter;
    unsigned wholeRowsFilled = 0;

    unsigned wholePartials = 0;
    for (std::size_t k = 0; k < numPartials; ++k)
        if (isWholeHarmonic (partials[k]))
            wholePartials |= 1u << k;

    constexpr int silent = -1;
    std::array<FramePlan, numFrames> plans;
    std::array<int, numFrames> framesToCompute;
    std::array<int, numFrames> sourceFrame;
    unsigned previousLevelPartials = 0;

    const auto frameData = [&bank] (int level, int f) { return bank[(std::size_t) level][(std::size_t) f].data(); };

    for (int level = 0; level < numLevels; ++level)
    {
        unsigned levelPartials = 0;
        for (std::size_t k = 0; k < numPartials; ++k)
            if (partialFitsLevel (partials[k], level))
                levelPartials |= 1u << k;

        // Most levels keep the same partials as the level below; when they are all whole-number
        // harmonics, their rows do not depend on the level and every frame is the same. Other rows
        // lose harmonics from level to level.
        if (level > 0 && levelPartials == previousLevelPartials && (levelPartials & ~wholePartials) == 0)
        {
            for (int f = 0; f < numFrames; ++f)
                if (sourceFrame[(std::size_t) f] != silent)
                    std::memcpy (frameData (level, f), frameData (level - 1, f), sizeof (float) * frameSize);
                else if (! bankStartsZeroed)
                    std::memset (frameData (level, f), 0, sizeof (float) * frameSize);

            continue;
        }

        previousLevelPartials = levelPartials;

        for (std::size_t k = 0; k < numPartials; ++k)
        {
            const unsigned bit = 1u << k;
            double* row = rows.data() + k * (std::size_t) frameSize;

            if ((levelPartials & bit) == 0 || (wholeRowsFilled & bit) != 0)
                continue;

            fillPartialRow (partials[k], level, limiter, row);
            wholeRowsFilled |= bit & wholePartials;
        }

        // A level without room for a single harmonic is silent whatever its partials.
        const bool levelSilent = harmonicLimit (level) == 0;

        // Frames whose partials and weights equal the previous frame's (below the first fade-in, above
        // the last one) are copies of it; frames without partials are silent.
        int numToCompute = 0;

        for (int f = 0; f < numFrames; ++f)
        {
            const auto& plan = plans[(std::size_t) f] = makePlan (partials, numPartials, f, level);

            if (plan.count == 0 || levelSilent)
                sourceFrame[(std::size_t) f] = silent;
            else if (numToCompute > 0 && plan.sameAs (plans[(std::size_t) framesToCompute[(std::size_t) numToCompute - 1]]))
                sourceFrame[(std::size_t) f] = framesToCompute[(std::size_t) numToCompute - 1];
            else
                sourceFrame[(std::size_t) f] = framesToCompute[(std::size_t) numToCompute++] = f;
        }

        sumFramesDispatched ({ rows.data(), plans.data(), framesToCompute.data(), numToCompute, frameData (level, 0) }, path);

        for (int f = 0; f < numFrames; ++f)
        {
            const int source = sourceFrame[(std::size_t) f];

            if (source == silent)
            {
                if (! bankStartsZeroed)
                    std::memset (frameData (level, f), 0, sizeof (float) * frameSize);
            }
            else if (source != f)
            {
                std::memcpy (frameData (level, f), frameData (level, source), sizeof (float) * frameSize);
            }
        }
    }
}

void WavetableGenerator::fillSineBank (Bank& bank, bool bankStartsZeroed)
{
    auto& first = bank[0][0];

    for (int i = 0; i < frameSize; ++i)
        first[(std::size_t) i] = (float) std::sin (2.0 * pi * i / 2048.0);

    for (int level = 0; level < numLevels - 1; ++level)
        for (int f = 0; f < numFrames; ++f)
            if (level != 0 || f != 0)
                bank[(std::size_t) level][(std::size_t) f] = first;

    if (! bankStartsZeroed)
        std::memset (bank[numLevels - 1][0].data(), 0, sizeof (float) * WavetableData::floatsPerLevel);
}

void WavetableGenerator::fillBank (int bankIndex, Bank& bank, FillPath path, bool bankStartsZeroed)
{
    const auto [partials, count] = WavetablePartials::forBank (bankIndex);

    if (partials == nullptr)
        fillSineBank (bank, bankStartsZeroed);
    else
        fillBankMipmapTable (partials, count, bank, path, bankStartsZeroed);
}
