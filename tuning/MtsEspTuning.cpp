#include "tuning/MtsEspTuning.h"
#include "tuning/TuningEngine.h"

#include "third_party/mts-esp/libMTSClient.h"

#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
#endif

namespace
{
// Where the client looks for the library, in its own order.
const char* const libraryPaths[] = { "/Library/Application Support/MTS-ESP/libMTS.dylib", "/usr/local/lib/libMTS.so" };

// The MIDI Tuning Standard's sub-ID 2 values that retune keys: bulk dump, single note, key-based
// dump, the four scale/octave forms and the single note change with a bank. Requests (0, 3) do not.
bool isRetuningMessage (const std::uint8_t* m, int size) noexcept
{
    // F0, 7E (non-real-time) or 7F (real-time), device ID, 08 (tuning), sub-ID 2.
    if (size < 6 || m[0] != 0xf0 || (m[1] != 0x7e && m[1] != 0x7f) || m[3] != 0x08)
        return false;
    switch (m[4])
    {
        case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 9: return true;
        default: return false;
    }
}

// A scale name from the library holds at most this many bytes; anything longer is not one.
constexpr size_t maxNameBytes = 256;
} // namespace

MtsEspTuning::MtsEspTuning (const TuningEngine& ownTuning) : engine (ownTuning)
{
    client = MTS_RegisterClient();
}

MtsEspTuning::~MtsEspTuning()
{
    if (client != nullptr)
        MTS_DeregisterClient (client);
}

bool MtsEspTuning::isLibraryLoaded()
{
#if JUCE_WINDOWS
    return false;
#else
    for (const auto* path : libraryPaths)
        if (void* handle = dlopen (path, RTLD_NOW | RTLD_NOLOAD))
        {
            dlclose (handle);
            return true;
        }
    return false;
#endif
}

bool MtsEspTuning::isMasterConnected() const noexcept
{
    return client != nullptr && MTS_HasMaster (client);
}

bool MtsEspTuning::isFollowingTuningMessages() const noexcept
{
    return messagesReceived.load (std::memory_order_acquire)
           && messagesGeneration.load (std::memory_order_relaxed) == engine.getTableGeneration()
           && ! isMasterConnected();
}

bool MtsEspTuning::isActive() const noexcept
{
    // A connected master answers every frequency query, so messages cannot be heard while it is.
    if (isMasterConnected())
        return getFollowMaster();
    return isFollowingTuningMessages();
}

int MtsEspTuning::channelArgument (int midiChannel) noexcept
{
    // The library counts channels 0..15 and takes -1 for "any".
    return midiChannel >= 1 && midiChannel <= 16 ? midiChannel - 1 : -1;
}

double MtsEspTuning::frequencyOf (int key, int midiChannel) const noexcept
{
    if (client == nullptr || key < 0 || key > 127)
        return 0.0;
    const double hz = MTS_NoteToFrequency (client, (char) key, (signed char) channelArgument (midiChannel));
    // A master may send anything; what is no pitch leaves the key to the instrument's own table.
    return std::isfinite (hz) && hz > 0.0 ? hz : 0.0;
}

bool MtsEspTuning::shouldFilterNote (int key, int midiChannel) const noexcept
{
    if (key < 0 || key > 127 || ! isFollowingMaster())
        return false;
    return MTS_ShouldFilterNote (client, (char) key, (signed char) channelArgument (midiChannel));
}

bool MtsEspTuning::handleSysEx (const void* data, int size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (client == nullptr || bytes == nullptr || ! isRetuningMessage (bytes, size))
        return false;

    MTS_ParseMIDIDataU (client, bytes, size);
    if (! MTS_HasReceivedMTSSysEx (client))
        return false;

    messagesGeneration.store (engine.getTableGeneration(), std::memory_order_relaxed);
    messagesReceived.store (true, std::memory_order_release);
    return true;
}

int MtsEspTuning::degreesPerPeriod() noexcept
{
    if (client == nullptr)
        return defaultDegreesPerPeriod;

    const int size = MTS_GetMapSize (client);
    const double period = MTS_GetPeriodSemitones (client);
    mapSize.store (size, std::memory_order_relaxed);
    periodSemitones.store (std::isfinite (period) && period > 0.0 ? period : 12.0, std::memory_order_relaxed);
    return size >= 1 ? size : defaultDegreesPerPeriod;
}

juce::String MtsEspTuning::getMasterScaleName() const
{
    if (! isMasterConnected())
        return {};
    const char* name = MTS_GetScaleName (client);
    if (name == nullptr)
        return {};

    // The master may rewrite the name at any moment: copy a bounded stretch first, then read the copy.
    char copy[maxNameBytes + 1] {};
    std::strncpy (copy, name, maxNameBytes);
    if (juce::CharPointer_UTF8::isValidString (copy, (int) maxNameBytes))
        return juce::String (juce::CharPointer_UTF8 (copy)).trim();

    // Not UTF-8: keep the printable ASCII.
    juce::String ascii;
    for (const char* c = copy; *c != 0; ++c)
        if (*c >= 0x20 && *c < 0x7f)
            ascii += *c;
    return ascii.trim();
}
