#include "plugin/PluginProcessor.h"
#include "dsp/ChorusStage.h"
#include "plugin/ParameterLayout.h"
#include "synth/BankCache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

// Where each value the blocks read sits in the table; an id no row has does not compile.
namespace row
{
constexpr int voiceCount = parameterIndex ("voiceCount");
constexpr int complexity = parameterIndex ("complexity");
constexpr int keyRoot = parameterIndex ("keyRoot");
constexpr int voicingMode = parameterIndex ("voicingMode");
constexpr int stereoSpread = parameterIndex ("stereoSpread");
constexpr int spacing = parameterIndex ("spacing");
constexpr int inversion = parameterIndex ("inversion");
constexpr int timingRandom = parameterIndex ("timingRandom");
constexpr int detuneRandom = parameterIndex ("detuneRandom");
constexpr int wavetableBank = parameterIndex ("wavetableBank");
constexpr int wavetablePos = parameterIndex ("wavetablePos");
constexpr int wavetableBank2 = parameterIndex ("wavetableBank2");
constexpr int wavetablePos2 = parameterIndex ("wavetablePos2");
constexpr int gainA = parameterIndex ("gainA");
constexpr int gainB = parameterIndex ("gainB");
constexpr int lfoRate = parameterIndex ("lfoRate");
constexpr int lfoRate2 = parameterIndex ("lfoRate2");
constexpr int lfoDepth = parameterIndex ("lfoDepth");
constexpr int lfoDepth2 = parameterIndex ("lfoDepth2");
constexpr int attackTime = parameterIndex ("attackTime");
constexpr int releaseTime = parameterIndex ("releaseTime");
constexpr int decayTime = parameterIndex ("decayTime");
constexpr int sustainLevel = parameterIndex ("sustainLevel");
constexpr int filterCutoff = parameterIndex ("filterCutoff");
constexpr int filterLfoDepth = parameterIndex ("filterLfoDepth");
constexpr int velocityToFilter = parameterIndex ("velocityToFilter");
constexpr int masterVolume = parameterIndex ("masterVolume");
constexpr int chorusBypass = parameterIndex ("chorusBypass");
constexpr int chorusRate = parameterIndex ("chorusRate");
constexpr int chorusDepth = parameterIndex ("chorusDepth");
constexpr int chorusMix = parameterIndex ("chorusMix");
constexpr int delayBypass = parameterIndex ("delayBypass");
constexpr int delayTime = parameterIndex ("delayTime");
constexpr int delayFeedback = parameterIndex ("delayFeedback");
constexpr int delayMode = parameterIndex ("delayMode");
constexpr int delayMix = parameterIndex ("delayMix");
constexpr int eqBypass = parameterIndex ("eqBypass");
constexpr int eqLowGain = parameterIndex ("eqLowGain");
constexpr int eqMidGain = parameterIndex ("eqMidGain");
constexpr int eqMidFreq = parameterIndex ("eqMidFreq");
constexpr int eqHighGain = parameterIndex ("eqHighGain");
constexpr int reverbBypass = parameterIndex ("reverbBypass");
constexpr int reverbSize = parameterIndex ("reverbSize");
constexpr int reverbDamp = parameterIndex ("reverbDamp");
constexpr int reverbPredelay = parameterIndex ("reverbPredelay");
constexpr int reverbMix = parameterIndex ("reverbMix");
} // namespace row

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double smoothingSeconds = 0.02;

// Offline, a block waits this long at most for the tuning worker to apply what was changed before it.
constexpr auto offlineTuningWait = std::chrono::milliseconds (10000);
} // namespace

