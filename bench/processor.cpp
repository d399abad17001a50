// Renders 10 s at 48 kHz in 256-sample blocks with eight held notes at the heaviest settings
// (twelve chord voices with both extra layers, both oscillators, every effect on) and prints the
// real-time factor and the share of one core; then the same with the keys tuned by a MIDI Tuning
// Standard message, which the voices follow block by block.
#include "plugin/PluginProcessor.h"
#include "synth/BankCache.h"
#include "synth/WavetableData.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
void setPlain (TessalineAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}


// Seconds to render `seconds` of audio; with `outsideTuning` a MIDI Tuning Standard message tunes
// the keys first, so every voice asks the MTS-ESP client for its keys' pitches at every block.
double measure (double sampleRate, int blockSize, double seconds, bool outsideTuning, int& numBlocks)
{
    TessalineAudioProcessor processor;
    const std::pair<const char*, float> settings[] = {
        { "voiceCount", 12 }, { "complexity", 1 }, { "spacing", 1 }, { "inversion", 1 }, { "gainA", 1 },
        { "gainB", 1 }, { "lfoDepth", 0.5f }, { "lfoDepth2", 0.5f }, { "timingRandom", 0 }, { "attackTime", 0.001f },
        { "filterLfoDepth", 0.5f }, { "velocityToFilter", 0.5f }, { "chorusMix", 0.5f }, { "delayMix", 0.4f },
        { "delayMode", 1 }, { "eqLowGain", 3 }, { "eqMidGain", -4 }, { "eqHighGain", 2 }, { "reverbMix", 0.3f },
    };
    for (const auto& [id, value] : settings)
        setPlain (processor, id, value);

    if (const char* bypass = std::getenv ("BENCH_BYPASS"))
        for (const auto& id : juce::StringArray::fromTokens (bypass, ",", ""))
            setPlain (processor, id.toRawUTF8(), 1);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (outsideTuning)
    {
        // Scale/octave tuning, 1-byte form, every channel: each pitch class a few cents off.
        const juce::uint8 message[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x08, 0x03, 0x7f, 0x7f, 70, 58, 66, 75, 60, 64,
                                        69, 50, 80, 61, 67, 72, 0xf7 };
        midi.addEvent (message, (int) sizeof (message), 0);
    }
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    // Let start delays and the attack pass before measuring.
    for (int i = 0; i < 40; ++i)
        processor.processBlock (buffer, midi);

    numBlocks = (int) (seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < numBlocks; ++i)
        processor.processBlock (buffer, midi);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double seconds = 10.0;

    for (int bank = 0; bank < WavetableData::numBanks; ++bank)
        WavetableData::BankCache::getInstance().getBank (bank);

    int numBlocks = 0;
    const double elapsed = measure (sampleRate, blockSize, seconds, false, numBlocks);
    const double audioSeconds = numBlocks * blockSize / sampleRate;
    std::printf ("processor: %.1f s of audio (8 notes x 12 chord voices x up and down layers x 2 oscillators = 384 reads per sample, all effects) "
                 "rendered in %.3f s\n", audioSeconds, elapsed);
    std::printf ("processor: real-time factor %.1fx, %.2f %% of one core (target: at most 3 %%)\n",
                 audioSeconds / elapsed, 100.0 * elapsed / audioSeconds);

    const double retuned = measure (sampleRate, blockSize, seconds, true, numBlocks);
    std::printf ("processor: the same with an MTS tuning in charge (each voice asks for its 36 keys' pitches every block): "
                 "%.3f s, %.2f %% of one core, %+.1f %%\n",
                 retuned, 100.0 * retuned / audioSeconds, 100.0 * (retuned - elapsed) / elapsed);
    return 0;
}
