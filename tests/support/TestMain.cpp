#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "AudioFixtures.h"
#include "platform/FileSizeSignal.h"

// One message manager for the whole test program: processors start timers and editors are components.
int main (int argc, char** argv)
{
    // As the programs start: a write past a file-size limit fails rather than ending the process.
    platform::refuseWritesPastTheSizeLimit();
    ::testing::InitGoogleTest (&argc, argv);
    // Every processor reads (and creates the folder of) the per-user settings file: never the real user's.
    fixtures::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
