// Wavetable bank generation: the plain frame rule against the fill the instrument uses, and against the
// cost of merely writing a bank's bytes. Single thread throughout.

#include "synth/BankCache.h"
#include "synth/BankStorage.h"
#include "synth/WavetableData.h"
#include "synth/WavetableGenerator.h"
#include "synth/WavetableReference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Fastest of a few runs: the machine is shared, the minimum is the least disturbed figure.
double bestOf (int runs, const std::function<void()>& work)
{
    double best = 1.0e30;
    for (int r = 0; r < runs; ++r)
        best = std::min (best, secondsOf (work));
    return best;
}

volatile float sink;

void touch (const Bank& bank) { sink = bank[10][255][2047] + bank[0][0][1]; }

double ms (double seconds) { return seconds * 1000.0; }

// Peak resident memory, in MB, of tessaline-render playing a few chords with Wavetable A on bank 0 and
// Wavetable B on bank 5: what a project that uses two banks costs. Negative when it could not run.
double renderPeakMemoryMB()
{
    const auto build = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    const auto render = build.getChildFile ("bin/tessaline-render");
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaline-bench", "");
    if (! render.existsAsFile() || ! folder.createDirectory())
        return -1.0;

    juce::MidiMessageSequence track;
    for (int chord = 0; chord < 4; ++chord)
        for (int key : { 48, 55, 60, 64 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, key + chord, (juce::uint8) 100), 960.0 * chord);
            track.addEvent (juce::MidiMessage::noteOff (1, key + chord), 960.0 * chord + 900.0);
        }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    const auto midi = folder.getChildFile ("chords.mid"), wav = folder.getChildFile ("chords.wav");
    {
        juce::FileOutputStream out (midi);
        file.writeTo (out);
    }

    const pid_t child = fork();
    if (child == 0)
    {
        execl (render.getFullPathName().toRawUTF8(), "tessaline-render", midi.getFullPathName().toRawUTF8(),
               wav.getFullPathName().toRawUTF8(), "--param", "wavetableBank=0", "--param", "wavetableBank2=5",
               "--param", "gainB=0.5", (char*) nullptr);
        _exit (127);
    }
    int status = 0;
    rusage usage {};
    const bool ran = child > 0 && wait4 (child, &status, 0, &usage) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    folder.deleteRecursively();
    return ran ? (double) usage.ru_maxrss / 1024.0 : -1.0;
}
} // namespace

