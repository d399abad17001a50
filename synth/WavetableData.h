#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include <juce_core/juce_core.h>

// One generated wavetable bank: 11 band-limited levels x 256 morph frames x 2048 samples,
// level by level, frame by frame. Frame f of level L starts at float index (L * 256 + f) * 2048.
// Immutable and never moved once built.
using Bank = std::array<std::array<std::array<float, 2048>, 256>, 11>;

class WavetableData
{
public:
    static constexpr int numBanks = 20;
    static constexpr int numLevels = 11;
    static constexpr int numFrames = 256;
    static constexpr int frameSize = 2048;
    static constexpr int sineBankIndex = 9;
    static constexpr std::size_t maxPartials = 16;
    static constexpr std::size_t floatsPerLevel = (std::size_t) numFrames * frameSize;
    static constexpr std::size_t floatsPerBank = (std::size_t) numLevels * floatsPerLevel;

    static_assert (sizeof (Bank) == floatsPerBank * sizeof (float), "a bank must be one flat block of floats");

    // One sinusoidal component of a bank; it fades in as the morph position grows.
    struct Partial
    {
        double ratio;       // frequency as a multiple of the fundamental
        double fadeStart;   // morph position at and below which it is silent
        double fadeEnd;     // morph position at and above which it has full amplitude
        double amplitude;
        double phase;       // start phase in radians
    };

    // Lowest playing frequency of each level: 20 * 2^L Hz. Level L serves frequencies below 2 * mipmapBaseFreqs[L].
    static constexpr std::array<double, numLevels> mipmapBaseFreqs { 20.0, 40.0, 80.0, 160.0, 320.0, 640.0,
                                                                     1280.0, 2560.0, 5120.0, 10240.0, 20480.0 };

    static const std::array<Partial, 12> jiHarmonicPartials;
    static const std::array<Partial, 12> warmAnalogPartials;
    static const std::array<Partial, 16> choirPartials;
    static const std::array<Partial, 12> stringsPartials;
    static const std::array<Partial, 12> glassPartials;
    static const std::array<Partial, 12> evolvingPartials;
    static const std::array<Partial, 12> organPartials;
    static const std::array<Partial, 12> etherealPartials;
    static const std::array<Partial, 12> darkMatterPartials;
    static const std::array<Partial, 12> squarePartials;
    static const std::array<Partial, 8> trianglePartials;
    static const std::array<Partial, 16> spectralCloudPartials;
    static const std::array<Partial, 12> metallicResonancePartials;
    static const std::array<Partial, 12> formantVowelPartials;
    static const std::array<Partial, 10> warmSubPartials;
    static const std::array<Partial, 10> softFlutePartials;
    static const std::array<Partial, 10> velvetPadPartials;
    static const std::array<Partial, 14> whisperPartials;
    static const std::array<Partial, 12> deepHazePartials;

    // The partial table of a bank (index clamped into 0..19); the Sine bank has none: { nullptr, 0 }.
    static std::pair<const Partial*, std::size_t> getBankPartials (int bankIndex) noexcept;

    using Frame = std::array<float, frameSize>;

    // Which code fills banks: the widest the processor offers, or baseline x86-64 only.
    // Both give the same bits; the choice exists so that both can be checked.
    enum class FillPath { automatic, baseline };

    // One frame (0..255) of one level (0..10), generated from the partials.
    template <std::size_t N>
    static Frame generateFrame (const std::array<Partial, N>& partials, int frameIndex, int level)
    {
        static_assert (N <= maxPartials, "too many partials");
        return generateFrame (partials.data(), N, frameIndex, level);
    }

    // A whole bank from the partials: every level 0..10, every frame 0..255, each exactly as generateFrame makes it.
    template <std::size_t N>
    static void fillBankMipmapTable (const std::array<Partial, N>& partials, Bank& bank)
    {
        static_assert (N <= maxPartials, "too many partials");
        fillBankMipmapTable (partials.data(), N, bank);
    }

    // Partials beyond maxPartials are ignored. With bankStartsZeroed (fresh memory from allocateBank)
    // silent frames are left unwritten, so their pages are never touched.
    static Frame generateFrame (const Partial* partials, std::size_t numPartials, int frameIndex, int level);
    static void fillBankMipmapTable (const Partial* partials, std::size_t numPartials, Bank& bank,
                                     FillPath path = FillPath::automatic, bool bankStartsZeroed = false);

    // The Sine bank: sin(2 pi i / 2048) in every frame of levels 0..9, silence at level 10.
    static void fillSineBank (Bank& bank, bool bankStartsZeroed = false);

