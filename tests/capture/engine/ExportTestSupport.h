#pragma once

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFixtures.h"
#include "CaptureTestSupport.h"
#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

// The export tests' session, takes and read-back, shared by the export's own cases (ExportTest.cpp) and those of
// its replacing an earlier kit and recovering a cut-off export (KitSwapThroughExportTest.cpp). Named, not
// file-local, so both files' cases share one fixture class wherever they are compiled.

namespace juce
{
    // Readable failure messages for lists of paths.
    inline void PrintTo (const StringArray& names, std::ostream* os)
    {
        *os << "{ " << names.joinIntoString (", ").toStdString() << " }";
    }
}

namespace exporttest
{
    using Processor = VelmoraautosamplerAudioProcessor;
    using capturetest::filesBelow;
    constexpr int takeLength = 480;

    // A signal that differs per take and per channel, so a file holding the wrong channel shows.
    inline float testSignal (int take, int channel, int sample)
    {
        const auto amplitude = 0.05f + 0.01f * (float) take;
        return amplitude * std::sin (0.05f * (float) (sample + 1) * (float) (channel + 1) + 0.3f * (float) take);
    }

    struct ReadBack
    {
        bool ok = false;
        int channels = 0;
        int bits = 0;
        double sampleRate = 0.0;
        juce::AudioBuffer<float> audio;
    };

    inline ReadBack readWav (const juce::File& file)
    {
        ReadBack result;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return result;

        result.ok = true;
        result.channels = (int) reader->numChannels;
        result.bits = (int) reader->bitsPerSample;
        result.sampleRate = reader->sampleRate;
        result.audio.setSize (result.channels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return result;
    }

    // Stores a take laid out like the current routing, as the capture engine stores one, and marks the
    // session unexported. Louder takes (larger `loudness`) sort into later cells.
    inline void addRoutedTake (Processor& processor, float loudness, double sampleRate = 48000.0, int length = takeLength)
    {
        const auto routing = processor.getCaptureRoutingSnapshot();
        Processor::CapturedSample take;
        take.audio.setSize (juce::jmax (1, routing.totalChannels), length);

        const auto takeNumber = (int) processor.capturedSamples.size();

        for (int channel = 0; channel < take.audio.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                take.audio.setSample (channel, i, testSignal (takeNumber, channel, i));

        for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        {
            take.slotNames[(size_t) slot] = routing.slotName[(size_t) slot];
            take.channelStart[(size_t) slot] = routing.channelStart[(size_t) slot];
            take.channelCount[(size_t) slot] = routing.channelCount[(size_t) slot];
            take.slotPeak[(size_t) slot] = routing.channelCount[(size_t) slot] > 0 ? loudness : 0.0f;
            take.slotRms[(size_t) slot] = routing.channelCount[(size_t) slot] > 0 ? loudness * 0.5f : 0.0f;
        }

        take.peak = loudness;
        take.rms = loudness * 0.5f;
        take.sampleRate = sampleRate;
        take.captureIndex = takeNumber;

        capturetest::storeTake (processor, std::move (take));
        processor.hasUnexportedSamples = true;
    }

    // Slots 0 and 1 mono on inputs 0 and 1 with the given names, at 48 kHz.
    inline void useTwoNamedSlots (Processor& processor, const juce::String& first, const juce::String& second)
    {
        processor.prepareToPlay (48000.0, 256);
        processor.setCaptureSlotInput (0, 0, false);
        processor.setCaptureSlotInput (1, 1, false);
        processor.captureSlots[0].name = first;
        processor.captureSlots[1].name = second;
    }

    // KICK and SNARE with one take: the export writes its KICK file whole, then cannot write SNARE (a gain that is
    // no number), so the folder keeps the kit it holds.
    inline void useSessionThatFailsAtItsSecondFile (Processor& processor)
    {
        useTwoNamedSlots (processor, "KICK", "SNARE");
        processor.captureSlots[1].outputGainDb = std::numeric_limits<float>::quiet_NaN();
        addRoutedTake (processor, 0.4f);
    }

    class ExportTest : public ::testing::Test
    {
    protected:
        ExportTest()
        {
            processor.prepareToPlay (48000.0, 256);
        }

        // Slot 0 stereo on inputs 0-1 named KICK, slot 2 mono on input 4 named Snare Top.
        void useTwoSlots()
        {
            processor.setCaptureSlotInput (0, 0, true);
            processor.setCaptureSlotInput (2, 4, false);
            processor.captureSlots[0].name = "KICK";
            processor.captureSlots[2].name = "Snare Top";
        }

        void addTake (float loudness, double sampleRate = 48000.0, int length = takeLength)
        {
            addRoutedTake (processor, loudness, sampleRate, length);
        }

        // Stored takes are never written: a test changes one by storing a changed copy in its place.
        void changeTakeAudio (int index, const std::function<void (juce::AudioBuffer<float>&)>& change)
        {
            const std::lock_guard<std::mutex> lock (processor.samplesLock);
            auto copy = std::make_shared<Processor::CapturedSample> (*processor.capturedSamples[(size_t) index]);
            change (copy->audio);
            processor.capturedSamples[(size_t) index] = std::move (copy);
        }

        bool exportTo (const juce::File& folder, const juce::String& base = "Kit", bool includeDisabled = false)
        {
            summary = { -1, -1, -1 };
            return processor.exportSamplesToFolder (folder, base, includeDisabled, message, &summary);
        }

        juce::File chosen() const { return temp / "Kit"; }

        Processor processor;
        fixtures::TempFolder temp;
        juce::String message;
        Processor::ExportSummary summary;
    };
}
