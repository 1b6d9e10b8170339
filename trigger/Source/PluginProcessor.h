#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Parameters.h"

// The whole trigger engine of one plug-in instance. One class spread over files by concern: the member
// groups below follow the order of those files, and each group names its file.
class NewProjectAudioProcessor : public juce::AudioProcessor,
                                 public juce::Timer
{
public:
    //==============================================================================
    // Lifecycle (PluginProcessor.cpp)
    NewProjectAudioProcessor();
    ~NewProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // Host parameters (Parameters.cpp)
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================
    // UI settings file and favourite folders, shared by all instances of the process (UiSettings.cpp)
    int uiScalePresetIndex = 0; // this instance's copy; the shared index is what editors show
    juce::File getUiSettingsFile() const;
    void saveUiSettings() const;
    void loadUiSettings();
    bool isSampleBrowserFavoriteFolder (const juce::File& folder) const;
    void toggleSampleBrowserFavoriteFolder (const juce::File& folder);

    static constexpr int maxSampleBrowserFavoriteFolders = 48;
    static std::atomic<int>& getSharedUiScalePresetIndex();
    static juce::StringArray& getSharedSampleBrowserFavoriteFolderPaths();  // guarded by the mutex below
    static std::mutex& getSharedSampleBrowserFavoritesMutex();
    static std::atomic<std::uint64_t>& getSharedSampleBrowserFavoriteRevisionCounter();
    static bool& getSharedSampleBrowserFavoritesLoaded();                    // guarded by the mutex above

    //==============================================================================
    // Instance-link bus and identity (InstanceLinkBus.cpp)
    static constexpr int instanceLinkSlotCount = 32;
    static constexpr int instanceLinkEventCount = 32;
    static constexpr int maxSelectedInstanceLinkIds = 16;
    static constexpr int maxInstanceLinkNameLength = 24;

    // One published hit. The owner writes slotSequence last (release); a reader trusts the other fields
    // only while slotSequence equals the hit number it expects.
    struct InstanceLinkHitEvent
    {
        std::atomic<std::int64_t> sampleTime { -1 };
        std::atomic<float> strength { 0.0f };
        std::atomic<std::uint32_t> timeMs { 0 };
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<std::int32_t> state { 0 }; // bits: 1 published, 2 fired, 4 suppressed
        std::atomic<std::int32_t> slotSequence { 0 };

        void reset(); // slotSequence first, so no reader trusts a half-cleared entry
    };

    // One instance's endpoint. Only its owner's audio thread writes the events and eventCount.
    struct InstanceLinkSlot
    {
        std::atomic<bool> active { false };
        std::atomic<std::uint64_t> id { 0 };
        InstanceLinkHitEvent events[instanceLinkEventCount];
        std::atomic<std::uint32_t> eventCount { 0 };
        juce::String name; // only under busMutex; never touched by an audio thread

        // The owner's audio thread: the hit numbered k sits at events[(k - 1) % 32].
        std::int32_t publishHit (std::atomic<std::uint64_t>& eventSequence, std::int64_t sampleTime, float strength,
                                 std::uint32_t timeMs);
        void raiseHitStrength (std::int32_t hitNumber, float strength);
        void markHit (std::int32_t hitNumber, std::int32_t decisionBit); // 2 fired or 4 suppressed
        void clearEvents();
    };

    struct SharedInstanceLinkBus
    {
        InstanceLinkSlot slots[instanceLinkSlotCount];
        std::atomic<std::uint64_t> eventSequence { 0 };
        std::mutex busMutex; // claims, releases, the id in-use test, slot names, endpoint lists
    };

    struct InstanceLinkEndpoint
    {
        std::uint64_t id = 0;
        juce::String name;
    };

    // The one bus of this process, created on first use (also usable by the audio thread).
    static SharedInstanceLinkBus& getSharedInstanceLinkBus();
    static bool isInstanceLinkIdInUse (std::uint64_t id, int selfSlot);
    static juce::String makeDefaultInstanceLinkName (std::uint64_t id);
    static std::uint64_t createUniqueInstanceLinkId (int selfSlot);

    void claimInstanceLinkSlot();
    void releaseInstanceLinkSlot();
    void setInstanceLinkName (const juce::String& name);
    juce::String getInstanceLinkName() const;
    void setSelectedInstanceLinkIds (const std::vector<std::uint64_t>& ids);
    std::vector<std::uint64_t> getSelectedInstanceLinkIds() const;
    std::vector<InstanceLinkEndpoint> getInstanceLinkEndpoints() const;

    std::atomic<int> instanceLinkSlotIndex { -1 };
    std::atomic<std::uint64_t> instanceLinkId { 0 };
    // The state call reads it on a host thread while the editor may rename: written and read only under
    // the bus mutex. Read it through getInstanceLinkName.
    juce::String instanceLinkName;
    std::atomic<std::uint64_t> selectedInstanceLinkIds[maxSelectedInstanceLinkIds] {};
    std::atomic<int> numSelectedInstanceLinkIds { 0 };

    //==============================================================================
    // Detection debug log (DetectionDebugLog.cpp)
    void setUpDetectionDebugLog();
    void closeDetectionDebugLog();
    void flushDetectionDebugLog();

    //==============================================================================
    // Editor feeds (EditorFeeds.cpp)
    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };
    std::atomic<int> openEditorCount { 0 };

    //==============================================================================
    // Preparation and block pipeline (Preparation.cpp, BlockPipeline.cpp)
    double currentSampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