int main()
{
    constexpr int numBanks = WavetableData::numBanks;
    const std::vector<int> referenceSubset { 0, 2 }; // 12 and 16 partials: the plain rule is too slow for all twenty here

    // First, while this process is still small: a child starts out counting its parent's pages.
    const double renderMemory = renderPeakMemoryMB();

    std::printf ("Wavetable banks: 11 levels x 256 frames x 2048 samples, %zu bytes each\n\n", sizeof (Bank));

    // The plain frame rule, on a subset, into warm memory.
    auto warm = BankStorage::allocate();
    std::memset (warm->data(), 0, sizeof (Bank));

    double referenceSubsetTime = 0.0;
    for (int b : referenceSubset)
    {
        const double t = secondsOf ([&] { WavetableReference::fillBank (b, *warm); touch (*warm); });
        std::printf ("plain frame rule, bank %2d:                        %9.1f ms\n", b, ms (t));
        referenceSubsetTime += t;
    }

    // Ours on the same subset and memory.
    double oursSubsetTime = 0.0;
    for (int b : referenceSubset)
    {
        const double t = bestOf (5, [&] { WavetableGenerator::fillBank (b, *warm); touch (*warm); });
        std::printf ("fill, bank %2d, warm memory:                       %9.2f ms\n", b, ms (t));
        oursSubsetTime += t;
    }
    std::printf ("ratio plain / fill on banks 0 and 2:               %9.0f x   (the plain rule runs on this subset only)\n\n",
                 referenceSubsetTime / oursSubsetTime);

    // As the cache builds a bank: fresh memory, then fill.
    const double bank0Cold = bestOf (5, [] {
        auto bank = BankStorage::allocate();
        WavetableGenerator::fillBank (0, *bank, WavetableGenerator::FillPath::automatic, true);
        touch (*bank);
    });
    std::printf ("bank 0, fresh memory (as on first request):        %9.2f ms   (target 15 ms)\n", ms (bank0Cold));

    // All twenty kept alive together, as the cache keeps them, so every bank needs memory nobody used before.
    const auto allTwenty = [] (WavetableGenerator::FillPath path) {
        return bestOf (3, [path] {
            std::vector<BankStorage::Pointer> banks;
            for (int b = 0; b < numBanks; ++b)
            {
                banks.push_back (BankStorage::allocate());
                WavetableGenerator::fillBank (b, *banks.back(), path, true);
                touch (*banks.back());
            }
        });
    };

    const double allCold = allTwenty (WavetableGenerator::FillPath::automatic);
    std::printf ("all twenty, fresh memory:                          %9.1f ms   (target 250 ms)\n", ms (allCold));
    const double allBaseline = allTwenty (WavetableGenerator::FillPath::baseline);
    std::printf ("all twenty, baseline x86-64 path only:             %9.1f ms\n", ms (allBaseline));

    double allWarm = 0.0;
    for (int b = 0; b < numBanks; ++b)
        allWarm += bestOf (3, [&] { WavetableGenerator::fillBank (b, *warm); touch (*warm); });
    std::printf ("all twenty, warm memory:                           %9.1f ms\n\n", ms (allWarm));

    // Merely writing the bytes.
    const double writeCold = bestOf (5, [] { auto bank = BankStorage::allocate(); std::memset (bank->data(), 0, sizeof (Bank)); touch (*bank); });
    const double writeWarm = bestOf (5, [&] { std::memset (warm->data(), 1, sizeof (Bank)); touch (*warm); });
    std::printf ("writing one bank's bytes, fresh memory:            %9.2f ms   (x20: %.1f ms)\n", ms (writeCold), ms (writeCold) * numBanks);
    std::printf ("writing one bank's bytes, warm memory:             %9.2f ms   (x20: %.1f ms)\n", ms (writeWarm), ms (writeWarm) * numBanks);
    std::printf ("fill / write, bank 0 fresh:                        %9.1f x\n\n", bank0Cold / writeCold);

    // The shipped path: each bank built on its first request, as the builder thread does it.
    auto& cache = WavetableData::BankCache::getInstance();
    double slowest = 0.0, cacheAll = 0.0;
    int slowestBank = 0;
    for (int b = 0; b < numBanks; ++b)
    {
        const double t = secondsOf ([&] { cache.buildBank (b); });
        cacheAll += t;
        if (t > slowest)
        {
            slowest = t;
            slowestBank = b;
        }
    }
    std::printf ("cache: one bank on demand, slowest (bank %2d):      %9.2f ms   (target 40 ms)\n", slowestBank, ms (slowest));
    std::printf ("cache: all twenty on demand, one after another:    %9.1f ms\n", ms (cacheAll));
    std::printf ("tessaline-render on banks 0 and 5, peak resident:  %9.1f MB   (target 120 MB)\n", renderMemory);

    // The floor for that: twenty banks' bytes written into fresh memory, all kept alive.
    const double writeTwenty = secondsOf ([] {
        std::vector<BankStorage::Pointer> banks;
        for (int b = 0; b < numBanks; ++b)
        {
            banks.push_back (BankStorage::allocate());
            std::memset (banks.back()->data(), 1, sizeof (Bank));
            touch (*banks.back());
        }
    });
    std::printf ("writing twenty banks' bytes, fresh memory:         %9.1f ms   (cache build / write: %.1f x)\n",
                 ms (writeTwenty), cacheAll / writeTwenty);
    return 0;
}
