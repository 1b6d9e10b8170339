#pragma once

#include "AudioFixtures.h"

#include <gtest/gtest.h>

// Generated sample folders for the sample browser's tests.
namespace browsertest
{
    // A short decaying noise burst as a 48 kHz WAV, its folder made when missing; the noise follows the name.
    inline juce::File writeSample (const juce::File& file, int frames = 2400)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, frames, 48000.0, 0.6f, 0.01f,
                                                                                 (std::int64_t) file.getFileName().hashCode64()),
                                         48000.0));
        return file;
    }

    inline juce::File makeFolder (const juce::File& folder)
    {
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }

    inline juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFileName());
        return names;
    }
}
