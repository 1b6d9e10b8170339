#include "PluginProcessor.h"
#include "engine/RealtimeMath.h"

namespace
{
    struct FilterSetting
    {
        bool highPass;
        float cutoffHz;
    };

    // Kind and cut-off of each pair when the engine is prepared (same order as DetectionFilters::Pair).
    constexpr FilterSetting preparedFilterSettings[] {
        { true, 58.0f },     // input high-pass
        { false, 20000.0f }, // input low-pass
        { true, 28.0f },     // detector path
        { true, 58.0f },     // side-chain high-pass
        { false, 20000.0f }, // side-chain low-pass
        { false, 180.0f },   // low band
        { true, 140.0f },    // mid band
        { false, 2200.0f },  // mid band
        { true, 1800.0f },   // high band
    };
}

//==============================================================================
int NewProjectAudioProcessor::computeLatencySamples (double sampleRate, bool liveMode, int blockSize) noexcept
{
    if (! (sampleRate > 0.0))
        return 1;

    if (liveMode)
    {
        const auto block = juce::jlimit (1, InputStage::maxLookaheadSamples, blockSize);
        const auto margin = std::max (1, realtime::roundHalfEven (sampleRate * 0.0035));
        return std::min (InputStage::maxLookaheadSamples, block + margin);
    }

    // 0.0232 is a single-precision constant; the product is formed in double precision.
    const auto studio = realtime::roundHalfEven (sampleRate * (double) 0.0232f);
    return juce::jlimit (1, InputStage::maxLookaheadSamples, studio);
}

float NewProjectAudioProcessor::clampFilterCutoff (float cutoffHz, double sampleRate) noexcept
{
    const auto rate = std::max (1.0f, (float) sampleRate);
    const auto ceiling = std::max (1.0f, (float) (0.45 * (double) rate));
    const auto floor = std::min (20.0f, ceiling);
    return juce::jlimit (floor, ceiling, cutoffHz);
}

std::uint32_t NewProjectAudioProcessor::roundRobinSeedFromTimeOfDay (std::int64_t millisecondsOfDay) noexcept
{
    // Only the low 32 bits of seconds x 1000 + microseconds / 1000 take part.
    return (std::uint32_t) (std::uint64_t) millisecondsOfDay ^ 0x9e3779b9u;
}

void NewProjectAudioProcessor::setInputFilterCutoff (int pair, bool highPass, float cutoffHz) noexcept
{
    using Factory = juce::dsp::IIR::ArrayCoefficients<float>;

    // The array factories compute exactly what the framework's coefficient factories compute, and allocate
    // nothing, so a cut-off moves on the audio thread.
    const auto filterRate = (double) std::max (1.0f, (float) currentSampleRate);
    const auto cutoff = clampFilterCutoff (cutoffHz, currentSampleRate);
    inputFilters.setCoefficients (pair, highPass ? Factory::makeHighPass (filterRate, cutoff)
                                                 : Factory::makeLowPass (filterRate, cutoff));
}

void NewProjectAudioProcessor::buildInputFilters()
{
    for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
    {
        const auto& setting = preparedFilterSettings[(size_t) pair];
        setInputFilterCutoff (pair, setting.highPass, setting.cutoffHz);
    }
    inputFilters.reset();
}

//==============================================================================
void NewProjectAudioProcessor::prepareStages() noexcept
{
    // Each stage keeps the constants of its last usable rate for a rate that is not positive.
    const auto rate = currentSampleRate;
    inputStage.prepare (rate);
    onsetDetector.prepare (rate);
    onsetTracker.prepare (rate);

    if (! (rate > 0.0))
        return;

    timeConstantSampleRate = rate;
    schedulingSpans.linkCloseWindow = realtime::sampleCount (0.0035f, rate);
    schedulingSpans.linkPublishInterval = realtime::sampleCount (0.0012f, rate);
}

//==============================================================================
void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    // Published before the reload below collects the cells to decode: a load finishing meanwhile sees it.
    sampleDecodingRate.store (sampleRate);
    maxBlockSize = juce::jlimit (1, InputStage::maxLookaheadSamples, samplesPerBlock);
    liveModeActive = rawParameters.liveMode->load() > 0.5f;

    latencySamples = computeLatencySamples (currentSampleRate, liveModeActive, maxBlockSize);
    pendingLatencyReport.store (-1);
    setLatencySamples (latencySamples);

    prepareStages();

    const auto* mainInput = getBus (true, 0);
    inputStage.prepareDelay (mainInput != nullptr ? mainInput->getNumberOfChannels() : 0);

    inputStage.gain = realtime::decibelsToGain (rawParameters.inputGain->load());

    buildInputFilters();

    // The same rest as a detection reset; the round robin always starts over here.
    inputStage.reset();
    inputStage.detectorClock = 0;
    onsetDetector.reset (false);
    resetOnsetTracker();
    resetPendingTriggers();
    resetVoices();
    resetRoundRobinState();
    restartThresholdTimeout();
    dropPendingCellPreview();
    dropBrowserPreviewAtOtherRate();

    seedRoundRobinRandom (roundRobinSeedFromTimeOfDay (juce::Time::currentTimeMillis()));
    appliedInputHpfHz = 58.0f;
    appliedInputLpfHz = 20000.0f;
    resetInstanceLinkRuntime();
    hostWasPlaying.store (false);
    hostSamplePositionValid = false;
    lastHostSamplePosition = -1;
    hostTimelineSample = -1;

    reloadLoadedSampleFiles();

    resetScopeRing();
    clearScopeHitDisplay();
}

void NewProjectAudioProcessor::reportPendingLatency()
{
    const auto latency = pendingLatencyReport.exchange (-1);
    if (latency > 0)
        setLatencySamples (latency);
}

void NewProjectAudioProcessor::reportPendingTailChange()
{
    // JUCE has no change flag of its own for the tail: it goes out as a change of the processing delay.
    if (pendingTailReport.exchange (false))
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
}
