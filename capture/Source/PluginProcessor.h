#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "XmlReader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The capture engine: capture slots and routing, noise floors, hit capture, the take matrix, previews and
// export. One class spread over files by concern; the member groups below follow the order of those files.
//
// Threads: "message" is the message thread (editor, application, files), "audio" the device callback.
// The audio thread takes `previewLock` at most once per block and `samplesLock` once per stored take; no code
// holds both. What the message thread does inside either lock is short and bounded: it never allocates or frees
// there, and copies no audio beyond a 5 ms fade tail. Everything else that both threads touch is an atomic.
class VelmoraautosamplerAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numCaptureSlots = 5;
    static constexpr int maxMatrixColumns = 12;
    static constexpr int maxMatrixRows = 5;
    static constexpr int maxDeviceInputs = 16;
    static constexpr int captureFrameWidth = 10;   // five slots, mono or stereo
    static constexpr int maxStoredTakes = 60;
    static constexpr int displayRingLength = 192;

    //==============================================================================
    // Lifecycle and the processor's fixed answers (PluginProcessor.cpp)
    VelmoraautosamplerAudioProcessor();
    ~VelmoraautosamplerAudioProcessor() override;

    const juce::String getName() const override;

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

    //==============================================================================
    // Capture slots, routing, matrix dimensions and factory defaults (Routing.cpp)

    // A slot name. The message thread reads and assigns it freely; the audio thread only copies it into a
    // stored take while it holds `samplesLock`, so an assignment takes that lock for the swap (never assign
    // while holding it). The last few replaced names are kept so that a take gets the names that were in
    // force at its trigger.
    class CaptureSlotName
    {
    public:
        CaptureSlotName& operator= (const juce::String& newName);
        CaptureSlotName& operator= (const char* newName) { return operator= (juce::String (newName)); }
        juce::String get() const { return value; }  // message thread
        operator juce::String() const { return value; }

    private:
        friend class VelmoraautosamplerAudioProcessor;
        juce::String valueAtGeneration (std::uint32_t generation) const;  // caller holds samplesLock

        struct Replaced
        {
            std::uint32_t generation = 0;   // name generation at which `previous` stopped being the name
            juce::String previous;
        };

        VelmoraautosamplerAudioProcessor* owner = nullptr;
        juce::String value;
        std::array<Replaced, 4> history {};  // newest first
        int historySize = 0;
    };

    // One capture slot. Single-word fields are atomics: the editor writes solo, muted, outputGainDb (-68..0)
    // and the name directly while the audio thread reads the slot every block.
    struct CaptureSlotState
    {
        std::atomic<bool> enabled { true };
        std::atomic<bool> solo { false };
        std::atomic<bool> muted { false };
        std::atomic<bool> stereo { false };
        std::atomic<int> input { -1 };          // first device input channel 0..15, -1 = none
        std::atomic<float> gainDb { 0.0f };     // carried in the state, never applied to audio
        std::atomic<float> outputGainDb { 0.0f };
        CaptureSlotName name;
    };

    // Where each slot sits in a captured frame and which slot leads.
    struct CaptureRouting
    {
        std::array<int, numCaptureSlots> channelStart { -1, -1, -1, -1, -1 };
        std::array<int, numCaptureSlots> channelCount { 0, 0, 0, 0, 0 };
        std::array<juce::String, numCaptureSlots> slotName;
        int totalChannels = 0;
        int leadChannelStart = 0;
        int leadChannelCount = 1;
        int leadSlot = 0;
    };

    // What the editor is told about one slot.
    struct CaptureSlotInfo
    {
        bool hasInput = false;
        bool enabled = false;
        bool active = false;
        bool stereo = false;
        bool isLead = false;
        bool solo = false;
        bool muted = false;
        int input = -1;
        float gainDb = 0.0f;
        float outputGainDb = 0.0f;
        float peakDb = -100.0f;
        juce::String name;
    };

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    CaptureSlotInfo getCaptureSlotInfo (int slot) const;
    // Message thread: the names are copied too. The audio thread uses the name-free layout below.
    CaptureRouting getCaptureRoutingSnapshot() const;
    void setLeadCaptureSlot (int slot);
    void setCaptureSlotInput (int slot, int input, bool stereo);
    void toggleCaptureSlotEnabled (int slot);
    void setMatrixDimensions (int columns, int rows);
    void setStandaloneInputChannelMap (const juce::BigInteger& activeInputs);
    void resetToDefaultPresetState();

    // True when the slot has an input and is enabled.
    bool isCaptureSlotActive (int slot) const;

    std::atomic<bool> captureArmed { false };
    std::atomic<bool> matrixFull { false };
    std::atomic<bool> hitActive { false };
    std::atomic<bool> detectorRearmed { false };
    std::atomic<int> matrixColumns { maxMatrixColumns };
    std::atomic<int> matrixRows { maxMatrixRows };
    int retriggerMs = 70;        // message thread only; shown and saved, no effect on detection
    // The retrigger time in samples at the current rate, kept by the editor's RETRIGGER stepper; nothing on the
    // audio thread reads it.
    std::atomic<int> retriggerSamples { 3087 };   // 70 ms at 44.1 kHz
    int uiScalePreset = 0;       // message thread only
    int requestedLeadSlot = 0;   // message thread only
    std::atomic<int> effectiveLeadSlot { 0 };
    std::atomic<bool> hasUnexportedSamples { false };
    std::array<CaptureSlotState, numCaptureSlots> captureSlots;
    std::array<std::atomic<int>, maxDeviceInputs> inputChannelMap;   // device channel -> processed channel, -1
    std::atomic<double> currentSampleRate { 44100.0 };

