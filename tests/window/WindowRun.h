#pragma once

#include "FakeAudioDevice.h"
#include "RealWindow.h"
#include "RealtimeAttribution.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// What both programs' end-to-end runs share: skipped without a display; X errors taken as a standalone
// application takes them; the fake device's blocks judged by the calls of the program's processor class; the
// device's real-time input and the X event pump stopped before the program goes; a screenshot of every step.
class WindowRun : public ::testing::Test
{
protected:
    WindowRun (std::string processorClass, const juce::String& runName)
        : processorClassName (std::move (processorClass)), steps (runName)
    {
    }

    // A run's own SetUp calls this first and returns when IsSkipped().
    void SetUp() override
    {
        if (! realwindow::hasDisplay())
            GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

        realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
        RealtimeAttribution::prepare (processorClassName);
    }

    // Called first in a run's TearDown, while the program is still there.
    void stopInputAndPump()
    {
        if (devices != nullptr)
            if (auto* device = devices->openDevice())
                device->stopRealtimeInput();

        pump = nullptr;
    }

    // Forbidden calls on the device's thread count when they pass through the processor; `allowedLocks` it may take.
    fakeaudio::RealtimeInputCheck audioThreadCheck (std::vector<const void*> allowedLocks = {}) const
    {
        fakeaudio::RealtimeInputCheck check;
        check.allowedLocks = std::move (allowedLocks);
        check.isOwnCall = [className = processorClassName] (const RealtimeGuard::Violation& v)
        {
            return RealtimeAttribution::passesThroughClass (v, className);
        };
        return check;
    }

    const std::string processorClassName;
    fakeaudio::FakeAudioDeviceType* devices = nullptr;
    std::unique_ptr<realwindow::XEventPump> pump;
    realwindow::StepRecorder steps;
};