    // Fills a bank by its index (clamped into 0..19) from its table.
    static void fillBank (int bankIndex, Bank& bank, FillPath path = FillPath::automatic, bool bankStartsZeroed = false);

    // Bank storage as the cache allocates it: zero-filled (fresh pages, written on first use).
    struct BankDeleter { void operator() (Bank*) const noexcept; };
    using BankPtr = std::unique_ptr<Bank, BankDeleter>;
    static BankPtr allocateBank(); // throws std::bad_alloc

    // The band-limited level for a playing frequency: below 40 Hz level 0, one level per octave, 20480 Hz and up level 10.
    static int levelForFrequency (float frequencyHz) noexcept
    {
        for (int level = 0; level < numLevels - 1; ++level)
            if (frequencyHz < (float) (2.0 * mipmapBaseFreqs[(std::size_t) level]))
                return level;

        return numLevels - 1;
    }

    // First sample of a frame; level and frame are clamped into range.
    static const float* getFrame (const float* bankData, int level, int frameIndex) noexcept
    {
        level = std::clamp (level, 0, numLevels - 1);
        frameIndex = std::clamp (frameIndex, 0, numFrames - 1);
        return bankData + ((std::size_t) level * numFrames + (std::size_t) frameIndex) * frameSize;
    }

    // One oscillator sample: linear in phase (0..1, wraps) and linear between the two neighbouring frames
    // around the morph position (0..1). Position 1 reads frame 255 alone.
    static float readBank (const float* bankData, int level, float position, float phase) noexcept
    {
        const float y = position * 255.0f;
        // The clamp only guards the memory; positions from the voice are already within 0..1.
        const int f0 = std::clamp ((int) y, 0, numFrames - 1);
        const int f1 = std::min (f0, numFrames - 2) + 1;
        const float fy = y - (float) f0;

        const float s = phase * (float) frameSize;
        const int i0 = ((int) s) & (frameSize - 1);
        const int i1 = (i0 + 1) & (frameSize - 1);
        const float fs = s - std::floor (s);

        const float* frame0 = getFrame (bankData, level, f0);
        const float* frame1 = frame0 + (std::ptrdiff_t) (f1 - f0) * frameSize;

        const float u0 = frame0[i0] + fs * (frame0[i1] - frame0[i0]);
        const float u1 = frame1[i0] + fs * (frame1[i1] - frame1[i0]);
        return u0 + fy * (u1 - u0);
    }

    // The answer of the page's waveform fetch: level 0 of the bank (clamped into 0..19), frame = position
    // (clamped into 0..1) * 255 truncated, samples 0, 8, ... 2040 as a JSON array with 4 decimals each.
    // Builds the bank on the calling thread when it is not built yet.
    static juce::String getWavetableFrameJson (int bankIndex, double position);

    // The process-wide store of generated banks. A ready bank is handed out without any lock; a bank is
    // built only when somebody needs it, under that bank's own mutex, by whoever asks for it with getBank
    // or buildBank. The audio thread only ever asks with getBankIfReady.
    class BankCache
    {
    public:
        static BankCache& getInstance();

        // First float of the bank (index clamped into 0..19); builds it on the calling thread first when
        // needed, or waits while another thread builds it. Never null: should the memory for a bank be
        // unavailable, the silent bank stands in and the build is tried again on the next request.
        const float* getBank (int bankIndex) noexcept;

        // The bank when it is ready, else null; never builds, waits, locks or allocates.
        const float* getBankIfReady (int bankIndex) const noexcept;

        bool isBankReady (int bankIndex) const noexcept;

        // Builds the bank unless it is ready; true once it is. False when its memory is unavailable.
        bool buildBank (int bankIndex) noexcept;

        // Waits until the bank is ready (built by another thread) or the time is over; true when ready.
        bool waitUntilReady (int bankIndex, std::chrono::milliseconds timeout);

        // How many banks are built.
        int numBanksReady() const noexcept;

        BankCache (const BankCache&) = delete;
        BankCache& operator= (const BankCache&) = delete;

    private:
        BankCache();
        ~BankCache();

        const float* build (int bankIndex); // throws std::bad_alloc

        std::array<BankPtr, numBanks> banks;
        std::array<std::atomic<bool>, numBanks> ready;
        std::array<std::mutex, numBanks> mutexes;

        std::mutex readyMutex; // only for waitUntilReady
        std::condition_variable readyChanged;
    };

    // A bank of silence, for oscillators that have not yet been given a bank. Never written; its pages
    // are only ever read, so it costs no memory of its own.
    static const float* silentBank() noexcept;
};