private:
    void updateEffectiveLeadSlot();
    // The frame layout of the current slots and lead without names: safe on the audio thread.
    CaptureRouting computeRoutingLayout() const;
    // Processed-buffer channel of a device input channel, or -1 when it is not delivered.
    int processedChannelForDeviceInput (int deviceChannel, int inputChannels) const noexcept;
    void setDefaultSlots();
    // Rebuild, full test and disarm after the dimensions changed.
    void relayMatrixAfterDimensionChange();

    std::atomic<std::uint32_t> slotNameGeneration { 0 };

public:
    //==============================================================================
    // Noise-floor learning (NoiseFloor.cpp)
    static constexpr int maxLearnBlocks = 128;

    void handlePendingNoiseFloorLearnRequest();                                                  // audio
    void processNoiseFloorLearnFromInputBuffer (const juce::AudioBuffer<float>& buffer, int inputChannels);
    bool areActiveNoiseFloorsLearned() const;
    void invalidateLearnedNoiseFloors();                                                         // message

    std::atomic<int> pendingNoiseFloorLearnRequest { -1 };
    std::atomic<int> learnTargetSlot { -1 };
    std::atomic<int> learnSlotMask { 0 };
    std::atomic<int> learnSamplesRemaining { 0 };
    std::atomic<int> learnDurationSamples { 1 };
    std::array<std::atomic<float>, numCaptureSlots> slotNoiseFloorDb;
    std::array<std::atomic<bool>, numCaptureSlots> slotNoiseFloorLearned;

private:
    // One sample of the running learn, over the slots in `mask`.
    void learnNoiseFloorSample (const juce::AudioBuffer<float>& buffer, int inputChannels, int sample, int mask);
    void finishNoiseFloorLearn();
    void clearLearnAccumulators() noexcept;
    // Carries out an invalidation that the message thread posted; true when there was one.
    bool handleLearnResetRequest() noexcept;
    // Message thread: writes one slot's result pair so that a learn finishing meanwhile cannot tear it.
    void storeNoiseFloor (int slot, float floorDb, bool learned);
    void lockNoiseFloorWrites() noexcept;
    void unlockNoiseFloorWrites() noexcept;

    int learnBlockSamples = 1;
    std::array<int, numCaptureSlots> learnBlockSampleCount {};
    std::array<double, numCaptureSlots> learnBlockSumSquares {};
    std::array<int, numCaptureSlots> learnBlockCount {};
    std::array<std::array<float, maxLearnBlocks>, numCaptureSlots> learnBlockRms {};
    std::atomic<bool> learnResetRequested { false };
    std::atomic<bool> noiseFloorWriteGuard { false };
    bool learnFinishPending = false;   // the results wait for the guard; retried on the next sample

