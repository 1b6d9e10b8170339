#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "AudioFixtures.h"

// One message manager for the whole test program: processors start timers and editors are components.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Every processor reads (and creates the folder of) the per-user settings file: never the real user's.
    fixtures::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