TessalineAudioProcessor::TessalineAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      ClapNoteSupport (static_cast<juce::AudioProcessor&> (*this), synth),
      presetManager (*this),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    random.setSeedRandomly();
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

    synth.addSound (new WavetableSound());
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new WavetableVoice());
    // Every event at its own sample: with the framework's 32-sample minimum, notes moved by up to
    // 31 samples with the host's block size, so the same MIDI rendered differently.
    synth.setMinimumRenderingSubdivisionSize (1, true);

    rawParameters.lookUp (parameters);
    pitchBendRangeValue = parameters.getRawParameterValue ("tuning_pitchBendRange");
    jassert (pitchBendRangeValue != nullptr);
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread = std::this_thread::get_id();
    for (int i = 0; i < TuningChangeQueue::numParameters; ++i)
    {
        auto* id = TuningChangeQueue::parameterID ((TuningChangeQueue::Parameter) i);
        parameters.addParameterListener (id, this);
        // The framework's listener list makes its iterator store on its first call; made here, the
        // first automation a host applies on its audio thread allocates nothing either.
        if (auto* param = parameters.getParameter (id))
            param->sendValueChangedMessageToListeners (param->getValue());
    }
    tuningChanges.applyPending();

    synth.tuning = &mtsEsp;
    everyDegree.reserve (128);
    blockDegrees.reserve (256); // room for large tunings, so the copy each block rarely allocates

    tuningEngine.setBuiltInPreset (JustIntonation);
    resetEnabledIntervals();
    tuningChanges.start();
}

TessalineAudioProcessor::~TessalineAudioProcessor()
{
    bankBuilder.stop();
    for (int i = 0; i < TuningChangeQueue::numParameters; ++i)
        parameters.removeParameterListener (TuningChangeQueue::parameterID ((TuningChangeQueue::Parameter) i), this);
    tuningChanges.stop();
}

juce::AudioProcessorValueTreeState::ParameterLayout TessalineAudioProcessor::createParameterLayout()
{
    return buildParameterLayout();
}

void TessalineAudioProcessor::setMpeLowerZone (int memberChannels) { synth.expression.requestLowerZone (memberChannels); }
int TessalineAudioProcessor::getMpeLowerZone() const { return synth.expression.getPublishedLowerZoneMembers(); }

void TessalineAudioProcessor::resetEnabledIntervals() { tuningService.resetEnabledDegrees(); }

void TessalineAudioProcessor::resetEnabledIntervalsIfDegreeCountChanged() { tuningService.resetEnabledDegreesIfCountChanged(); }

void TessalineAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = TuningChangeQueue::indexOf (parameterID);
    if (index < 0)
        return;

    // Hosts deliver automation on the audio thread, which only records the change. The page, the
    // presets and a restore on the message thread read the tuning back straight away, so there the
    // change is applied before the call returns.
    tuningChanges.record ((TuningChangeQueue::Parameter) index, newValue);
    if (std::this_thread::get_id() == messageThread)
        tuningChanges.applyPending();
}

void TessalineAudioProcessor::applyPendingTuningChanges() { tuningChanges.applyPending(); }

void TessalineAudioProcessor::applyTuningParameter (TuningChangeQueue::Parameter parameter, float newValue)
{
    switch (parameter)
    {
        case TuningChangeQueue::masterTune:
            tuningEngine.setReferenceFrequency ((double) juce::jlimit (400.0f, 480.0f, newValue));
            break;
        case TuningChangeQueue::octaveStretch:
            tuningEngine.setOctaveStretch (juce::jlimit (0.95f, 1.25f, newValue));
            break;
        case TuningChangeQueue::pitchBendRange:
            tuningEngine.setPitchBendRange (newValue);
            break;
        case TuningChangeQueue::temperament:
            tuningEngine.setBuiltInPreset ((int) newValue);
            resetEnabledIntervalsIfDegreeCountChanged();
            break;
        case TuningChangeQueue::numParameters:
            break;
    }
    tuningService.changedElsewhere();
}

const juce::String TessalineAudioProcessor::getName() const { return "Tessaline"; }

juce::String TessalineAudioProcessor::getTuningName() const
{
    if (mtsEsp.isFollowingMaster())
    {
        const auto name = mtsEsp.getMasterScaleName();
        return name.isNotEmpty() ? name : juce::String ("MTS-ESP");
    }
    return tuningEngine.customTuningActive == 1 ? tuningEngine.getScaleName() : juce::String ("12-TET Standard");
}

void TessalineAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    bankBuilder.start();

    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    maximumBlockSize = std::max (1, maximumBlockSize);
    preparedBlockSize = maximumBlockSize;
    sliceMidi.ensureSize (4096);
    const auto numChannels = (juce::uint32) std::max (1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec processSpec { currentSampleRate, (juce::uint32) maximumBlockSize, numChannels };

    synth.setCurrentPlaybackSampleRate (currentSampleRate);

    const auto p = rawParameters.read();
    filter.prepare (processSpec);
    filter.reset();
    filter.setResonance (0.707f);
    filter.setCutoffFrequency (juce::jlimit (20.0f, (float) (currentSampleRate * 0.49), cutoffSmoothed.getCurrentValue()));

    masterVolumeSmoothed.reset (currentSampleRate, smoothingSeconds);
    masterVolumeSmoothed.setCurrentAndTargetValue (p[row::masterVolume]);
    cutoffSmoothed.reset (currentSampleRate, smoothingSeconds);
    cutoffSmoothed.setCurrentAndTargetValue (p[row::filterCutoff]);

    lfoPhaseA = 0.0;
    lfoPhaseB = 0.0;

    const juce::ADSR::Parameters envelope { p[row::attackTime], p[row::decayTime], p[row::sustainLevel], p[row::releaseTime] };
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<WavetableVoice*> (synth.getVoice (i)))
            voice->prepare (currentSampleRate, maximumBlockSize, envelope);

    chorus.prepare (processSpec);
    delay.prepare (processSpec);
    eq.prepare (processSpec);
    reverb.prepare (processSpec);
}

void TessalineAudioProcessor::releaseResources() {}

void TessalineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    // The notes that end in this block are reported after it (CLAP); nobody else takes them.
    synth.noteEnds.clear();
    bypassed = false;
    followTransport();
    renderBlocks (buffer, midiMessages);
    // The host's note events were for this block only.
    synth.pendingNotes.clear();
}

void TessalineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    synth.noteEnds.clear();
    if (! bypassed && preparedBlockSize > 0)
        silenceEverything();
    bypassed = true;
    synth.pendingNotes.clear();
    buffer.clear();
}

void TessalineAudioProcessor::followTransport()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    const bool playing = position.hasValue() && position->getIsPlaying();
    if (transportPlaying && ! playing)
        synth.releaseAll();
    transportPlaying = playing;
}

void TessalineAudioProcessor::silenceEverything()
{
    synth.silenceAll();
    resetEffects();
}

void TessalineAudioProcessor::resetEffects()
{
    filter.reset();
    chorus.reset();
    delay.reset();
    eq.reset();
    reverb.reset();
}

void TessalineAudioProcessor::clearTailsFrom (juce::AudioBuffer<float>& buffer, int from)
{
    // A few milliseconds, so that the cut does not click.
    const int numSamples = buffer.getNumSamples();
    const int fade = std::max (1, juce::roundToInt (currentSampleRate * 0.003));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = std::max (0, from); i < numSamples; ++i)
            data[i] *= i - from < fade ? 1.0f - (float) (i - from + 1) / (float) fade : 0.0f;
    }
    resetEffects();
}

void TessalineAudioProcessor::renderBlocks (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const int numSamples = buffer.getNumSamples();
    // The filter and effects own no state before the first prepare; a host that skips it hears silence.
    if (preparedBlockSize < 1)
    {
        buffer.clear();
        return;
    }

    // An offline render is not bound to the clock: a tuning change made before this block (on the
    // audio thread, as hosts automate) is in force for it, as it would be a few blocks later live.
    if (isNonRealtime() && ! tuningChanges.isSettled())
        tuningChanges.waitUntilSettled (offlineTuningWait);

    const HostNoteEvent* notes = synth.pendingNotes.begin();
    const HostNoteEvent* const notesEnd = synth.pendingNotes.end();
    if (numSamples <= preparedBlockSize)
    {
        renderBlock (buffer, midiMessages, notes, notesEnd, 0);
        return;
    }

    // A host may send more samples than it announced, but the voices' and effects' buffers hold only
    // the announced size: render such a block in slices of that size, each with its own events.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        // The last slice also takes events stamped at or past the block's end, which the synthesiser
        // plays at the end of the block like any block's; dropped, a note-off there would hang its note.
        const bool lastSlice = start + length >= numSamples;
        sliceMidi.clear();
        sliceMidi.addEvents (midiMessages, start, lastSlice ? -1 : length, -start);
        const auto* sliceNotesEnd = lastSlice ? notesEnd
                                              : std::find_if (notes, notesEnd, [end = start + length] (const HostNoteEvent& e)
                                                              { return e.time >= end; });
        renderBlock (slice, sliceMidi, notes, sliceNotesEnd, start);
        notes = sliceNotesEnd;
    }
}

void TessalineAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                           const HostNoteEvent* notes, const HostNoteEvent* notesEnd, int noteTimeOffset)
{
    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    // A block without samples still carries MIDI (hosts flush note-offs that way), so it runs the
    // whole pipeline; every stage copes with no samples.
    const auto p = rawParameters.read();

    if (silenceRequested.exchange (false, std::memory_order_acquire))
        silenceEverything();

    lfoIncrementA = p[row::lfoRate] * twoPi / currentSampleRate;
    lfoIncrementB = p[row::lfoRate2] * twoPi / currentSampleRate;
    const double startA = lfoPhaseA, startB = lfoPhaseB;
    lfoPhaseA = std::fmod (lfoPhaseA + lfoIncrementA * numSamples, twoPi);
    lfoPhaseB = std::fmod (lfoPhaseB + lfoIncrementB * numSamples, twoPi);
    modulatedPositionA.store (juce::jlimit (0.0f, 1.0f, (float) std::sin (startA) * p[row::lfoDepth] + p[row::wavetablePos]),
                              std::memory_order_relaxed);
    modulatedPositionB.store (juce::jlimit (0.0f, 1.0f, (float) std::sin (startB) * p[row::lfoDepth2] + p[row::wavetablePos2]),
                              std::memory_order_relaxed);

    int lastVelocityTime = std::numeric_limits<int>::min();
    for (const auto metadata : midiMessages)
    {
        // From the raw bytes: a message object would copy a long system-exclusive message to the heap.
        // velocity / 127 itself: the framework's float velocity multiplies by a rounded 1/127.
        const auto* bytes = metadata.data;
        if (metadata.numBytes == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] != 0)
        {
            lastVelocity.store ((float) bytes[2] / 127.0f, std::memory_order_relaxed);
            lastVelocityTime = metadata.samplePosition;
        }
    }
    // The host's own note-ons play after the MIDI of their sample, as 7-bit velocities like any note.
    for (const auto* e = notes; e != notesEnd; ++e)
    {
        if (e->type == HostNoteEvent::Type::on && e->time - noteTimeOffset >= lastVelocityTime && std::isfinite (e->value))
        {
            lastVelocity.store ((float) juce::jlimit (1, 127, juce::roundToInt (e->value * 127.0)) / 127.0f,
                                std::memory_order_relaxed);
            lastVelocityTime = e->time - noteTimeOffset;
        }
    }

    synth.expression.takeRequest();
    synth.expression.setWheelRange (pitchBendRangeValue->load (std::memory_order_relaxed));

    {
        const EnabledIntervalSet::ReadScope slot (enabledIntervals);
        updateVoices (p, startA, startB, *slot);
    }

    synth.renderBlock (buffer, midiMessages, numSamples, notes, notesEnd, noteTimeOffset);

    juce::dsp::AudioBlock<float> block (buffer);
    applyFilter (block, p, startA);
    applyEffects (block, p);
    if (const int soundOff = synth.takeSoundOff(); soundOff >= 0)
        clearTailsFrom (buffer, soundOff);
    applyMasterVolume (buffer, p[row::masterVolume]);

    // Whatever happened upstream, the host never receives a non-finite or denormal sample.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (data[i]);
            data[i] = (magnitude < 1.0e30f && magnitude > 1.0e-30f) ? data[i] : 0.0f;
        }
    }
}

