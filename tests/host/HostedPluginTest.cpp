/*
 * Loads the plug-in in each format of host::formats and checks what a host sees of it: name, MIDI
 * flags, parameter count, each parameter's name, label, automation flag, default, steps and
 * default text, the bus names and layouts, the latency at several rates, block sizes and Live Mode
 * settings, and that silence processes to silence. Tests under HostedVst3 and HostedLv2 load a
 * single format and check which bus layouts it accepts, the VST3 texts shown for and parsed into
 * values, and how RealtimeGuard violations split between processor and framework. Expected values
 * are kept in tables keyed by parameter id and looked up through HostedPlugin::parameter.
 */
#include <gtest/gtest.h>

#include "HostSupport.h"

#include <cmath>
#include <memory>

// What a host sees of the plug-in before it plays anything: name, buses and layouts, parameters, latency.
namespace
{
    struct HostedParameter
    {
        // Parameter id passed to host::findParameter.
        const char* id;
        const char* name;
        // nullptr skips the text check.
        const char* defaultText; // VST3 hosts show the plug-in's own texts
        // Only values above zero are checked against getNumSteps.
        int numSteps;            // 0: continuous
    };

    // One row for each of the 21 plug-in parameters; the wrappers' own bypass switches are not
    // listed.
    const HostedParameter expectedParameters[] {
        { "detail", "Threshold", "50", 0 },
        { "sensitivity", "Sensitivity", "50", 0 },
        { "retrigger", "ReTrigger", "15 ms", 0 },
        { "leveling", "Leveling", "0 %", 0 },
        { "mix", "Mix", "100 %", 0 },
        { "output", "Output", "0.0 dB", 0 },
        { "phaseInvert", "Phase Invert", nullptr, 2 },
        { "bypass", "Bypass", nullptr, 2 },
        { "liveMode", "Live Mode", nullptr, 2 },
        { "velocityCurve", "Velocity Curve", "0", 0 },
        { "velocityRangeStart", "Velocity Range Start", nullptr, 0 },
        { "velocityRangeEnd", "Velocity Range End", nullptr, 0 },
        { "rrMode", "RR Mode", "Cycle", 3 },
        { "rrReset", "RR Reset", "Host Transport", 3 },
        { "inputHPF", "Input HPF", "58Hz", 0 },
        { "inputLPF", "Input LPF", "20.0kHz", 0 },
        { "sidechainGate", "Sidechain Gate", "0 %", 0 },
        { "instanceLinkEnable", "Instance Link Enable", nullptr, 2 },
        { "instanceLinkWindowMs", "Instance Link Window", "14.0 ms", 0 },
        { "instanceLinkMode", "Instance Link Mode", "Off", 2 },
        { "inputGain", "Input Gain", "0.0 dB", 0 },
    };

    // Plain defaults of the 21 parameters, as LV2 hosts carry them.
    const std::pair<const char*, float> plainDefaults[] {
        { "detail", 0.5f }, { "sensitivity", 0.4f }, { "retrigger", 15.0f }, { "leveling", 0.0f }, { "mix", 1.0f },
        { "output", 0.0f }, { "phaseInvert", 0.0f }, { "bypass", 0.0f }, { "liveMode", 0.0f },
        { "velocityCurve", 0.0f }, { "velocityRangeStart", 0.0f }, { "velocityRangeEnd", 1.0f }, { "rrMode", 0.0f },
        { "rrReset", 1.0f }, { "inputHPF", 58.0f }, { "inputLPF", 20000.0f }, { "sidechainGate", 0.0f },
        { "instanceLinkEnable", 0.0f }, { "instanceLinkWindowMs", 14.0f }, { "instanceLinkMode", 1.0f },
        { "inputGain", 0.0f },
    };

