#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "platform/TerminationSignals.h"

namespace
{
    bool isMonoOrStereo (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    }
}

NewProjectAudioProcessor::NewProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", VastrinParameters::createParameterLayout())
{
    instanceLinkId.store (createUniqueInstanceLinkId (-1));
    instanceLinkName = makeDefaultInstanceLinkName (instanceLinkId.load());
    claimInstanceLinkSlot();
    setSelectedInstanceLinkIds ({});
    loadUiSettings();
    setUpDetectionDebugLog();
    startTimer (500);

    // JUCE's standalone program quits cleanly on SIGINT only; SIGTERM and SIGHUP would end it without saving its
    // state, so they ask it to quit as its window's close button does.
    if (wrapperType == wrapperType_Standalone && juce::JUCEApplicationBase::isStandaloneApp())
        platform::installTerminationHandler ([]
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
}

NewProjectAudioProcessor::~NewProjectAudioProcessor()
{
    if (wrapperType == wrapperType_Standalone && juce::JUCEApplicationBase::isStandaloneApp())
        platform::removeTerminationHandler();

    stopTimer();
    flushDetectionDebugLog();
    closeDetectionDebugLog();
    releaseInstanceLinkSlot();
}

const juce::String NewProjectAudioProcessor::getName() const { return "Vastrin"; }

void NewProjectAudioProcessor::releaseResources() { flushDetectionDebugLog(); }

double NewProjectAudioProcessor::getTailLengthSeconds() const
{
    // Voices ring on after the input stops, one look-ahead late.
    const auto rate = sampleDecodingRate.load();
    return rate > 0.0 ? (double) (getLatencySamples() + longestSampleFrames.load()) / rate : 0.0;
}
bool NewProjectAudioProcessor::acceptsMidi() const { return false; }
bool NewProjectAudioProcessor::producesMidi() const { return false; }
bool NewProjectAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor()
{
    return new NewProjectAudioProcessorEditor (*this);
}

bool NewProjectAudioProcessor::hasEditor() const { return true; }

int NewProjectAudioProcessor::getNumPrograms() { return 1; }
int NewProjectAudioProcessor::getCurrentProgram() { return 0; }
void NewProjectAudioProcessor::setCurrentProgram (int) {}
const juce::String NewProjectAudioProcessor::getProgramName (int) { return {}; }
void NewProjectAudioProcessor::changeProgramName (int, const juce::String&) {}

bool NewProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (! isMonoOrStereo (mainIn) || mainIn != mainOut)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        if (! sidechain.isDisabled() && ! isMonoOrStereo (sidechain))
            return false;
    }

    return true;
}

void NewProjectAudioProcessor::timerCallback()
{
    flushDetectionDebugLog();
    // Snapshots replaced while a block held them are freed here, never on the audio thread.
    releaseRetiredPlaybackSnapshots();
    previewBuffer.releaseRetired();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NewProjectAudioProcessor();
}

// The LV2 wrapper (cmake/patches) lets a restored state stand over the host's ports only when the state was taken.
juce::uint64 juceLV2CountRefusedStates (juce::AudioProcessor& processor)
{
    auto* vastrin = dynamic_cast<NewProjectAudioProcessor*> (&processor);
    return vastrin != nullptr ? vastrin->getRefusedStateCount() : 0;
}

// The LV2 wrapper (cmake/patches) takes what the host's earlier lanes last sent with a state the plug-in took as its
// own project's, and skips it with a preset or a copy's state.
bool juceLV2TookStateAsOwn (juce::AudioProcessor& processor)
{
    auto* vastrin = dynamic_cast<NewProjectAudioProcessor*> (&processor);
    return vastrin != nullptr && vastrin->tookLastStateAsOwn();
}