void TessalineAudioProcessor::updateVoices (const BlockParameters& p, double startA, double startB,
                                            const IntervalSnapshot& slot)
{
    // Filled whole before any voice is handed it; the voices read it in place until the next block's.
    VoiceBlockSettings& s = voiceSettings;
    s.lfoPhaseA = startA;
    s.lfoPhaseB = startB;
    s.lfoDepth = p[row::lfoDepth];
    s.lfoDepth2 = p[row::lfoDepth2];
    s.wavetablePos = p[row::wavetablePos];
    s.wavetablePos2 = p[row::wavetablePos2];
    s.gainA = p[row::gainA];
    s.gainB = p[row::gainB];
    s.stereoSpread = p[row::stereoSpread];
    s.attackTime = p[row::attackTime];
    s.decayTime = p[row::decayTime];
    s.sustainLevel = p[row::sustainLevel];
    s.releaseTime = p[row::releaseTime];
    s.voiceCount = BlockParameters::asInt (p[row::voiceCount]);
    s.keyRoot = BlockParameters::asInt (p[row::keyRoot]);
    s.voicingMode = BlockParameters::asInt (p[row::voicingMode]);
    s.complexity = p[row::complexity];
    // The slot is this thread's only while the caller's scope lasts, and notes start later in the block.
    blockDegrees.assign (slot.enabledDegrees.begin(), slot.enabledDegrees.end());
    s.enabledDegrees = blockDegrees.empty() ? &fallbackDegrees : &blockDegrees;
    s.numDegrees = slot.numDegrees > 0 ? slot.numDegrees : 12;
    s.spacing = p[row::spacing];
    s.inversion = p[row::inversion];
    s.detuneRandom = p[row::detuneRandom];
    s.timingRandom = p[row::timingRandom];
    s.chordGenerator = &chordGenerator;
    s.tuningEngine = &tuningEngine;
    s.random = &random;
    s.expression = &synth.expression;

    // An outside tuning brings its own number of keys per period; the enabled degrees hold while
    // they count the same, and otherwise every degree sounds, as after a change of temperament.
    s.keyTuning = &mtsEsp;
    const int outsideDegrees = std::clamp (mtsEsp.degreesPerPeriod(), 1, 128);
    if (mtsEsp.isActive() && outsideDegrees != slot.numDegrees)
    {
        everyDegree.resize ((size_t) outsideDegrees); // within its reserve: no allocation
        std::iota (everyDegree.begin(), everyDegree.end(), 0);
        s.enabledDegrees = &everyDegree;
        s.numDegrees = outsideDegrees;
    }

    std::tie (s.bankA, s.bankB) = banksForBlock (BlockParameters::asInt (p[row::wavetableBank]), BlockParameters::asInt (p[row::wavetableBank2]));
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        // getVoice takes the synthesiser's lock only while it fetches the pointer.
        if (auto* voice = static_cast<WavetableVoice*> (synth.getVoice (i)))
            voice->beginBlock (s);
    }
}

void TessalineAudioProcessor::applyFilter (juce::dsp::AudioBlock<float> block, const BlockParameters& p, double startA)
{
    const float target = p[row::velocityToFilter] > 0.0f
                             ? p[row::filterCutoff] * (1.0f - p[row::velocityToFilter] * (1.0f - lastVelocity.load (std::memory_order_relaxed)))
                             : p[row::filterCutoff];
    cutoffSmoothed.setTargetValue (target);

    // Below 40 kHz the top of the cutoff range would pass the Nyquist frequency, where the filter
    // is undefined; keep it just under.
    const float nyquistLimit = (float) (currentSampleRate * 0.49);
    const auto numSamples = (int) block.getNumSamples();
    for (int offset = 0; offset < numSamples; offset += filterStepSamples)
    {
        const int length = std::min (filterStepSamples, numSamples - offset);
        float cutoff = cutoffSmoothed.skip (length);
        if (p[row::filterLfoDepth] > 0.0f)
        {
            cutoff *= (float) std::pow (2.0, 2.0 * p[row::filterLfoDepth] * std::sin (startA + offset * lfoIncrementA));
            cutoff = juce::jlimit (20.0f, 20000.0f, cutoff);
        }
        filter.setCutoffFrequency (std::min (cutoff, nyquistLimit));
        auto sub = block.getSubBlock ((size_t) offset, (size_t) length);
        filter.process (juce::dsp::ProcessContextReplacing<float> (sub));
    }
}

