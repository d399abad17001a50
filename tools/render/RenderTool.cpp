/*
 * Carries one render from the arguments to a finished WAV file and answers the exit code. Every
 * check that bad input can fail (arguments, MIDI file, output folder, settings, render length)
 * runs before any output is opened, and answers 2. Failures while writing answer 1. The processor
 * is then prepared and the schedule rendered into a WAV writer on a temporary file, with levels
 * measured on the way. The target is replaced only by a flushed file whose blocks were all stored.
 */
#include "tools/render/RenderTool.h"

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace render
{
int runRender (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool allowProgress)
{
    Options options;
    if (auto error = parseArguments (args, options); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }

    if (options.showHelp)
    {
        out << usage();
        return 0;
    }

    // Created before the parameter listing because the list is read from the processor's own
    // parameters.
    auto processor = std::make_unique<TessalineAudioProcessor>();

    if (options.listParams)
    {
        // Parameters that are not ranged are skipped by the cast.
        for (auto* p : processor->getParameters())
            if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
                out << describeParameter (*rp) << "\n";
        return 0;
    }

    StandardMidiFile::Contents midiFile;
    if (auto error = readMidiFile (options.midiFile, midiFile); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }
    // Warnings are printed but do not stop the render.
    for (const auto& warning : midiFile.warnings)
        err << "tessaline-render: warning: " << options.midiFile.getFileName() << ": " << warning << "\n";

    // Checked before settings and rendering, so a bad output path fails before any audio work.
    if (options.outFile.isDirectory() || ! options.outFile.getParentDirectory().isDirectory())
    {
        err << "tessaline-render: cannot write " << options.outFile.getFullPathName()
            << (options.outFile.isDirectory() ? ": it is a folder\n" : ": its folder does not exist\n");
        return 2;
    }

    if (auto error = applySettings (*processor, options); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }

    if (options.seed)
        processor->seedRandom (*options.seed);

    const auto schedule = scheduleMidi (midiFile, options.sampleRate);
    // Read after applySettings, so the processor's own tail reflects the settings just applied.
    const double tail = options.tailSeconds.value_or (processor->getTailLengthSeconds());
    // Refused before anything is written, so no partial or temporary file is left.
    if (auto error = checkRenderLength (options.midiFile, schedule.lengthSeconds, tail, options.maxSeconds); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }
    // A file with no note-on still renders at full length; it is only warned about.
    if (std::none_of (schedule.events.begin(), schedule.events.end(),
                      [] (const ScheduledEvent& e) { return e.message.isNoteOn(); }))
        err << "tessaline-render: warning: " << options.midiFile.getFileName() << " holds no notes; the render is silent\n";
    const auto totalSamples = totalSamplesFor (schedule, options.sampleRate, tail);

    // Non-realtime mode and the rate and block size are set before prepareToPlay, which gets the
    // same values.
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor->prepareToPlay (options.sampleRate, options.blockSize);
    // Read after preparation and used for both the writer and the final report.
    const int numChannels = processor->getTotalNumOutputChannels();

    // Written next to the target and moved into place only when complete, so a failed
    // render never leaves a broken file or destroys an existing one.
    juce::TemporaryFile temp (options.outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        // Held by a unique_ptr so it is deleted on either early return below.
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
        {
            err << "tessaline-render: cannot write " << options.outFile.getFullPathName() << ": "
                << stream->getStatus().getErrorMessage() << "\n";
            return 1;
        }
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), options.sampleRate, (unsigned) numChannels,
                                           bitsPerSample (options.format), {}, 0));
        if (writer == nullptr)
        {
            err << "tessaline-render: cannot create a WAV writer for these settings\n";
            return 1;
        }
        // Released only after the writer exists, so the stream is never owned twice.
        stream.release();   // the writer owns it now
    }

    Levels levels;
    // Drawn only when progress is allowed and stderr is a terminal.
    ProgressBar bar (allowProgress && ProgressBar::stderrIsTerminal());
    const auto error = renderBlocks (
        *processor, schedule, totalSamples, options.blockSize,
        [&] (const juce::AudioBuffer<float>& block, int n)
        {
            levels.add (block, n);
            // The writer's result goes back to renderBlocks, which stops on a failed block.
            return writer->writeFromAudioSampleBuffer (block, 0, n);
        },
        [&] (double f) { bar.update (f); });
    // The bar is finished and resources released even when the render failed.
    bar.finish();
    processor->releaseResources();

    // The flush result is taken before the writer is destroyed, because destruction reports
    // nothing.
    const bool flushed = writer->flush();
    writer.reset();

    // The short-circuit replaces the target only after a clean render and flush. Otherwise the
    // temporary file is left for TemporaryFile to remove.
    if (error.isNotEmpty() || ! flushed || ! temp.overwriteTargetFileWithTemporary())
    {
        err << "tessaline-render: " << (error.isNotEmpty() ? error : juce::String ("cannot write ") + options.outFile.getFullPathName())
            << "\n";
        return 1;
    }

    // Length is samples over rate: 96000 samples at 48000 Hz prints "2.00 s".
    out << "Wrote " << options.outFile.getFullPathName() << ": " << numChannels << " ch, "
        << juce::String (options.sampleRate, 0) << " Hz, " << formatName (options.format) << ", "
        << juce::String ((double) totalSamples / options.sampleRate, 2) << " s (" << totalSamples << " samples)\n"
        << "Peak " << Levels::dBFS (levels.peak) << ", RMS " << Levels::dBFS (levels.rms()) << "\n";
    // Only integer formats clip; a 32-bit float file keeps values above 1.
    if (levels.peak > 1.0f && options.format != SampleFormat::float32)
        out << "Warning: the peak is above 0 dBFS, so the " << formatName (options.format) << " file clips; "
            << "lower masterVolume or use --bits 32f\n";
    return 0;
}
} // namespace render
