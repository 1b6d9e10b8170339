#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/DetectionFilters.h"
#include "engine/InputStage.h"
#include "engine/OnsetDetector.h"
#include "engine/OnsetTracker.h"
#include "engine/Parameters.h"
#include "engine/RealtimeSnapshot.h"
#include "engine/VoicePool.h"
#include "samples/StateChanges.h"

#ifndef VASTRIN_DETECTION_DEBUG_LOG
 #define VASTRIN_DETECTION_DEBUG_LOG 0
#endif

// The whole trigger engine of one plug-in instance. One class spread over files by concern: the member
// groups below follow the order of those files, and each group names its file.
class NewProjectAudioProcessor : public juce::AudioProcessor,
                                 public juce::Timer,
                                 public statechanges::Record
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
    // The host's own bypass keeps the reported latency: the same block, see applyHostBypass.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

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
    // One restore for a project's state, a preset and a copy (StateBlob.cpp): what the state brings of who the
    // instance is depends only on what the instance knows for sure (holdsIdentity, the live ids), never on which
    // call or when.
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Whether the last state restored was taken as the instance's own (a project's state of its own): its
    // identity and LINK's on/off came from it. False after a preset, a kit preset, a copy's state or a refusal.
    bool tookLastStateAsOwn() const noexcept { return lastStateTakenAsOwn.load(); }

    // A host's state that could not be restored (StateBlob.cpp): why, in a line, and a count that grows at each
    // refusal, so an editor says it once. The reason stays while the refused bytes are carried (until the host
    // restores another state); empty for bytes only carried on from a reopened project.
    juce::String getRefusedStateReason() const;
    std::uint64_t getRefusedStateCount() const noexcept { return refusedStateCount.load(); }

    // The refused bytes a saved block carries after the instance's own state, exactly as the host once gave them;
    // empty when it carries none.
    static juce::MemoryBlock getCarriedState (const void* data, size_t sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // Host parameters (Parameters.cpp)
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================
    // UI settings file and favourite folders, shared by all instances of the process (UiSettings.cpp)
    // This instance's copy; the shared index is what editors show. Written by the editor's chooser on the message
    // thread and by a state restore on whatever thread the host restores from, so atomic (relaxed: one value).
    std::atomic<int> uiScalePresetIndex { 0 };
    juce::File getUiSettingsFile() const;
    // Saves what this process changed into the file as other Vastrin processes left it: the scale when it changed
    // (saveUiSettings), and the favourites this process toggled since its last save.
    void saveUiSettings() const;
    void saveUiSettingsChanges (bool scaleChanged) const;
    void loadUiSettings();
    // The editor's choice: this instance's and the shared preset, saved to the file when either changes.
    void setUiScalePreset (int preset);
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
    // The name as it is stored: trimmed, cut to 24 characters, the id's default name when empty.
    static juce::String normaliseInstanceLinkName (const juce::String& name, std::uint64_t id);
    // `name` normalised, or, where another live instance shows it, with the first free " 2", " 3"... (cut to fit):
    // no two live instances are listed under one name.
    juce::String makeDistinctInstanceLinkName (const juce::String& name) const;
    // A change of the name or of the links also makes the instance hold an identity (holdsIdentity).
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
    // Who the instance is (id, name, links, LINK's on/off) is its own once it took them from a state or its user
    // named or linked it: from then on no state changes them. A fresh instance has none yet.
    std::atomic<bool> holdsIdentity { false };

    //==============================================================================
    // Preparation: latency, the stages' time constants, filters and the reset to rest (Preparation.cpp)
    double currentSampleRate = 44100.0;
    int maxBlockSize = 1;
    bool liveModeActive = false;
    int latencySamples = 1;

    // The stages of the audio thread, each a unit of its own (engine/): the input gain, the look-ahead and the
    // clocks; the detection filters; the onset detector and tracker; the voice pool. The processor reaches their
    // state through them.
    InputStage inputStage;
    DetectionFilters inputFilters;
    float appliedInputHpfHz = 58.0f;
    float appliedInputLpfHz = 20000.0f;
    OnsetDetector onsetDetector;
    static_assert (OnsetDetector::maxHistorySamples >= InputStage::maxLookaheadSamples);
    OnsetTracker onsetTracker;
    VoicePool voicePool;

    // The rate the stages' time constants were last computed for (0 before the first).
    double timeConstantSampleRate = 0.0;

    static int computeLatencySamples (double sampleRate, bool liveMode, int blockSize) noexcept;
    static float clampFilterCutoff (float cutoffHz, double sampleRate) noexcept;
    static std::uint32_t roundRobinSeedFromTimeOfDay (std::int64_t millisecondsOfDay) noexcept;
    // Every stage's time constants, and the scheduling spans, for currentSampleRate.
    void prepareStages() noexcept;
    void buildInputFilters();
    void setInputFilterCutoff (int pair, bool highPass, float cutoffHz) noexcept;
    // Decodes the loaded sample files again at the current rate (seam to sample loading).
    void reloadLoadedSampleFiles();

    // The host learns a latency change from the message thread: the block only posts it.
    std::atomic<int> pendingLatencyReport { -1 };
    void reportPendingLatency();
    // The tail is the latency plus the longest loaded sample from its start offset (frames at the decoding rate);
    // a change of it is posted by the snapshot publication and told to the host from the message thread.
    std::atomic<int> longestSampleFrames { 0 };
    std::atomic<bool> pendingTailReport { false };
    void reportPendingTailChange();
    struct LatencyReportTimer : juce::Timer
    {
        explicit LatencyReportTimer (NewProjectAudioProcessor& p) : owner (p) { startTimer (20); }
        ~LatencyReportTimer() override { stopTimer(); }
        void timerCallback() override
        {
            owner.reportPendingLatency();
            owner.reportPendingTailChange();
        }
        NewProjectAudioProcessor& owner;
    };
    LatencyReportTimer latencyReportTimer { *this };

    //==============================================================================
    // Block pipeline: transport, per-block values, input stage, look-ahead and sample order (BlockPipeline.cpp)
    struct StereoSample
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    // Values of one block, read once at its start (not kept between blocks).
    struct BlockValues
    {
        int numSamples = 0;
        int numMainChannels = 1;
        int numSidechainChannels = 0;
        int numOutputChannels = 0;
        bool hasTimeline = false;
        std::int64_t timelineStart = -1;
        bool editorOpen = false;
        bool bypassed = false; // the host's bypass: the delayed input passes, no hit is scheduled or played

        float thresholdDb = 0.0f;
        float thresholdAmp = 0.0f;
        float sensitivity = 0.0f;      // the factor s
        int holdSamples = 1;
        float leveling = 0.0f;
        float velocityCurve = 0.0f;
        int rrMode = 0;
        int rrReset = 0;
        float inputHpfHz = 58.0f;
        float inputLpfHz = 20000.0f;
        float gateAmount = 0.0f;
        bool gateActive = false;
        int instanceLinkMode = 1;
        float instanceLinkWindowMs = 14.0f;
        float targetInputGain = 1.0f;
        float mix = 1.0f;
        float outputGain = 1.0f;
        bool phaseInvert = false;

        float levelFactor = 1.0f;
        float effThreshold = 1.0f;
        int maxWait = 1;
        int fiveMsSamples = 1;
        int twentyMsSamples = 1;

        bool anySlotPlayable = false;
    };

    // What the stages of one sample hand each other.
    struct SampleFrame
    {
        int index = 0;                   // position in the block
        float input[2] {};               // gained main input x per channel
        float peak = 0.0f;               // largest |x| over the main channels
        float signedPeak = 0.0f;         // the x of largest magnitude, with its sign
        float sidechain[2] {};           // side-chain input per channel (raw)
        float dry[2] {};                 // the gained input of one look-ahead ago
        StereoSample wet;
        StereoSample out;
    };

    // Time bases of the audio thread besides the input stage's clocks (detectorClock, streamSampleCount).
    std::uint32_t processedBlockCount = 0; // blocks
    std::int64_t hostTimelineSample = -1;  // host position of the current sample, -1 without timeline

    std::atomic<bool> hostWasPlaying { false };
    std::int64_t lastHostSamplePosition = -1;
    bool hostSamplePositionValid = false;
    bool hostBypassBlock = false;       // set by processBlockBypassed around the block it runs
    bool previousBlockBypassed = false;

    // Raw parameter values, looked up once so the block reads them without a search.
    struct RawParameterValues
    {
        explicit RawParameterValues (juce::AudioProcessorValueTreeState&);
        std::atomic<float>* detail;
        std::atomic<float>* sensitivity;
        std::atomic<float>* retrigger;
        std::atomic<float>* leveling;
        std::atomic<float>* mix;
        std::atomic<float>* output;
        std::atomic<float>* phaseInvert;
        std::atomic<float>* liveMode;
        std::atomic<float>* velocityCurve;
        std::atomic<float>* rrMode;
        std::atomic<float>* rrReset;
        std::atomic<float>* inputHPF;
        std::atomic<float>* inputLPF;
        std::atomic<float>* sidechainGate;
        std::atomic<float>* instanceLinkWindowMs;
        std::atomic<float>* instanceLinkMode;
        std::atomic<float>* inputGain;
    };
    RawParameterValues rawParameters { parameters };

    void applyHostBypass (BlockValues&) noexcept;
    void resetDetectionRuntime();
    bool readHostTransport (BlockValues&);
    bool updateLatencyForBlock (int numSamples);
    void readBlockParameters (BlockValues&) const noexcept;
    void updateInputFiltersForBlock (const BlockValues&) noexcept;
    void applyInputStage (const BlockValues&, SampleFrame&, const float* const* input, int sample) noexcept;
    void exchangeLookaheadSamples (const BlockValues&, SampleFrame&) noexcept;
    void advanceLookaheadCounts() noexcept;
    void advanceSampleClocks() noexcept;

    // The channels of one block, found at its start, and its meter peaks.
    struct BlockChannels
    {
        const float* input[2] {};
        const float* sidechain[2] {};
        float* output[2] {};
        float inputPeak = 0.0f;
        float outputPeak = 0.0f;
    };

    // processBlock is these three: the block start (transport, latency, buses, snapshots, per-block values and
    // every stage's block preparation), the sample loop over chunks of the block, and the block end.
    BlockChannels beginBlock (juce::AudioBuffer<float>&, BlockValues&);
    void processSampleChunk (const BlockValues&, BlockChannels&, int start, int length) noexcept;
    void endBlock (const BlockValues&, const BlockChannels&);

    // A chunk's voices and dry signal wait here until its detection ran: the voices render one stretch at a
    // time between voice starts, then the chunk is mixed sample by sample.
    struct ChunkBuffers
    {
        std::array<float, InputStage::maxChunkLength> wetLeft, wetRight;
    };
    ChunkBuffers chunkBuffers;

    //==============================================================================
    // Onset detection: the detector and the tracker driven sample by sample, and the ring of accepted onsets
    // (OnsetDetection.cpp). The stages themselves are members above.
    // The detector's block values, then its four steps per sample, each handed the sample's input.
    void prepareDetectorBlock (const BlockValues&);
    void runSustainSuppressor (const BlockValues&, SampleFrame&);
    void runSidechainGate (const BlockValues&, SampleFrame&);
    void runDetectionFilters (const BlockValues&, SampleFrame&);
    void computeDetectorSignals (const BlockValues&, SampleFrame&);
    // The four above in one call.
    void runOnsetDetector (const BlockValues&, SampleFrame&);

    // An accepted onset handed to the trigger queue.
    struct OnsetCandidate
    {
        std::int64_t time = -1; // detectorClock of the onset; negative = consumed
        float strength = 0.0f;  // linear peak
        float confidence = 0.0f;
    };

    // Ring of accepted onsets waiting to be scheduled; read == write means empty.
    static constexpr int onsetCandidateCapacity = 128;
    std::array<OnsetCandidate, onsetCandidateCapacity> onsetCandidates {};
    int onsetCandidateRead = 0;
    int onsetCandidateWrite = 0;
    std::int64_t lastOnsetCandidateTime = -1;

    OnsetTracker::BlockSettings trackerBlock; // this block's values, set at its start

    // The tracker idle and the candidate ring empty.
    void resetOnsetTracker();
    void prepareTrackerBlock (const BlockValues&) noexcept;
    void advanceAcceptedHitAge();
    void runOnsetTracker (const BlockValues&, SampleFrame&);
    OnsetTracker::GateValues trackerGateValues() const noexcept;
    void runFullOnsetTrackerPass (const BlockValues&);
    // An accepted hit into the candidate ring, then published and scheduled.
    void acceptOnset (const BlockValues&, const OnsetTracker::PlacedOnset&);

    //==============================================================================
    // Trigger scheduling, bleed rejection and velocity (TriggerScheduling.cpp)
    // One scheduled hit waiting in the look-ahead.
    struct PendingTrigger
    {
        std::int64_t candidateTime = -1; // onset on detectorClock; -1 when empty
        std::int64_t linkTime = -1;      // onset on the host timeline; -1 without timeline
        std::int64_t dueTime = -1;       // streamSampleCount at which the delayed dry signal reaches the onset
        float peak = 0.0f;               // strength, raised every sample while waiting
        std::uint32_t blockGate = 0;     // first processedBlockCount in which it may fire (compared wrap-safely)
        std::int32_t linkSequence = 0;   // hit number of the published bus event; 0 when not published
    };

    // Link values of one block, copied once at its start so the sample loop reads no shared state twice.
    struct TriggerLinkBlock
    {
        SharedInstanceLinkBus* bus = nullptr; // set only while this instance holds a bus slot
        int ownSlot = -1;
        bool linkActive = false;
        std::uint64_t selectedIds[maxSelectedInstanceLinkIds] {};
        int numSelectedIds = 0;
        int userWindow = 1;
        int closeWindow = 1;
        float linkMinStrength = 0.0f;
        std::uint32_t nowMs = 0;
    };

    // Velocity of one firing trigger.
    struct TriggerVelocity
    {
        float level = 0.0f;            // leveled strength vL, 0..1.5
        float voiceGain = 0.0f;        // 0..1.2
        float velocityPosition = 0.0f; // 0..1, after the curve
    };

    // The hit memories the velocity shaping reads and updates.
    struct HitLevelMemory
    {
        float levelingMemory = 0.0f;
        bool levelingMemoryValid = false;
        float previousHitLevel = 0.0f;
        float previousHitGain = 0.0f;
        bool previousHitValid = false;
    };

    // Spans of the scheduling at the current rate, in samples (prepareStages).
    struct SchedulingSpans
    {
        int linkCloseWindow = 1;     // 3.5 ms: a linked hit this close to the own one counts whatever its level
        int linkPublishInterval = 1; // 1.2 ms: the least time between two hits published on the link bus
    };
    SchedulingSpans schedulingSpans;

    static constexpr int pendingTriggerCapacity = 16;
    std::array<PendingTrigger, pendingTriggerCapacity> pendingTriggers {};
    int pendingTriggerRead = 0;
    int pendingTriggerWrite = 0;
    int pendingTriggerCount = 0;
    bool scheduleRetryPending = false;
    int scheduleRetryCountdown = 0;
    int linkPublishCooldown = 0;
    std::uint64_t linkResetSequence = 0;
    std::int64_t lastFiredOnset = -1;
    HitLevelMemory hitLevelMemory;
    TriggerLinkBlock triggerLinkBlock;

    // Leveling, gain consistency and the velocity curve; updates the leveling memory (pure arithmetic).
    static TriggerVelocity shapeTriggerVelocity (float peak, float leveling, float velocityCurve, HitLevelMemory& memory);
    static float applyVelocityCurve (float position, float velocityCurve);

    void resetPendingTriggers();
    // Waiting onsets and triggers are dropped, the clocks and memories kept (a switch of the host's bypass).
    void dropWaitingHits() noexcept;
    void resetInstanceLinkRuntime();
    void prepareTriggerBlock (const BlockValues&);
    void dropStaleOnsetCandidates();
    void advanceLinkPublishCooldown();
    void processPendingTriggers (const BlockValues&, const SampleFrame&);
    void retryPendingTriggerScheduling (const BlockValues&);
    // Called by the onset tracker for each accepted hit, after its candidate went into the ring.
    void publishAndScheduleAcceptedHit (const BlockValues&, std::int64_t onsetTime, float candidateStrength);
    bool schedulePendingTrigger (std::int64_t now, std::int64_t streamNow, std::int64_t timelineNow,
                                 std::int32_t linkSequence, std::int64_t& outTime, float& outStrength);
    float strongestRecentPeak (std::int64_t age) const noexcept;
    bool isBleedFromLinkedInstance (const PendingTrigger&) const noexcept;
    void fireTrigger (const BlockValues&, const PendingTrigger&);
    void removeOldestPendingTrigger() noexcept;

    //==============================================================================
    // Round robin, voices and output mix (Voices.cpp)
    struct LayerSet;

    // One sample voice. The pool (voicePool, VoicePool.h) holds the 32 of them and renders them; the processor
    // starts them and resolves their sources.
    using PlaybackVoice = VoicePool::PlaybackVoice;

    // What a firing trigger started: the first voice is the one of the lowest slot that played.
    struct TriggerVoiceStart
    {
        bool started = false;
        int velocityColumn = 0;
        int roundRobinRow = 0;
        float gain = 0.0f; // the voice gain after the column's level factor
    };

    // The allowed velocity columns of a slot: its velocity range over its loaded span.
    struct AllowedColumns
    {
        int first = 0;
        int last = 0;
    };

    static constexpr int playbackSlotCount = 4;    // the matrix slots (declared further down)
    static constexpr int playbackColumnCount = 12; // the velocity columns
    static constexpr std::uint32_t roundRobinInitialRandomState = 0x9e3779b9u;

    // Audio-thread only: the message thread asks for a reset through roundRobinResetPending instead.
    using RoundRobinTable = std::array<std::array<int, playbackColumnCount>, playbackSlotCount>;
    static RoundRobinTable filledRoundRobinTable (int value) noexcept
    {
        RoundRobinTable table;
        for (auto& row : table)
            row.fill (value);
        return table;
    }
    RoundRobinTable roundRobinCounters = filledRoundRobinTable (0);   // Cycle counters, used as uint32
    RoundRobinTable lastRoundRobinPicks = filledRoundRobinTable (-1); // -1: none yet
    int samplesSinceLastTrigger = 0;
    std::uint32_t roundRobinRandomState = roundRobinInitialRandomState;

    // Where a voice reads in this block's snapshot: resolved at the block start and at a voice start, so the
    // render loop does not repeat the (slot, column, index) lookup for every frame.
    using VoiceSource = VoicePool::Source;
    bool blockPhaseInvert = false;

    VoiceSource findVoiceSource (const PlaybackVoice&) const noexcept;

    // What the playing voices' sources were resolved against: a block that pins the same snapshots with the
    // same column count and polarity keeps them; otherwise the voices of a changed slot resolve again.
    struct ResolvedVoiceSources
    {
        std::array<const LayerSet*, playbackSlotCount> sets {};
        std::array<std::uint64_t, playbackSlotCount> publications {};
        int columnCount = -1; // -1: nothing resolved yet
        bool phaseInvert = false;
    };
    ResolvedVoiceSources resolvedVoiceSources;
    // Resolves every playing voice's source again, whatever the cache says (the per-sample reference path).
    void resolveAllVoiceSources() noexcept;

    // What the voice stage keeps from the block start (the snapshots themselves are blockLayerSets).
    int blockColumnCount = 0; // N: 12 while some slot is playable, else 0
    int blockRoundRobinMode = 0;
    float blockLeveling = 0.0f;
    int thresholdTimeoutSamples = 1;

    void prepareVoiceBlock (const BlockValues&) noexcept;

    void resetVoices();
    void resetRoundRobinState();
    void seedRoundRobinRandom (std::uint32_t seed);
    void restartThresholdTimeout();
    void advanceRoundRobinTimeout (const BlockValues&);
    TriggerVoiceStart startTriggerVoices (float velocityPosition, float voiceGain);
    bool startVoice (int slot, const LayerSet* snapshot, int velocityColumn, int sampleIndex, float gain);
    AllowedColumns allowedColumnsOfSlot (const LayerSet&, int slot) const noexcept;
    int nearestPlayableColumn (const LayerSet&, int target, AllowedColumns allowed) const noexcept;
    int pickRoundRobinSample (int slot, int column, int sampleCount) noexcept;
    std::uint32_t drawRoundRobinRandom() noexcept;
    // One output sample of every voice (the block loop renders them a stretch at a time instead).
    StereoSample renderVoices (const BlockValues&);
    StereoSample mixOutputSample (const BlockValues&, StereoSample wet, StereoSample dry);
    // The chunk form of mixOutputSample for one channel; `out` may be `wet` itself.
    void mixOutputChunk (const BlockValues&, const float* wet, const float* dry, float* out, int length) noexcept;

    //==============================================================================
    // Detection debug log (DetectionDebugLog.cpp). A developer's diagnostic: built only with the CMake option
    // VASTRIN_DETECTION_DEBUG_LOG, since it writes one line per audio sample. The record and its line format
    // exist in every build.
    struct SignalDebugRecord
    {
        std::uint32_t block;
        std::int64_t streamSample;
        std::int64_t timingSample;
        std::uint8_t suppressorPhase;
        std::uint8_t detectorBandMask;
        std::uint8_t detectorStrongBandMask;
        std::uint8_t frontTrackerActive;
        std::uint8_t frontTrackerBandConfirmed;
        std::uint8_t candidateStart;
        std::uint8_t candidateRejected;
        std::uint8_t accepted;
        std::uint8_t inHardHold;
        std::uint8_t thresholdGatePassed;
        std::uint8_t noveltyGatePassed;
        std::uint8_t frontGatePassed;
        std::uint8_t bandGatePassed;
        std::int32_t bodyAgeSamples;
        std::int32_t tailAgeSamples;
        std::int32_t reopenCooldownSamples;
        std::int32_t frontTrackerDurationSamples;
        std::int32_t samplesSinceAcceptedHit;
        float sampleRate;
        float detailPercent; // the detail as a fraction 0..1
        float thresholdDb;
        float thresholdAmp;
        float sensitivity;
        float holdMs;
        float bodyHoldMs;
        float inputHpfHz;
        float inputLpfHz;
        float rawFramePeak;
        float adaptiveSustainGain;
        float suppressedFrameMagnitude;
        float rawInputPeak;
        float rawPeak;
        float detectorSignal;
        float displayPeakLocal;
        float triggerSignalTarget;
        float triggerSignal;
        float normalizedTimingNovelty;
        float frontScore;
        float frontRise;
        float frontRatio;
        float lowBandNovelty;
        float midBandNovelty;
        float highBandNovelty;
        float lowBandRise;
        float midBandRise;
        float highBandRise;
        float frontTrackerPeakSignal;
        float frontTrackerPeakNovelty;
        float frontTrackerFrontRiseEvidence;
        float suppressorGain;
        float suppressorSuppressionDb;
        float suppressorFastEnv;
        float suppressorBodyEnv;
        float suppressorHoldEnv;
        float suppressorReopenReferenceEnv;
    };

    static constexpr std::uint32_t signalDebugRingSize = 65536;

    // The file's first line and one line per record, each ending in a line feed.
    static std::string signalDebugHeaderLine();
    static std::string formatSignalDebugLine (const SignalDebugRecord&);
    // The line that marks dropped records: their count in samplesSinceAcceptedHit.
    static SignalDebugRecord makeOverflowRecord (std::uint32_t block, double sampleRate, int droppedRecords);
    // The record of the sample the detector evaluated last.
    SignalDebugRecord makeSignalDebugRecord() const noexcept;
    // A fixed developer location.
    static juce::File getDetectionDebugLogFile();

    void setUpDetectionDebugLog();
    void closeDetectionDebugLog();
    void flushDetectionDebugLog();

   #if VASTRIN_DETECTION_DEBUG_LOG
    void pushSignalDebugRecord (const BlockValues&, const SampleFrame&) noexcept;
    void stopDetectionDebugLogOnFailure();

    // The ring is allocated once with the processor, so a processor built on a thread's stack still fits it.
    struct SignalDebugRing
    {
        std::array<SignalDebugRecord, signalDebugRingSize> records;
    };
    std::unique_ptr<SignalDebugRing> signalDebugRing;
    std::atomic<std::uint32_t> signalDebugWriteIndex { 0 };
    std::atomic<std::uint32_t> signalDebugReadIndex { 0 };
    std::atomic<int> signalDebugDroppedCount { 0 };
    // The block count and rate the overflow line needs, published by the audio thread.
    std::atomic<std::uint32_t> signalDebugLastBlock { 0 };
    std::atomic<float> signalDebugLastSampleRate { 44100.0f };
    std::unique_ptr<juce::FileOutputStream> debugLogStream;
    bool debugLogOpen = false;
    std::mutex debugLogFlushMutex; // the timer and releaseResources may flush from different threads
   #else
    void pushSignalDebugRecord (const BlockValues&, const SampleFrame&) noexcept {}
   #endif

    //==============================================================================
    // Editor feeds (EditorFeeds.cpp)
    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };
    std::atomic<int> openEditorCount { 0 };

    static constexpr float maxMeterPeak = 3.9810717f; // +12 dB
    static constexpr int scopeFrameSamples = 288;
    static constexpr int scopeFrameCapacity = 4096;

    // One editor frame: what the detector and the voices did over 288 samples.
    struct ScopeFrame
    {
        float levels[4] {};            // rawPeak, triggerSignal, pending-trigger peak, display peak follower
        float detectorFollowers[2] {}; // fast, slow
        float displayThreshold = 0.0f; // effective threshold
        float thresholdLevel = 0.0f;   // the block's linear threshold, at most 1
        float timingNovelty = 0.0f;
        bool hitInFrame = false;
        float hitLevels[2] {};         // strength, leveled velocity
        bool hitAccepted = false;
        bool voiceStarted = false;
        float framesSinceHit = 0.0f;
        std::uint8_t hitColumn = 0;
        std::uint8_t hitRow = 0;
        std::uint8_t slotMask = 0;
        std::uint8_t slotColumns[4] {};
        std::uint8_t slotRows[4] {};
        float waveform[4] {};          // signed extreme input, suppressed magnitude, suppressor fast and body envelopes
    };

    // The open frame.
    struct ScopeFrameAccumulator
    {
        int sampleCount = 0;
        std::array<float, 11> maxima {}; // in the order of the scopeMaximum enum (EditorFeeds.cpp)
        float signedExtreme = 0.0f;
        bool hitInFrame = false;
        std::int64_t earliestHitPosition = -1;
    };

    // Single producer (audio thread: frames and the write index), single consumer (editor: the read index).
    std::array<ScopeFrame, scopeFrameCapacity> scopeFrameRing {};
    std::atomic<int> scopeFrameReadIndex { 0 };
    std::atomic<int> scopeFrameWriteIndex { 0 };
    // Raised by resetScopeRing instead of moving the indices under a draining editor: the editor takes it
    // and skips to the write index, so no old frame is replayed.
    std::atomic<bool> scopeRingResetPending { false };
    ScopeFrameAccumulator scopeFrameAccumulator;

    // Hit display state (audio thread), put into the frames.
    bool displayHitAccepted = false;
    bool displayVoiceStarted = false;
    std::int64_t displayHitPosition = -1;
    int displayHitColumn = 0;
    int displayHitRow = 0;
    std::uint8_t displayHitSlotMask = 0;
    int displayHitSlotColumns[4] {};
    int displayHitSlotRows[4] {};
    float displayHitLevels[2] {};

    // Cell preview request: the fields are stored before the flag.
    std::atomic<int> previewRequestSlot { 0 };
    std::atomic<int> previewRequestVelocityIndex { -1 };
    std::atomic<int> previewRequestRoundRobinIndex { 0 };
    std::atomic<bool> previewRequestPending { false };

    // Browser preview: sample loading publishes the buffer, then raises previewStartPending.
    RealtimeSnapshot<juce::AudioBuffer<float>> previewBuffer;
    std::atomic<bool> previewStartPending { false };
    std::atomic<bool> previewPlaying { false };
    int previewPosition = 0;
    int previewLength = 0;
    const juce::AudioBuffer<float>* blockPreviewBuffer = nullptr; // pinned for the block

    // Message thread: audition one matrix cell of a slot through the voice pool at the next block.
    void requestPreviewVoiceForCell (int slot, int velocityColumn, int roundRobinRow);

    void resetScopeRing();
    void clearScopeHitDisplay();
    void dropPendingCellPreview();
    void startRequestedCellPreview (const BlockValues&);
    void loadBrowserPreviewForBlock();
    void releaseBrowserPreviewForBlock();
    // A browser preview is asked for or playing: the chunk adds it sample by sample.
    bool browserPreviewMayPlay() const noexcept;
    void startRequestedBrowserPreview();
    void addBrowserPreviewSample (StereoSample& wet);
    void accumulateScopeFrame (const BlockValues&, const SampleFrame&);
    void emitScopeFrame (const BlockValues&);
    void publishMeterPeaks (const BlockValues&, float inputPeak, float outputPeak);
    static void raiseMeterPeak (std::atomic<float>& meter, float peak) noexcept;
    void recordVoiceStartDisplay (int slot, int velocityColumn, int roundRobinRow) noexcept;
    // A fired trigger that started a voice: its onset, first voice, strength and leveled velocity (each 0..1).
    void recordTriggerHitDisplay (std::int64_t candidateTime, const TriggerVoiceStart& firstVoice, float peakLevel,
                                  float velocityLevel);
    // The strength of the oldest waiting trigger, 0 while none waits.
    float pendingTriggerPeakForScope() const noexcept;

    //==============================================================================
    // Sample matrix model and edits (SampleMatrix.cpp)
    enum class MatrixMappingMode : int { automatic = 0, manual = 1 };
    enum class MatrixAutoPriority : int { velocityPriority = 0, roundRobinPriority = 1 };
    enum class MatrixMappingSource : int { none = 0, tag = 1, automatic = 2, manual = 3 };

    static constexpr int matrixVelocityColumns = 12;
    static constexpr int matrixRoundRobinRows = 5;
    static constexpr int matrixCellCount = matrixVelocityColumns * matrixRoundRobinRows;
    static constexpr int matrixSlotCount = 4;
    static constexpr int maxMatrixUndoSteps = 32;

    // One decoded sample file; never changed after the decoder made it, shared by every cell that holds it.
    struct SampleLayer
    {
        juce::AudioBuffer<float> audio; // at the engine's rate
        double sampleRate = 0.0;        // of the source file
        juce::File file;
        float peak = 0.0f;
        float rms = 0.0f;
        float loudnessDb = -120.0f;
        int channels = 0;
        int lengthSamples = 0;
        double lengthSeconds = 0.0;
        int startOffset = 0;
        bool invertPolarity = false;
        int velocityTag = -1;
        int roundRobinTag = 0;
    };

    // A cell without its decoded sample.
    struct MatrixCellInfo
    {
        juce::File file;
        bool occupied = false;
        bool missing = false;
        bool enabled = true;
        MatrixMappingSource source = MatrixMappingSource::none;
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int channels = 0;
        int lengthSamples = 0;
        double lengthSeconds = 0.0;
        int startOffset = 0;
        bool invertPolarity = false;
    };

    struct MatrixCell : MatrixCellInfo
    {
        std::shared_ptr<const SampleLayer> layer;
    };

    // Cell (column c, row r) sits at index r * 12 + c.
    struct MatrixState
    {
        std::array<MatrixCell, matrixCellCount> cells;

        static int indexOf (int velocityColumn, int roundRobinRow) noexcept
        {
            return roundRobinRow * matrixVelocityColumns + velocityColumn;
        }
        MatrixCell& at (int velocityColumn, int roundRobinRow) { return cells[(size_t) indexOf (velocityColumn, roundRobinRow)]; }
        const MatrixCell& at (int velocityColumn, int roundRobinRow) const { return cells[(size_t) indexOf (velocityColumn, roundRobinRow)]; }
    };

    struct MatrixUndoSnapshot
    {
        MatrixState autoState;
        MatrixState manualState;
        MatrixMappingMode mode = MatrixMappingMode::automatic;
        MatrixAutoPriority priority = MatrixAutoPriority::velocityPriority;
    };

    struct MatrixSlotState
    {
        MatrixState autoState;
        MatrixState manualState;
        MatrixMappingMode mode = MatrixMappingMode::automatic;
        MatrixAutoPriority priority = MatrixAutoPriority::velocityPriority;
        std::deque<MatrixUndoSnapshot> undoStack; // newest last

        MatrixState& playingState() { return mode == MatrixMappingMode::manual ? manualState : autoState; }
        const MatrixState& playingState() const { return mode == MatrixMappingMode::manual ? manualState : autoState; }
    };

    // Slot arguments are read as unsigned: 0, 1, 2 select those slots, every other value slot 3.
    static int slotFromArgument (int slot) noexcept { return static_cast<unsigned int> (slot) < 3u ? slot : 3; }
    // Readers of activeSlot (and setActiveSlot/toggleSlotMuted) limit to 0..3, negatives giving 0.
    static int limitSlotIndex (int slot) noexcept { return slot < 0 ? 0 : (slot > 3 ? 3 : slot); }
    static bool isValidMatrixCell (int velocityColumn, int roundRobinRow) noexcept
    {
        return velocityColumn >= 0 && velocityColumn < matrixVelocityColumns
            && roundRobinRow >= 0 && roundRobinRow < matrixRoundRobinRows;
    }
    static bool isPlayableCell (const MatrixCell& cell) noexcept { return cell.occupied && cell.enabled && cell.layer != nullptr; }
    // Occupied, but flagged missing or without a decoded sample.
    static bool isMissingCell (const MatrixCell& cell) noexcept { return cell.occupied && (cell.missing || cell.layer == nullptr); }
    // Sample files are the same when their full paths match exactly (Linux tells Kick.wav from kick.wav).
    static bool isSameSampleFile (const juce::File& a, const juce::File& b);
    static bool isSameSampleFilePath (const juce::String& a, const juce::String& b);
    // The browser's name order: case folded, then the exact text, so paths that differ only in case still have
    // one fixed order. < 0, 0 or > 0.
    static int compareSampleFilePaths (const juce::String& a, const juce::String& b);
    // Sorts by full path in that order.
    static void sortSampleFilesByPath (juce::Array<juce::File>& files);

    void pushMatrixUndoSnapshotLocked (MatrixSlotState& slot);
    // With `decodedAtRate` (the engine rate the state's new samples were decoded at) the commit is refused, and
    // false returned, once another rate is in force: samples at the old rate would play at the wrong pitch.
    bool commitMatrixState (int slot, MatrixMappingMode mode, const MatrixState& state,
                            std::optional<double> decodedAtRate = {});
    MatrixMappingMode getMatrixMode (int slot) const;
    MatrixCellInfo getCellInfo (int slot, int velocityColumn, int roundRobinRow) const;
    bool clearMatrixCell (int slot, int velocityColumn, int roundRobinRow);
    bool clearMatrix (int slot);
    bool toggleMatrixCellEnabled (int slot, int velocityColumn, int roundRobinRow);
    std::pair<int, int> getSampleMappingShape() const; // (velocity columns, round-robin rows)
    bool undoMatrixEdit (int slot);
    void toggleMatrixMappingMode (int slot);
    bool moveMatrixCell (int slot, int fromColumn, int fromRow, int toColumn, int toRow, bool copy);
    void setActiveSlot (int slot);
    bool toggleSlotMuted (int slot);
    // The editor's range handles: fractions 0..1 of the slot's loaded span, start not above end.
    void setSlotVelocityRange (int slot, float start, float end);

    mutable std::mutex matrixMutex; // guards matrixSlots and loadedLayerFiles; never taken by the audio thread
    // Decoding rounds a load, reload or audition may take while a host keeps changing the rate; then it gives up.
    static constexpr int maxDecodingRounds = 4;
    // Whether audio decoded at `decodedAtRate` may still be published. Call under matrixMutex: prepareToPlay
    // publishes a new rate before it takes the lock to decode again, so a publication is either seen by that
    // reload or refused here.
    bool isDecodedRateInForceLocked (double decodedAtRate) const noexcept;
    std::array<MatrixSlotState, matrixSlotCount> matrixSlots;
    std::atomic<int> activeSlot { 0 };
    std::atomic<bool> slotMuted[matrixSlotCount] { false, false, false, false };
    std::atomic<float> slotVelocityRangeStart[matrixSlotCount] { 0.0f, 0.0f, 0.0f, 0.0f };
    std::atomic<float> slotVelocityRangeEnd[matrixSlotCount] { 1.0f, 1.0f, 1.0f, 1.0f };
    std::atomic<bool> stateRestoreInProgress { false }; // while set, no change is announced (stateChanged)

    //==============================================================================
    // Sample file-name tags (SampleTags.cpp); stateless, any thread
    struct ParsedTags
    {
        int velocityTag = -1;  // -1: the name has no velocity tag
        int roundRobinTag = 0; // 0: no round-robin tag (or a tag below 1)
    };

    static const juce::StringArray& velocityTagPrefixes();
    static const juce::StringArray& roundRobinTagPrefixes();
    // The number of the first accepted tag, 0 for a tag without digits, -1 when there is none.
    static int parseSampleFileTagValue (const juce::String& text, const juce::StringArray& prefixes);
    static ParsedTags parseSampleFileNameTags (const juce::String& nameWithoutExtension);
    static ParsedTags parseSampleFileTags (const juce::File& file); // reads the name before the last dot

    //==============================================================================
    // Automatic placement (AutoPlacement.cpp)
    bool buildAutoMatrixStateFromCells (std::vector<MatrixCell> cells, MatrixAutoPriority priority,
                                        MatrixState& result, juce::String* message) const;
    void setAutoPriority (int slot, MatrixAutoPriority priority);

    //==============================================================================
    // Playback snapshots (PlaybackSnapshots.cpp)
    struct VelocityLayer
    {
        std::vector<SampleLayer> samples; // copies, in round-robin row order
        std::vector<int> roundRobinRows;  // matrix row of each entry of samples
    };

    struct LayerSet
    {
        std::array<VelocityLayer, matrixVelocityColumns> layers;
        std::array<float, matrixVelocityColumns> columnLevels {};
        std::array<float, matrixVelocityColumns> columnPeaks {};
    };

    void rebuildAudioSnapshotFromMatrixSlots();
    void updateActiveLegacySampleSetSnapshot();
    void resetMatrixPlaybackRuntime();
    // The three above in order; callers must not hold matrixMutex.
    void runMatrixPublicationSequence();
    // Frees replaced snapshots that no audio block still pins (message thread; also done by every publication).
    void releaseRetiredPlaybackSnapshots();

    // The audio thread pins these at the start of a block (acquire) and unpins them at its end (release);
    // other threads read them with load(). Null for a slot without a playable cell.
    std::array<RealtimeSnapshot<LayerSet>, matrixSlotCount> slotLayerSets;
    // Raised after a matrix change; the audio thread exchanges it with false and stops all voices.
    std::atomic<bool> playbackRuntimeResetPending { false };
    // Raised (before playbackRuntimeResetPending) when the round-robin state must be cleared too; the audio
    // thread exchanges it with false and clears roundRobinCounters, lastRoundRobinPicks and
    // samplesSinceLastTrigger itself, so nothing it is reading changes under it.
    std::atomic<bool> roundRobinResetPending { false };
    juce::Array<juce::File> loadedLayerFiles; // guarded by matrixMutex

    // Audio thread. The block pins the four snapshots at its start and unpins them at its end; the stages
    // read this block's snapshots (null for a slot with nothing to play) through blockLayerSets.
    bool acquireBlockLayerSets() noexcept; // anySlotPlayable
    void releaseBlockLayerSets() noexcept;
    // Block start: takes the reset flags; stops all voices and, when asked, clears the round-robin state.
    void takeMatrixPlaybackReset() noexcept;
    std::array<const LayerSet*, matrixSlotCount> blockLayerSets {};
    // Each slot's publication count read with its snapshot: with the address it names the snapshot.
    std::array<std::uint64_t, matrixSlotCount> blockLayerSetPublications {};

    //==============================================================================
    // Sample file validation and load reports (SampleValidation.cpp)
    struct SampleLoadReport
    {
        juce::Array<juce::File> validFiles; // accepted, in input order, each once
        int requestedCount = 0;             // duplicates included
        int skippedCount = 0;               // refusals of any reason; duplicates are not refusals
        int duplicateCount = 0;
        int unsupportedCount = 0;
        int unreadableCount = 0;
        int tooLongCount = 0;
        int tooLargeCount = 0;
        bool binTooLarge = false;
        bool matrixFitFailed = false;
        std::int64_t totalDecodedBytes = 0; // saturating
        juce::String message;
    };

    // A file's decoded audio may hold at most this many samples (frames x channels): 50 MB as 32-bit floats.
    static constexpr std::int64_t maxDecodedSamplesPerSampleFile = 13107200;

    SampleLoadReport validateSampleFilesForLoad (const juce::Array<juce::File>& files) const;
    // The same, then whether the accepted files fit the active slot's matrix (message thread).
    SampleLoadReport validateSampleFilesForMatrixLoad (const juce::Array<juce::File>& files) const;
    // ".wav", ".aif", ".aiff", ".flac" or ".mp3" in any letter case.
    static bool isSupportedSampleFile (const juce::File& file);
    // Compared with isSameSampleFile; SampleFileSet (SamplePaths.h) for long lists.
    static bool containsSampleFile (const juce::Array<juce::File>& files, const juce::File& file);
    // The refused files by reason ("2 files too long, 1 file unsupported"), or just their count.
    static juce::String formatSkippedSampleReasons (const SampleLoadReport& report);
    // A reader of the formats that claim the file's extension, reading only the descriptor that the platform
    // layer opened (regular files only, never blocking); `stream` is that opened file when the caller has it.
    static std::unique_ptr<juce::AudioFormatReader> createSampleFileReader (juce::AudioFormatManager& formats,
                                                                           const juce::File& file,
                                                                           std::unique_ptr<juce::InputStream> stream = {});
    // Files that passed the validation but could not be decoded: counted as unreadable, the message worded again.
    static void countUndecodedSampleFiles (SampleLoadReport& report, const juce::Array<juce::File>& undecoded);

    //==============================================================================
    // Sample decoding and analysis (SampleDecoding.cpp)
    // One decoded file waiting for placement; the cells it is placed in share it.
    struct LoadedLayer
    {
        std::shared_ptr<const SampleLayer> layer;
    };

    // Shared by the files of one load: the readers, the analysis flags as they were when the load started,
    // and the decoded files in the order they were decoded.
    struct SampleDecodingContext
    {
        SampleDecodingContext (bool trimFlag, bool phaseFlag, double engineRate);

        juce::AudioFormatManager formats;
        bool trim;
        bool phase;
        double engineRate; // every file of the load is held at this rate
        std::vector<LoadedLayer> output;
    };

    // The engine rate that sample files are held at: prepareToPlay publishes it before it decodes again;
    // loading threads read it (currentSampleRate belongs to the audio thread).
    std::atomic<double> sampleDecodingRate { 44100.0 };
    // A decoded file holding a sample that is not finite or louder than this (+60 dBFS) is refused.
    static constexpr float maxSampleMagnitude = 1000.0f;

    // Decodes one file at the context's engine rate, analyses it and appends it to the context's output. False
    // (and nothing appended) when the file cannot be read, cannot be held in memory, or holds absurd samples.
    bool decodeSampleFile (SampleDecodingContext& context, const juce::File& file) const;
    // The browser audition: reads the whole file at the engine rate and hands it to the audio thread. False
    // when the file is refused (the validation's message goes to `errorMessage`) or cannot be read, or when the
    // rate kept changing while it decoded.
    bool previewSampleFile (const juce::File& file, juce::String* errorMessage);
    // Linear interpolation without filtering; the result has at least one frame.
    juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& buffer, double sourceRate,
                                             double targetRate) const;

    // Analysis of decoded audio at `analysisRate` (the rate the audio is at); pure, usable without a processor.
    // Where the transient begins, with a short pre-roll; 0 for silence or fewer than 2 frames.
    static int findSampleOnset (const juce::AudioBuffer<float>& audio, float analysisRate);
    // True when the first strong lobe from `onset` swings positive, so playing it inverted starts negative.
    static bool detectSamplePolarity (const juce::AudioBuffer<float>& audio, int onset, float analysisRate);
    // Short-window loudness in dB, at least -120: the loudest 15 ms window of the first 250 ms when `trimmed`,
    // otherwise the first 15 ms.
    static float measureSampleLoudnessDb (const juce::AudioBuffer<float>& audio, bool trimmed, float analysisRate);

    //==============================================================================
    // Sample loading and placement (SampleLoading.cpp)
    // The target cell of an exact placement or a relink.
    struct ExactSamplePlacement
    {
        int slot = 0;
        int velocityIndex = 0;
        int roundRobinIndex = 0;
        juce::File replacedFile; // unresolved cells with this file take the new sample
        bool enabled = true;
        MatrixMappingSource source = MatrixMappingSource::manual;
    };

    // Decoded files kept for one state restore, so that a file that several states list is decoded once.
    struct DecodedSampleCache
    {
        double engineRate = 0.0; // of every layer held
        std::vector<std::shared_ptr<const SampleLayer>> layers;
    };

    enum class PlacementOutcome { placed, refused, rateChanged };

    // Hands a decoded audition to the audio thread, unless the engine rate changed since `decodedAtRate`.
    PlacementOutcome publishBrowserPreview (juce::AudioBuffer<float>&& audio, double decodedAtRate);
    // Stops an audition at another rate than the one in force (prepareToPlay, no block running).
    void dropBrowserPreviewAtOtherRate();
    double browserPreviewRate = 0.0; // of the published audition; guarded by matrixMutex

    static MatrixCell placeSampleLayer (LoadedLayer&& loaded, MatrixMappingSource source);
    static void relinkMatrixState (MatrixState& state, const ExactSamplePlacement& placement, const MatrixCell& newCell);
    // Decodes at `engineRate` (with one retry) the accepted files that are regular files, sorted by full path;
    // files the cache holds at that rate are taken from it, and the decoded ones are added to it.
    std::vector<LoadedLayer> decodeSampleFilesForLoad (const juce::Array<juce::File>& files, double engineRate,
                                                       DecodedSampleCache* cache = nullptr) const;
    bool loadSampleLayersInternal (const juce::Array<juce::File>& files, SampleLoadReport* report,
                                   bool replaceSlotContents, bool checkMissingSamples,
                                   const ExactSamplePlacement* placement, DecodedSampleCache* cache = nullptr);
    // Places decoded layers into their slot and commits them, unless the engine rate changed since `engineRate`.
    PlacementOutcome placeDecodedSampleLayers (std::vector<LoadedLayer>&& layers, SampleLoadReport* report,
                                               bool replaceSlotContents, const ExactSamplePlacement* placement,
                                               const juce::File& firstFile, double engineRate);
    bool placeExactSampleLayer (LoadedLayer&& loaded, const ExactSamplePlacement& placement, int slot,
                                const juce::File& firstFile, double engineRate);
    juce::Array<juce::File> getLoadedLayerFiles() const;
    // Only regular files are decoded: a device or pipe with a sample's name could block the loading thread.
    static bool isRegularFile (const juce::File& file);
    bool loadSampleSetIntoActiveSlot (const juce::Array<juce::File>& files, SampleLoadReport* report,
                                      const juce::String& sourceFolder);
    bool relinkMissingSample (int slot, int velocityIndex, int roundRobinIndex, const juce::File& newFile,
                              SampleLoadReport* report);
    // False when refused (an unresolved cell in the active slot) or when a file could not be decoded again.
    bool setSampleAutoTrim (bool enabled);
    // Decodes the files of every cell again (every slot, both matrices, the undo history) at the current rate
    // and options, keeping every cell in place. A file that cannot be decoded leaves its cells unplayable (missing,
    // path, place and enabled flag kept) until a later reload decodes it; false then.
    bool redecodeLoadedSamplesInPlace();

    std::atomic<bool> sampleAutoTrim { false };
    std::atomic<bool> sampleAutoPhase { true };
    // The folder of the last load: written by loads on the message thread, read by state saves on any thread.
    juce::String getLastSampleDirectory() const;
    void setLastSampleDirectory (const juce::String& folder);
    juce::String lastSampleDirectory; // guarded by matrixMutex: use the two calls above

    //==============================================================================
    // Plug-in state blob (StateBlob.cpp) and its "matrixState" tree (MatrixStateTree.cpp)
    // Reader's record of one stored "cell".
    struct SerializedCell
    {
        int col = 0;
        int row = 0;
        juce::File path;
        bool occupied = true;
        bool missing = true;
        bool enabled = true;
        int source = 0;
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int channels = 0;
        int lengthSamples = 0;
        double lengthSeconds = 0.0;
        int startOffset = 0;
        bool invertPolarity = false;
    };

    // getXmlFromBinary through the reader of outside XML, under the state's schema; null for a block it refuses.
    static std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);
    void writeCurrentState (juce::MemoryBlock& destData);
    // The root's properties and children this version writes itself; the others a restore left are kept only
    // while the state still restores.
    static bool isOwnRootProperty (const juce::Identifier& name);
    bool isOwnRootChild (const juce::ValueTree& child) const;

    // A refused state is carried: every save holds the instance's own state and, after it, the refused bytes as
    // the host gave them, and a reopen carries them on, until the host restores another state into the instance.
    struct RefusedState
    {
        juce::MemoryBlock bytes;
        juce::String reason;   // empty when carried on from a save
    };

    mutable std::mutex refusedStateMutex;
    RefusedState refusedState;   // guarded by refusedStateMutex
    std::atomic<std::uint64_t> refusedStateCount { 0 };

    // `earlier` is the "state" of that slot and mode restored last: a later version's attributes and elements in it
    // are written again, and those of a cell still holding the same file at the same place.
    static void writeMatrixStateTree (juce::ValueTree& slotTree, const char* name, const MatrixState& state,
                                      const juce::ValueTree& earlier = {}, bool* keptLaterFields = nullptr);
    // `earlier` is the "matrixState" restored last: a later version's attributes and elements in it, in its slots,
    // their states and cells are written again (writeMatrixStateTree).
    juce::ValueTree createMatrixStateTree (const juce::ValueTree& earlier = {}, bool* keptLaterFields = nullptr) const;
    static SerializedCell readSerializedCell (const juce::ValueTree& cellTree);
    bool restoreSerializedMatrixState (const juce::ValueTree& matrixState);
    // Reads at most 60 cells; the files `cache` holds are not decoded again.
    int readSerializedMatrixState (int slot, MatrixMappingMode mode, const juce::ValueTree& stateTree,
                                   DecodedSampleCache* cache = nullptr);
    // What a restored state brings of who the instance is: all of it (its own project's state), only a distinct
    // name (a copy's, or a preset of a live instance, into a fresh instance), or nothing (a preset into an instance
    // that holds an identity, a kit preset).
    enum class StateIdentity { own, copy, none };
    StateIdentity takeInstanceLinkId (const juce::ValueTree& state);
    std::atomic<bool> lastStateTakenAsOwn { false };

    //==============================================================================
    // Announcing a change of what the state holds (StateChanges.cpp)
    statechanges::Counts getStateChangeCounts() const noexcept override;

private:
    // The one place a change of what getStateInformation writes, other than a host parameter's, is told: the host
    // hears it as a non-parameter state change, in every format, and the user's edits are counted. Nothing while a
    // restore runs (the host set that state itself). Never on the audio thread: JUCE's listeners take a lock.
    void stateChanged (statechanges::Kind);

    std::array<std::atomic<std::uint64_t>, statechanges::countedKinds> userEditCounts {};
    std::atomic<std::uint64_t> restoreCount { 0 };   // raised by setStateInformation

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