void TessalineAudioProcessor::applyEffects (juce::dsp::AudioBlock<float> block, const BlockParameters& p)
{
    if (! BlockParameters::isOn (p[row::chorusBypass]))
        chorus.process (block, p[row::chorusRate], p[row::chorusDepth], p[row::chorusMix]);
    if (! BlockParameters::isOn (p[row::delayBypass]))
        delay.process (block, p[row::delayTime], p[row::delayFeedback], BlockParameters::asInt (p[row::delayMode]), p[row::delayMix]);
    if (! BlockParameters::isOn (p[row::eqBypass]))
        eq.process (block, p[row::eqLowGain], p[row::eqMidGain], p[row::eqMidFreq], p[row::eqHighGain]);
    if (! BlockParameters::isOn (p[row::reverbBypass]))
        reverb.process (block, p[row::reverbSize], p[row::reverbDamp], p[row::reverbPredelay], p[row::reverbMix]);
}

void TessalineAudioProcessor::applyMasterVolume (juce::AudioBuffer<float>& buffer, float target)
{
    masterVolumeSmoothed.setTargetValue (target);
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (! masterVolumeSmoothed.isSmoothing())
    {
        buffer.applyGain (masterVolumeSmoothed.getCurrentValue());
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = masterVolumeSmoothed.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }
}

double TessalineAudioProcessor::getTailLengthSeconds() const
{
    // How long after the last note-off the sound takes to fall 60 dB, from the current settings:
    // the release, then each effect that is working adds its own decay, as they run in series.
    // Hosts that bounce or freeze stop rendering after this time.
    const auto p = rawParameters.read();
    constexpr double filterSettleSeconds = 0.1; // the low-pass at its lowest cutoff and the EQ
    constexpr double chorusSeconds = 0.05;      // its longest modulated delay, without feedback

    double tail = std::max (0.0f, p[row::releaseTime]) + filterSettleSeconds;
    if (! BlockParameters::isOn (p[row::chorusBypass]) && p[row::chorusMix] > ChorusStage::mixThreshold)
        tail += chorusSeconds;
    if (! BlockParameters::isOn (p[row::delayBypass]) && p[row::delayMix] > DelayProcessor::mixThreshold)
        tail += DelayProcessor::decaySeconds (p[row::delayTime], p[row::delayFeedback], currentSampleRate);
    if (! BlockParameters::isOn (p[row::reverbBypass]) && p[row::reverbMix] > ReverbProcessor::mixThreshold)
        tail += ReverbProcessor::decaySeconds (p[row::reverbSize], p[row::reverbPredelay], currentSampleRate);
    return tail;
}
bool TessalineAudioProcessor::acceptsMidi() const { return true; }
bool TessalineAudioProcessor::producesMidi() const { return false; }
bool TessalineAudioProcessor::isMidiEffect() const { return false; }
bool TessalineAudioProcessor::hasEditor() const { return true; }
// The host's programs are the factory presets, in the order the page's preset bar lists them.
int TessalineAudioProcessor::getNumPrograms() { return (int) PresetManager::getFactoryPresetData().size(); }

// A user preset, or a state the host restored, has no program of its own; hosts have no way to be
// told "none", so they see program 0, the plain starting sound.
int TessalineAudioProcessor::getCurrentProgram() { return juce::jmax (0, presetManager.getCurrentFactoryIndex()); }

void TessalineAudioProcessor::setCurrentProgram (int index)
{
    const auto& table = PresetManager::getFactoryPresetData();
    if (index >= 0 && index < (int) table.size())
        presetManager.loadPreset (table[(size_t) index].name, true);
}

const juce::String TessalineAudioProcessor::getProgramName (int index)
{
    const auto& table = PresetManager::getFactoryPresetData();
    return index >= 0 && index < (int) table.size() ? juce::String (table[(size_t) index].name) : juce::String();
}

// Factory names are fixed: renaming belongs to user presets, which the page manages.
void TessalineAudioProcessor::changeProgramName (int, const juce::String&) {}