public:
    //==============================================================================
    // Hit detection, capture and take storage (Capture.cpp)
    static constexpr float triggerLevel = 0.02f;
    static constexpr float rearmLevel = 0.012f;
    static constexpr double preRollSeconds = 0.005;
    static constexpr double captureSeconds = 5.0;
    static constexpr double minimumTakeSeconds = 0.03;
    static constexpr double releaseHoldSeconds = 0.15;
    static constexpr double snrSmoothingSeconds = 0.018;
    static constexpr float endSnrThreshold = 1.9952624f;   // +6 dB
    static constexpr float fallbackReferenceLevel = 0.0001f;
    static constexpr float silenceLimit = 1.0e-6f;
    static constexpr double tailSeconds = 0.18;
    static constexpr float rejectionLevel = 0.006f;

    // One stored take, captured from all routed slots at once. Immutable once stored and shared by reference:
    // the audio thread fills a spare that the message thread made ahead of time and publishes it, and readers
    // (export, cell preview) copy the reference under samplesLock, never the audio.
    struct CapturedSample
    {
        juce::AudioBuffer<float> audio;
        std::array<juce::String, numCaptureSlots> slotNames;
        std::array<int, numCaptureSlots> channelStart { -1, -1, -1, -1, -1 };
        std::array<int, numCaptureSlots> channelCount { 0, 0, 0, 0, 0 };
        std::array<float, numCaptureSlots> slotPeak {};
        std::array<float, numCaptureSlots> slotRms {};
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int captureIndex = 0;
    };

    using TakePtr = std::shared_ptr<const CapturedSample>;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Any thread: abandons a capture in progress and clears the detector. Off the audio thread it is posted
    // and carried out by the audio thread before it assesses its next frame.
    void resetDetectorState();

    // Message thread: makes sure storage for up to 60 takes of the longest capture at the routed width is
    // allocated, so that storing a take on the audio thread allocates nothing. Call after erasing takes.
    void replenishTakeStorage();

    // Lengths derived from the rate by prepareToPlay (read-only elsewhere).
    int captureLengthSamples = 0;
    int preRollSamples = 1;
    int minimumTakeSamples = 1;
    int releaseHoldSamples = 1;
    int tailSamples = 1;

    // Guards capturedSamples, cellSampleIndex, filledCellCount and the spare takes. Held only for bounded work
    // that neither allocates nor frees: the audio thread only adds takes, and the last reference to a take is
    // always dropped on the message thread (after the lock).
    mutable std::mutex samplesLock;
    std::vector<TakePtr> capturedSamples;      // capacity for 60 reserved at construction, never grown

private:
    void processArmedBlock (const juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples);
    void processListeningBlock (const juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples);
    void startCapture (const std::array<float, captureFrameWidth>& frame, int frameWidth, float lead, float overall);
    void appendCaptureSample (const std::array<float, captureFrameWidth>& frame, int frameWidth, float lead,
                              float overall);
    void finishCapture();
    // The frame ratio of the slots routed in `routing` (no fallback).
    float computeFrameRatio (const std::array<float, captureFrameWidth>& frame, const CaptureRouting& routing) const;
    void performDetectorReset() noexcept;          // audio thread (or while no block runs)
    void handleDetectorResetRequest() noexcept;    // audio thread
    void deriveLengths (double sampleRate);

    juce::AudioBuffer<float> captureBuffer;
    juce::AudioBuffer<float> preRollBuffer;
    int preRollWritePosition = 0;
    bool captureInProgress = false;
    int capturePosition = 0;
    int triggerFrameIndex = 0;
    int releaseCountdown = 0;
    float smoothedSnr = 0.0f;
    float snrSmoothingCoefficient = 0.9995f;
    CaptureRouting activeRouting;
    int frameChannelCount = 2;
    int nextCaptureIndex = 0;                      // under samplesLock
    int captureBufferUsedChannels = 0;             // what captures wrote since the buffer was last silenced
    int captureBufferUsedFrames = 0;
    std::uint32_t triggerNameGeneration = 0;
    std::atomic<bool> detectorResetRequested { false };

    // Spare takes, each with audio able to hold the longest capture at `takeStorageChannels` channels; taken by
    // the audio thread under samplesLock, made and refilled by the message thread.
    std::vector<std::shared_ptr<CapturedSample>> takeStoragePool;
    int takeStorageChannels = 0;                   // under samplesLock
    int takeStorageFrames = 0;                     // under samplesLock

public:
    //==============================================================================
    // Take matrix and statistics (TakeMatrix.cpp)

    // One slot of one matrix cell, for the editor.
    struct CellInfo
    {
        bool inRange = false;
        bool hasSample = false;
        float peak = 0.0f;
        float rms = 0.0f;
        double sampleRate = 0.0;
        int lengthSamples = 0;
        double durationSeconds = 0.0;
    };

    // The processor's status for the editor's refresh.
    struct CaptureStats
    {
        bool armed = false;
        bool matrixFull = false;
        bool hitActive = false;
        bool readyToCapture = false;
        bool noiseFloorsLearned = false;
        int columns = maxMatrixColumns;
        int rows = maxMatrixRows;
        int capturedCount = 0;
        int filledCells = 0;
        int totalCells = maxMatrixColumns * maxMatrixRows;
        int droppedCount = 0;
        int nextColumn = -1;
        int nextRow = -1;
        float inputPeakDb = -100.0f;
    };

    // Loudness score that orders the takes.
    static float takeScore (const CapturedSample& take) noexcept;

    void rebuildMatrixLocked();           // caller holds samplesLock
    void clearSamples();                  // message thread
    CellInfo getCellInfoForSlot (int slot, int column, int row) const;
    CaptureStats getCaptureStats() const;
    bool hasRecordedSamples() const;
    bool hasDisabledSlotsWithSamples() const;
    // True when some stored take has no cell (the matrix is smaller than the take count): such a take is not
    // exported, so an export must leave `hasUnexportedSamples` set. Caller holds samplesLock.
    bool hasUnplacedTakesLocked() const;
    int countFilledCellsLocked() const;   // caller holds samplesLock
    // Message thread: the take in a matrix cell, or null; a reference, so the audio can be read without the lock.
    TakePtr getTakeInCell (int column, int row) const;

    int cellSampleIndex[maxMatrixRows][maxMatrixColumns];   // under samplesLock; row-major, -1 = empty
    std::atomic<int> filledCellCount { 0 };
    std::atomic<int> droppedCaptureCount { 0 };

    //==============================================================================
    // Preview playback, meters and live waveform (Preview.cpp)
    static constexpr float previewGain = 0.85f;

    void pushLiveWaveformFromInputBuffer (const juce::AudioBuffer<float>& buffer, int inputChannels);   // audio

    // Message thread: hands a new preview to the audio thread; an interrupted preview fades out. The replaced
    // buffers are released here, never on the audio thread.
    void installPreview (juce::AudioBuffer<float>&& mix, juce::AudioBuffer<float>&& displaySignal, int shownSlot);
    // Message thread: stops any preview at once and releases its buffers.
    void stopPreview();

    mutable std::mutex previewLock;       // guards the three preview buffers and the four positions below
    juce::AudioBuffer<float> previewBuffer;
    juce::AudioBuffer<float> previewDisplayBuffer;
    juce::AudioBuffer<float> previewFadeBuffer;
    int previewPosition = -1;
    int previewDisplaySlot = -1;
    int previewFadePosition = -1;
    int previewFadeLength = 0;
    // Set with a preview under previewLock, cleared by the audio thread under it once nothing is left to play:
    // blocks without a preview take no lock at all.
    std::atomic<bool> previewPlaying { false };
    std::atomic<int> previewFadeSamples { 1 };
    std::atomic<int> previewDisplayHoldSamples { 1 };
    std::atomic<int> previewDisplayCountdown { 0 };
    std::atomic<bool> outputMuted { false };
    mutable std::atomic<float> inputPeakLevel { 0.0f };   // getCaptureStats reads and resets it
    std::array<std::atomic<float>, numCaptureSlots> slotPeakLevels;
    std::atomic<int> displaySlot { 0 };
    std::array<std::atomic<float>, displayRingLength> displayRing;
    std::atomic<int> displayRingWriteIndex { 0 };
    std::atomic<int> displayRingLastIndex { -1 };
    std::atomic<int> displayRingSlot { 0 };
    std::atomic<bool> displayRingValid { false };
    std::atomic<bool> displayRingShowsPreview { false };

