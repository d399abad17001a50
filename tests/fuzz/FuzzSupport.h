#pragma once

// What the fuzz targets share: one JUCE runtime per process, a scratch folder of the process's own,
// seeds written by the instrument's own writers, and how a broken invariant is reported.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{
// The processor's parameter tree expects a message manager, as it has in a host. It and every
// object of the framework made after it (the processor too) stay alive until the process ends:
// the framework's own statics are destroyed before a static initialiser would shut it down, and
// that shutdown then frees their memory a second time.
inline void initialiseJuce()
{
    [[maybe_unused]] static const auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
}

namespace detail
{
struct ScratchFolder
{
    ScratchFolder()
    {
        juce::Random random;
        random.setSeedRandomly();
        // scripts/fuzz.sh names a folder in memory when the system has one: the targets write and
        // read files for every input, and on a disk that alone cost three quarters of the time.
        const auto* base = std::getenv ("TESSALINE_FUZZ_SCRATCH");
        const auto root = base != nullptr && *base != 0 ? juce::File (juce::String::fromUTF8 (base))
                                                        : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root.createDirectory();
        folder = root.getChildFile ("tessaline-fuzz-" + juce::String ((int) ::getpid()) + "-"
                                    + juce::String::toHexString (random.nextInt64()));
        folder.createDirectory();
    }

    // Only on a clean exit; after a crash the folder stays behind, which is why scripts/fuzz.sh
    // points TMPDIR into the build folder.
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace detail

// libFuzzer's -jobs and -fork run several processes side by side, so no fixed name will do.
inline const juce::File& scratchFolder()
{
    static const detail::ScratchFolder scratch;
    return scratch.folder;
}

// `TESSALINE_FUZZ_SEEDS=DIR fuzz-NAME` fills DIR with inputs written by the instrument itself and
// exits: seeds that stay valid whatever the current file formats look like.
inline void writeSeedsIfAsked (const std::function<void (const juce::File&)>& writeSeeds)
{
    const auto* dir = std::getenv ("TESSALINE_FUZZ_SEEDS");
    if (dir == nullptr || *dir == 0)
        return;
    const juce::File folder (juce::String::fromUTF8 (dir));
    folder.createDirectory();
    writeSeeds (folder);
    std::exit (0);
}

// Opened first in every input. The framework keeps every identifier it has seen in a pool, so an
// input with new attribute names ends with more allocations than frees, and libFuzzer then replays
// it under a full leak scan of the heap; at the end of the input the names nothing holds any more
// go, which keeps the scans for real leaks.
struct InputScope
{
    InputScope() = default;
    ~InputScope() { juce::StringPool::getGlobalPool().garbageCollect(); }
    InputScope (const InputScope&) = delete;
    InputScope& operator= (const InputScope&) = delete;
};

// A broken round trip is as much a finding as a crash; abort so libFuzzer keeps the input.
[[noreturn]] inline void finding (const char* what)
{
    std::fprintf (stderr, "==FINDING== %s\n", what);
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzz
