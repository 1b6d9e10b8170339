#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "AudioFixtures.h"
#include "platform/FileSizeSignal.h"

#include <cstdlib>

// One message manager for the whole test program: processors start timers and editors are components.
int main (int argc, char** argv)
{
    // As the programs start: a write past a file-size limit fails rather than ending the process.
    platform::refuseWritesPastTheSizeLimit();
    ::testing::InitGoogleTest (&argc, argv);
    // JUCE opens ":0.0" where DISPLAY is unset or empty, which on a desktop is the user's own session: a run without
    // a display gets one that cannot exist (ctest gives every entry that one; a real-window run its own server).
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", VELMORA_NO_DISPLAY, 1);

    // Every processor reads (and creates the folder of) the per-user settings file: never the real user's.
    fixtures::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
