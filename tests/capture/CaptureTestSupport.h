#pragma once

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "engine/KitSwap.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

// Helpers that drive the capture processor like JUCE's holder does: a device with some input channels and two
// outputs, blocks processed under the real-time guard (the brief take and preview locks allowed).
namespace capturetest
{
    using Processor = VelmoraautosamplerAudioProcessor;

    inline void prepare (Processor& processor, double sampleRate, int inputs = 16, int blockSize = 512)
    {
        ASSERT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::discreteChannels (inputs),
                                                     juce::AudioChannelSet::stereo()));
        ProcessorRunner::prepare (processor, sampleRate, blockSize);
    }

    // Processes `input` in blocks of `blockSize`; returns the processed buffer (its first two channels are the
    // device outputs).
    inline juce::AudioBuffer<float> run (Processor& processor, const juce::AudioBuffer<float>& input, int blockSize = 512,
                                         const ProcessorRunner::BeforeBlock& beforeBlock = {})
    {
        RealtimeGuard::AllowLocks allow { &processor.samplesLock, &processor.previewLock };
        return ProcessorRunner::processInBlocks (processor, input, { blockSize }, beforeBlock);
    }

    inline juce::AudioBuffer<float> silence (int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();
        return buffer;
    }

    // Learns the active slots' floors on digital silence: every active slot ends learned at -80 dB.
    inline void learnOnSilence (Processor& processor, int inputs = 16)
    {
        processor.pendingNoiseFloorLearnRequest.store (0);
        run (processor, silence (inputs, processor.learnDurationSamples.load() + 1024));
    }

    // What the editor's LISTEN does when it arms.
    inline void arm (Processor& processor)
    {
        processor.captureArmed.store (true);
        processor.hitActive.store (false);
        processor.detectorRearmed.store (false);
    }

    // Stores `take` as the audio thread stores one (shared and never written again) and places it in the matrix.
    inline void storeTake (Processor& processor, Processor::CapturedSample take)
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        processor.capturedSamples.push_back (std::make_shared<const Processor::CapturedSample> (std::move (take)));
        processor.rebuildMatrixLocked();
    }

    // A silent take stored without capturing it, as the audio thread would store it.
    inline void addTake (Processor& processor, float peak, float rms, int captureIndex,
                         std::array<int, 5> channelCount = { 1, 0, 0, 0, 0 }, int length = 100,
                         const std::function<void (juce::AudioBuffer<float>&)>& fill = {})
    {
        Processor::CapturedSample take;
        int offset = 0;

        for (size_t slot = 0; slot < 5; ++slot)
        {
            take.channelCount[slot] = channelCount[slot];
            take.channelStart[slot] = channelCount[slot] > 0 ? offset : -1;
            take.slotPeak[slot] = channelCount[slot] > 0 ? peak : 0.0f;
            take.slotRms[slot] = channelCount[slot] > 0 ? rms : 0.0f;
            offset += channelCount[slot];
        }

        take.audio.setSize (juce::jmax (1, offset), length);
        take.audio.clear();

        if (fill)
            fill (take.audio);

        take.peak = peak;
        take.rms = rms;
        take.sampleRate = 44100.0;
        take.captureIndex = captureIndex;
        storeTake (processor, std::move (take));
    }

    // The take index of a cell, -1 when empty.
    inline int cellTake (const Processor& processor, int column, int row)
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        return processor.cellSampleIndex[row][column];
    }

    inline int takeCount (const Processor& processor)
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        return (int) processor.capturedSamples.size();
    }

    // Every entry below `folder`, hidden ones too, as paths relative to it, sorted.
    inline juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    // Every entry below `folder` as it stands, links and special files included, without following or opening any
    // of them: a folder, a link and its text, a special file, or a regular file and a digest of its bytes.
    using Snapshot = std::map<std::string, std::string>;

    inline Snapshot snapshotBelow (const juce::File& folder)
    {
        namespace fs = std::filesystem;
        Snapshot snapshot;
        const fs::path root (folder.getFullPathName().toStdString());
        std::error_code error;

        for (fs::recursive_directory_iterator it (root, error), end; ! error && it != end; it.increment (error))
        {
            const auto& path = it->path();
            const auto status = it->symlink_status();
            auto& what = snapshot[path.lexically_relative (root).string()];

            if (fs::is_symlink (status))
                what = "link to " + fs::read_symlink (path).string();
            else if (fs::is_directory (status))
                what = "folder";
            else if (fs::is_regular_file (status))
            {
                std::ifstream stream (path, std::ios::binary);
                std::ostringstream bytes;
                bytes << stream.rdbuf();
                what = "file of " + std::to_string (bytes.str().size()) + " bytes, digest "
                     + std::to_string (std::hash<std::string>() (bytes.str()));
            }
            else
                what = "special file";
        }

        return snapshot;
    }

    // Installs an observer of the export's kit swap steps for one scope.
    class ScopedSwapObserver
    {
    public:
        explicit ScopedSwapObserver (std::function<void (const juce::String&)> observer)
        {
            KitSwap::stepObserver() = std::move (observer);
        }

        ~ScopedSwapObserver() { KitSwap::stepObserver() = nullptr; }
    };

    // Counts, for one scope, how often the recovery reads each file's bytes (by file name).
    class ScopedContentReads
    {
    public:
        ScopedContentReads()
        {
            KitSwap::contentReadObserver() = [this] (const juce::String& name) { ++reads[name]; };
        }

        ~ScopedContentReads() { KitSwap::contentReadObserver() = nullptr; }

        int total() const
        {
            int sum = 0;

            for (const auto& [name, count] : reads)
                sum += count;

            return sum;
        }

        // The names read more than once, with their counts.
        juce::StringArray readMoreThanOnce() const
        {
            juce::StringArray names;

            for (const auto& [name, count] : reads)
                if (count > 1)
                    names.add (name + " x" + juce::String (count));

            return names;
        }

        std::map<juce::String, int> reads;
    };

    // Thrown from a swap observer: the export stops there with no further file operation, as a kill would stop it.
    struct Killed {};

    // Picks the `count`th journal write among the swap's steps: the second says that the new kit is whole, a third
    // that a failed replacement is being undone.
    inline std::function<bool (const juce::String&)> journalWrite (int count)
    {
        return [count, writes = 0] (const juce::String& step) mutable
        {
            return step == "write .pendrel-export/journal" && ++writes == count;
        };
    }
}