private:
    void renderOutputStage (juce::AudioBuffer<float>& buffer, int numSamples);
    void addOverviewPoint (float value, int slot, bool fromPreview) noexcept;
    // Ring zeros, indices and flags (atomics only: safe from either thread).
    void clearOverviewRing() noexcept;
    // The audio thread's own point accumulator.
    void resetOverviewPoint() noexcept;
    static void raisePeak (std::atomic<float>& stored, float candidate) noexcept;

    int displayPointSamples = 1;
    int displayPointCountdown = 1;
    float displayPointPeak = 0.0f;
    std::atomic<bool> overviewPointResetRequested { false };

public:
    //==============================================================================
    // Capture state XML (CaptureState.cpp)
    std::unique_ptr<juce::XmlElement> createStateXml() const;
    void applyStateXml (const juce::XmlElement& element);
    // The elements of the state as the processor writes it, its root inside `parentTag` (empty: the root of its
    // own text), for every schema that holds a state: a host's state block and each preset.
    static std::vector<xmlreader::Element> stateSchemaElements (const juce::String& parentTag);
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // "SLOT" + (slot + 1): a slot's name until the user names it.
    static juce::String defaultCaptureSlotName (int slotIndex);
    // A name of the form "SL" + (slot + 1), the default of an earlier layout.
    static bool isLegacyDefaultCaptureSlotName (const juce::String& name, int slotIndex);

    //==============================================================================
    // WAV export (Export.cpp)

    // Counts of one export, for the editor's summary.
    struct ExportSummary
    {
        int filesWritten = 0;     // WAV files written completely
        int filesAttempted = 0;   // one per take and eligible slot
        int cellsExported = 0;    // filled cells copied for the export
        // The folder held a kit of an earlier export and this one could not replace it whole: the earlier kit is
        // whole in the folder and none of this export's files were moved in.
        bool keptExistingKit = false;

        // An earlier export into the folder had been cut off while it replaced a kit. Before writing, this one
        // finished it (its new kit was whole on the disk), undid it (the kit before it came back), or, when what
        // it left could not be told apart, set its leftovers aside into `setAsideFolder` and changed nothing else.
        enum class Interrupted { none, finished, undone, setAside, whileWriting };
        Interrupted interruptedExport = Interrupted::none;

        // The export's hidden folders left inside the chosen one (full paths), holding files that could not be put
        // in place: an earlier kit that could not be put back or removed, or a cut-off export's kit. Empty normally.
        juce::StringArray hiddenFolders {};

        // The folder held a kit of an earlier export when this one came to replace it.
        bool earlierKit = false;

        // What a refusal names (full paths): links, special files and other users' entries found in the export's
        // hidden folders, or slot folders on another file system. Nothing was written.
        juce::StringArray refusedItems {};

        // With `Interrupted::setAside`: the folder (full path) holding what the cut-off export left, and why it could
        // not be told apart.
        juce::String setAsideFolder {};

        enum class Undecided
        {
            none,
            changedSince,     // its files were changed, moved or removed since
            unknownContent,   // its journal does not say what its new files hold
            journalGone,      // its hidden staging folder, with the journal, was removed
            setAsideBegun,    // an earlier export had begun to set it aside
            notExports,       // its journal names files that no export into this folder writes
            unreadCopies      // some of its files were not read back (holes or shared blocks)
        };

        Undecided setAsideBecause = Undecided::none;

        // With `Interrupted::setAside`: the journal among the leftovers was rewritten to name that folder; the
        // files there are as the cut-off export left them.
        bool setAsideJournalRewritten = false;

        // The cut-off export's kit was of another base (`interruptedBase`) and files of that kit are still in the
        // folder beside this export's after it (set aside: the recovery moved none of them).
        bool interruptedKitFilesStay = false;

        // The cut-off export of another base was finished or undone: how many files of the kit it left in the
        // folder are not there as it left them (removed or changed since).
        int interruptedKitFilesMissing = 0;

        // Of those, how many are there but were not read: copies with holes or with blocks shared with another file
        // (`cp --sparse=always`, `rsync -S`, a reflinked copy), which an export does not read back.
        int interruptedKitFilesUnread = 0;

        // A recovery deletes no file: what it took out of the kit, and what was left in the hidden folders, is in
        // this folder (full path). Finished: the files its journal says it replaced; undone, or cut off while it
        // wrote its files (`Interrupted::whileWriting`: nothing in the folder had changed): the files its journal
        // names as its own.
        juce::String replacedFilesFolder {};

        // What cut-off exports left in the folder, kept hidden until the user deletes it: each folder (full path)
        // and the bytes its files take, after this export.
        struct KeptFolder
        {
            juce::String path;
            juce::int64 bytes = 0;
        };

        std::vector<KeptFolder> keptFolders {};

        // A write or a folder was refused because the disk is full (the file system said so at that step: the chosen
        // folder, the lock file, a file or folder of the kit, or the folder that keeps what a cut-off export left),
        // and the room this export needs on that disk: each file and folder it makes as the file system allocates
        // it (KitSwap::roomNeeded), not only the bytes of its files.
        bool diskFull = false;
        juce::int64 kitBytes = 0;

        // The cut-off export's base name when it is not this export's (the folder was renamed since): its kit was
        // finished or undone under that name, beside this export's.
        juce::String interruptedBase {};

        // A step of finishing or undoing a cut-off export failed (`cannotFinishEarlierExportMessage` without
        // `refusedItems`): its journal is kept, and the next export tries again.
        bool earlierExportStepFailed = false;

        // Every file was written, but the journal that lets the next export repair a kill could not be: nothing was
        // moved in.
        bool journalNotWritten = false;

        // Whether `hiddenFolders` hold files (else only empty folders that could not be removed).
        bool hiddenFoldersHoldFiles = false;

        // With `tooManyKitFilesMessage`: how many files with the kit's names the folder holds.
        int earlierKitFiles = 0;
    };

    // Message thread: writes every filled cell as 24-bit WAV files, one folder per slot inside `folder`, named
    // base, slot folder, "_vNN", "_rrNN". The files of an earlier export into `folder` (exactly that naming with
    // this export's base) are replaced as a whole: afterwards the folder holds exactly this export's kit beside the
    // user's other files, or, when a file could not be written, the earlier kit unchanged. A replacement that an
    // earlier export left cut off is finished or undone first (engine/KitSwap.h). One export at a time per folder:
    // while one runs, another into the same folder is refused and writes nothing. True when at least one file was
    // attempted and every attempted file was written. `message` always receives the outcome; `summary` (may be
    // null) the counts.
    bool exportSamplesToFolder (const juce::File& folder, const juce::String& baseName, bool includeDisabledSlots,
                                juce::String& message, ExportSummary* summary);
    // The export's `message` when every slot holding audio was left out: nothing is written, no folder made.
    static constexpr const char* noSlotsToExportMessage = "No slots to export";
    // The export's hidden folders in the chosen one, for what the summary's messages name: the new kit while it is
    // staged, and the kit it replaces while that is moved aside.
    static constexpr const char* exportStagingFolderName = ".pendrel-export";
    static constexpr const char* exportAsideFolderName = ".pendrel-replaced";
    // The export's `message` when SHA-256 cannot be computed (an OpenSSL configuration without it): the journal
    // that lets the next export repair a kill knows each file by its hash. Nothing is written, no folder made.
    static constexpr const char* cannotHashMessage = "Cannot export without SHA-256 to check the files";
    // The export's `message` when the chosen folder could not be made.
    static constexpr const char* cannotCreateExportFolderMessage = "Cannot create output folder";
    // The export's `message` when an earlier export into the folder was cut off and can be neither finished nor
    // undone: nothing is written, and `hiddenFolders` says where its files are.
    static constexpr const char* cannotFinishEarlierExportMessage = "Cannot finish an earlier export into this folder";
    // The export's `message` when the folder holds more files with the kit's names than one replacement moves
    // (`earlierKitFiles` says how many): nothing is written.
    static constexpr const char* tooManyKitFilesMessage = "Too many files with this kit's names in the folder";
    static constexpr int maxEarlierKitFiles = 100000;
    // The export's `message` when another export into the folder (of this program or another) is running: nothing
    // is written.
    static constexpr const char* exportRunningInFolderMessage = "Another export into this folder is running";
    // The export's `message` when a slot folder it would write into or replace files in lies on another file
    // system (`refusedItems` names them): nothing is written.
    static constexpr const char* slotFolderOnAnotherFileSystemMessage = "Cannot export into a slot folder on another file system";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraautosamplerAudioProcessor)
};