    // Each test gets a new instance from SetUp; a failed load there ends the test before its body
    // runs.
    class HostedPlugin : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            plugin = host::loadPlugin (GetParam(), error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

        // When the id is missing, the failure is recorded and a static placeholder parameter is
        // returned so the caller still gets a reference; the later checks then run on that
        // placeholder, which is shared by every test in the process.
        juce::AudioProcessorParameter& parameter (const char* id)
        {
            auto* found = host::findParameter (*plugin, id);
            EXPECT_NE (found, nullptr) << id;
            static juce::AudioParameterBool missing { juce::ParameterID { "missing", 1 }, "missing", false };
            return found != nullptr ? *found : missing;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_P (HostedPlugin, ShowsItsNameAndTwentyOneParametersAtTheirDefaults)
{
    EXPECT_EQ (plugin->getName(), "Vastrin");
    EXPECT_FALSE (plugin->producesMidi());
    // JUCE's LV2 wrapper declares MIDI on its one event input whatever the plug-in wants.
    if (isVst3())
        EXPECT_FALSE (plugin->acceptsMidi());

    // Both wrappers add their own bypass switch to the 21 parameters. The LV2 declares each parameter twice: as its
    // control port and as the patch property earlier releases declared (which their projects' lanes name); JUCE's
    // LV2 host lists both.
    EXPECT_EQ (plugin->getParameters().size(), isVst3() ? 22 : 43);

    // Each expected parameter is checked in turn; a missing one fails here and the loop goes on to
    // the next.
    for (const auto& expected : expectedParameters)
    {
        auto& hosted = parameter (expected.id);
        EXPECT_EQ (hosted.getName (100), expected.name) << expected.id;
        EXPECT_EQ (hosted.getLabel(), "") << expected.id;
        EXPECT_TRUE (hosted.isAutomatable()) << expected.id;
        // Compares on the normalised 0 to 1 scale, so 1.0e-4 is a fraction of the full range.
        EXPECT_NEAR (hosted.getValue(), hosted.getDefaultValue(), 1.0e-4f) << expected.id;
        if (expected.numSteps > 0)
            EXPECT_EQ (hosted.getNumSteps(), expected.numSteps) << expected.id;
        // LV2 carries plain values only; VST3 hosts show the plug-in's own texts.
        if (expected.defaultText != nullptr && isVst3())
            EXPECT_EQ (hosted.getCurrentValueAsText(), expected.defaultText) << expected.id;
    }

    // Converts each normalised default back to a plain value through the format's own mapping and
    // compares within 1.0e-3, e.g. inputHPF's default must come back as 58.
    for (const auto& [id, plain] : plainDefaults)
        EXPECT_NEAR (host::toPlain (*plugin, id, parameter (id).getDefaultValue()), plain, 1.0e-3f) << id;
}

TEST_P (HostedPlugin, HasTheInputSidechainAndOutputBuses)
{
    // Main input and side-chain are the two input buses; the output is a single bus.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    if (isVst3())
    {
        // The side-chain waits for the host to switch it on.
        EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
        // The disabled side-chain adds no channels, so only the stereo main input counts.
        EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    }
    else
    {
        // The LV2 description makes every audio input one the host must connect (JUCE's LV2 wrapper reads
        // them all), so an LV2 host sees a stereo side-chain that is always there.
        EXPECT_TRUE (plugin->getBus (true, 1)->isEnabled());
        EXPECT_EQ (plugin->getBus (true, 1)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        // Two main input channels plus two side-chain channels.
        EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    }
}

TEST (HostedVst3, AcceptsMatchingMonoOrStereoMainBusesWithAnySmallSidechain)
{
    juce::String error;
    auto plugin = host::loadPlugin ("VST3", error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    const auto sixChannels = juce::AudioChannelSet::create5point1();

    struct Case
    {
        juce::AudioChannelSet input, sidechain, output;
        bool accepted;
    };
    // The table's rule: main input and output must match and be mono or stereo, the side-chain may
    // be off, mono or stereo, and any six-channel bus is rejected.
    const Case cases[] {
        { stereo, off, stereo, true },  { mono, off, mono, true },        { stereo, stereo, stereo, true },
        { stereo, mono, stereo, true }, { mono, stereo, mono, true },     { mono, mono, mono, true },
        { mono, off, stereo, false },   { stereo, off, mono, false },     { stereo, sixChannels, stereo, false },
        { sixChannels, off, sixChannels, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " + " << c.sidechain.getDescription() << " -> " << c.output.getDescription();
    }

    // A chosen layout is the one the plug-in then processes.
    juce::AudioProcessor::BusesLayout monoWithSidechain;
    monoWithSidechain.inputBuses.add (mono);
    monoWithSidechain.inputBuses.add (mono);
    monoWithSidechain.outputBuses.add (mono);
    // Setting a layout with a mono side-chain also enables that bus, so the count below includes
    // it: one main channel plus one side-chain channel.
    ASSERT_TRUE (plugin->setBusesLayout (monoWithSidechain));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
}

TEST (HostedLv2, OffersOnlyTheLayoutItsDescriptionDeclares)
{
    juce::String error;
    auto plugin = host::loadPlugin ("LV2", error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();

    juce::AudioProcessor::BusesLayout declared;
    declared.inputBuses.add (stereo);
    declared.inputBuses.add (stereo);
    declared.outputBuses.add (stereo);
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (declared));

    auto withoutSidechain = declared;
    // Disabling the side-chain is rejected, since the description makes its ports required.
    withoutSidechain.inputBuses.getReference (1) = off;
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (withoutSidechain)) << "the side-chain ports must be connected";

    auto monoMain = declared;
    monoMain.inputBuses.getReference (0) = mono;
    monoMain.outputBuses.getReference (0) = mono;
    // Mono main buses are rejected even with the declared stereo side-chain.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoMain));
}

TEST (HostedVst3, ShowsAndReadsThePluginsOwnParameterTexts)
{
    juce::String error;
    auto plugin = host::loadPlugin ("VST3", error);
    ASSERT_NE (plugin, nullptr) << error;

    struct Shown
    {
        const char* id;
        float plainValue;
        const char* text;
    };
    // Each row goes from plain value to normalised through host::toNormalised, then to text; shown
    // texts need not be the plain value, e.g. sensitivity at plain 0.8 reads "100".
    const Shown shown[] {
        { "detail", 0.25f, "25" },           { "sensitivity", 0.8f, "100" },      { "sensitivity", 0.2f, "25" },
        { "retrigger", 100.0f, "100 ms" },   { "leveling", 0.25f, "25 %" },       { "mix", 0.5f, "50 %" },
        { "output", -6.0f, "-6.0 dB" },      { "velocityCurve", 0.5f, "50" },     { "velocityCurve", -0.37f, "-37" },
        { "inputHPF", 100.0f, "100Hz" },     { "inputLPF", 1000.0f, "1.0kHz" },   { "inputLPF", 12000.0f, "12.0kHz" },
        { "sidechainGate", 0.3f, "30 %" },   { "instanceLinkWindowMs", 25.0f, "25.0 ms" },
        { "inputGain", 6.0f, "6.0 dB" },     { "rrMode", 1.0f, "Random" },        { "rrMode", 2.0f, "Random No-Repeat" },
        { "rrReset", 0.0f, "Off" },          { "rrReset", 2.0f, "Threshold Timeout" },
        { "instanceLinkMode", 0.0f, "Hard" },
    };
    for (const auto& s : shown)
    {
        auto* parameter = host::findParameter (*plugin, s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        EXPECT_EQ (parameter->getText (host::toNormalised (*plugin, s.id, s.plainValue), 100), s.text)
            << s.id << " at " << s.plainValue;
    }

    struct Typed
    {
        const char* id;
        const char* text;
        float plainValue;
    };
    // Each row parses a typed text and maps the result back to plain. Texts beyond a range land on
    // its end: retrigger "300" gives 250, inputLPF "500" gives 1000, inputHPF "10" gives 24,
    // instanceLinkWindowMs "50" gives 40 and detail "150" gives 1.0. Detail also accepts dB and
    // percent texts.
    const Typed typed[] {
        { "detail", "-19 dB", 0.5f },       { "detail", "-10db", 0.1f },        { "detail", "50 %", 0.5f },
        { "detail", "150", 1.0f },          { "sensitivity", "100%", 0.8f },    { "retrigger", "30 ms", 30.0f },
        { "retrigger", "300", 250.0f },     { "output", "-6 dB", -6.0f },       { "inputLPF", "12 kHz", 12000.0f },
        { "inputLPF", "500", 1000.0f },     { "inputHPF", "10", 24.0f },        { "mix", "25", 0.25f },
        { "instanceLinkWindowMs", "50", 40.0f }, { "inputGain", "6", 6.0f },    { "velocityCurve", "-50", -0.5f },
    };
    for (const auto& t : typed)
    {
        auto* parameter = host::findParameter (*plugin, t.id);
        ASSERT_NE (parameter, nullptr) << t.id;
        // At least 1.0e-3, growing with the value for large ones: 12000 Hz allows 1.2 Hz, while
        // 0.1 allows 1.0e-3.
        const auto tolerance = juce::jmax (1.0e-3f, std::abs (t.plainValue) * 1.0e-4f);
        EXPECT_NEAR (host::toPlain (*plugin, t.id, parameter->getValueForText (t.text)), t.plainValue, tolerance)
            << t.id << " from \"" << t.text << "\"";
    }
}

TEST_P (HostedPlugin, ReportsTheStudioAndLiveLatencies)
{
    struct Case
    {
        double rate;
        int blockSize;
        bool liveMode;
        int latency;
    };
    // Expected latencies per rate, block size and mode, down to single-sample blocks at 22050 Hz.
    const Case cases[] {
        { 48000.0, 512, false, 1114 }, { 48000.0, 512, true, 680 },   { 44100.0, 512, false, 1023 },
        { 96000.0, 256, false, 2227 }, { 44100.0, 4096, true, 4250 }, { 192000.0, 64, false, 4454 },
        { 22050.0, 1, true, 78 },
    };

    for (const auto& c : cases)
    {
        // Set before re-preparing, so each prepareToPlay sees the mode of its case.
        host::setPlainValue (*plugin, "liveMode", c.liveMode ? 1.0f : 0.0f);
        // Releasing before each new rate and block size prepares every case from scratch, as a
        // host does when its settings change.
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (c.rate, c.blockSize);
        plugin->prepareToPlay (c.rate, c.blockSize);
        EXPECT_EQ (host::learnLatency (*plugin, c.blockSize, c.latency), c.latency)
            << c.rate << " Hz, " << c.blockSize << "-sample blocks, " << (c.liveMode ? "Live Mode" : "studio");
    }
}

// Live Mode changes here without a new prepareToPlay, so the instance must report each new latency
// while it keeps playing.
TEST_P (HostedPlugin, ReportsTheNewLatencyWhenLiveModeChangesDuringPlayback)
{
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (host::learnLatency (*plugin, 512, 1114), 1114);

    host::setPlainValue (*plugin, "liveMode", 1.0f);
    EXPECT_EQ (host::learnLatency (*plugin, 512, 680), 680);

    host::setPlainValue (*plugin, "liveMode", 0.0f);
    EXPECT_EQ (host::learnLatency (*plugin, 512, 1114), 1114);
}

TEST_P (HostedPlugin, ProcessesSilenceIntoSilence)
{
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    // One buffer serves both inputs and outputs, so it needs the larger count; under LV2 that is
    // four input channels against two outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(),
                                                 plugin->getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // The guarded call must report success for the block.
    EXPECT_TRUE (host::processGuarded (*plugin, buffer, midi));
    plugin->releaseResources();

    // Only output channels are checked; extra input channels in the buffer are not outputs.
    for (int channel = 0; channel < plugin->getTotalNumOutputChannels(); ++channel)
        EXPECT_EQ (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::ValuesIn (host::formats));

TEST (HostedVst3, TheRealtimeGuardTellsTheProcessorsOwnCallsFromTheFrameworks)
{
    juce::String error;
    auto plugin = host::loadPlugin ("VST3", error);
    ASSERT_NE (plugin, nullptr) << error;

    // Saving the state allocates in the wrapper and in the processor: recorded under a guard, the calls
    // made below the processor's own functions are attributed to it, the others to the framework.
    std::vector<RealtimeGuard::Violation> violations;
    {
        // Violations are recorded while the scope lives, so they are taken before it closes.
        RealtimeGuard::Scope guard ("hosted getStateInformation");
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        violations = guard.takeViolations();
    }
    // Checked only after recording; without guard support the test is skipped whatever was
    // collected.
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << RealtimeGuard::unavailableReason();

    int processorCalls = 0;
    for (const auto& violation : violations)
        processorCalls += host::isProcessorViolation (violation) ? 1 : 0;
    // At least one call is attributed to the processor and at least one to the framework, so
    // neither side takes every violation.
    EXPECT_GT (processorCalls, 0);
    EXPECT_LT (processorCalls, (int) violations.size());
}
