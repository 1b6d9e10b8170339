/*
 * Turns the detector's per-sample state into CSV rows and carries them from the audio thread to a
 * file. makeSignalDebugRecord copies fields from onsetDetector, onsetTracker and inputStage into a
 * SignalDebugRecord, and pushSignalDebugRecord stores it in a ring addressed by two ever-growing
 * atomic indices, counting the records that find it full. flushDetectionDebugLog, holding
 * debugLogFlushMutex, formats every record between the read and write index with LineWriter,
 * appends one overflow row carrying the dropped count, and flushes. Flushing writes nothing until
 * setUpDetectionDebugLog has created the ring, recreated the file and written the header, and a
 * refused write closes the log.
 */
#include "PluginProcessor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{
    // The column order here must match the order in which formatSignalDebugLine writes fields, so
    // a new field means editing both.
    constexpr const char* signalDebugHeader =
        "block,streamSample,timingSample,sampleRate,detailPercent,thresholdDb,thresholdAmp,sensitivity,holdMs,"
        "bodyHoldMs,inputHpfHz,inputLpfHz,rawFramePeak,adaptiveSustainGain,suppressedFrameMagnitude,rawInputPeak,"
        "rawPeak,detectorSignal,displayPeakLocal,triggerSignalTarget,triggerSignal,normalizedTimingNovelty,"
        "frontScore,frontRise,frontRatio,lowBandNovelty,midBandNovelty,highBandNovelty,lowBandRise,midBandRise,"
        "highBandRise,detectorBandMask,detectorStrongBandMask,frontTrackerActive,frontTrackerPeakSignal,"
        "frontTrackerPeakNovelty,frontTrackerFrontRiseEvidence,frontTrackerDurationSamples,"
        "frontTrackerBandConfirmed,candidateStart,candidateRejected,accepted,inHardHold,thresholdGatePassed,"
        "noveltyGatePassed,frontGatePassed,bandGatePassed,suppressorPhase,suppressorGain,suppressorSuppressionDb,"
        "suppressorFastEnv,suppressorBodyEnv,suppressorHoldEnv,suppressorReopenReferenceEnv,bodyAgeSamples,"
        "tailAgeSamples,reopenCooldownSamples,samplesSinceAcceptedHit";

    // Appends text to a fixed line buffer; a line of 58 columns stays far below its size.
    class LineWriter
    {
    public:
        // A comma goes before every field but the first, so a row never starts with a comma.
        void separator() { if (length > 0) put (','); }

        void integer (long long value)
        {
            separator();
            // The length moves to result.ptr, the end of the digits just written.
            const auto result = std::to_chars (buffer + length, buffer + capacity, value);
            length = static_cast<std::size_t> (result.ptr - buffer);
        }

        void unsignedInteger (unsigned long long value)
        {
            separator();
            const auto result = std::to_chars (buffer + length, buffer + capacity, value);
            length = static_cast<std::size_t> (result.ptr - buffer);
        }

        // Fixed point with nine decimals; huge magnitudes would print pages of digits, so they go scientific.
        void real (float value)
        {
            separator();
            const auto v = static_cast<double> (value);
            // Fixed output keeps at most sixteen integer digits plus nine decimals: 0.5 prints as
            // 0.500000000, while 2e16 prints as 2.000000000e+16.
            const auto format = std::abs (v) > 1.0e15 ? std::chars_format::scientific : std::chars_format::fixed;
            const auto result = std::to_chars (buffer + length, buffer + capacity, v, format, 9);
            length = static_cast<std::size_t> (result.ptr - buffer);
        }

        std::string take()
        {
            // The newline ends the row; put drops any character that no longer fits.
            put ('\n');
            return std::string (buffer, length);
        }

    private:
        void put (char c) { if (length < capacity) buffer[length++] = c; }

        static constexpr std::size_t capacity = 4096;
        char buffer[capacity];
        std::size_t length = 0;
    };
}

//==============================================================================
std::string NewProjectAudioProcessor::signalDebugHeaderLine()
{
    // The header ends with a newline, just as each row from LineWriter::take does.
    return std::string (signalDebugHeader) + "\n";
}

std::string NewProjectAudioProcessor::formatSignalDebugLine (const SignalDebugRecord& r)
{
    // The order of the calls below is the column order of the header.
    LineWriter line;
    line.unsignedInteger (r.block);
    line.integer (r.streamSample);
    line.integer (r.timingSample);

    // A braced list in a range-for deduces one initializer_list type, so every field listed here
    // must have the same type or this will not compile.
    for (const auto value : { r.sampleRate, r.detailPercent, r.thresholdDb, r.thresholdAmp, r.sensitivity, r.holdMs,
                              r.bodyHoldMs, r.inputHpfHz, r.inputLpfHz, r.rawFramePeak, r.adaptiveSustainGain,
                              r.suppressedFrameMagnitude, r.rawInputPeak, r.rawPeak, r.detectorSignal,
                              r.displayPeakLocal, r.triggerSignalTarget, r.triggerSignal, r.normalizedTimingNovelty,
                              r.frontScore, r.frontRise, r.frontRatio, r.lowBandNovelty, r.midBandNovelty,
                              r.highBandNovelty, r.lowBandRise, r.midBandRise, r.highBandRise })
        line.real (value);

    // Masks print as plain unsigned decimals: bits 0 and 2 set print as 5.
    line.unsignedInteger (r.detectorBandMask);
    line.unsignedInteger (r.detectorStrongBandMask);
    line.unsignedInteger (r.frontTrackerActive);
    line.real (r.frontTrackerPeakSignal);
    line.real (r.frontTrackerPeakNovelty);
    line.real (r.frontTrackerFrontRiseEvidence);
    line.integer (r.frontTrackerDurationSamples);

    // The flags and suppressorPhase go through the same one-type list, written as unsigned
    // integers.
    for (const auto flag : { r.frontTrackerBandConfirmed, r.candidateStart, r.candidateRejected, r.accepted,
                             r.inHardHold, r.thresholdGatePassed, r.noveltyGatePassed, r.frontGatePassed,
                             r.bandGatePassed, r.suppressorPhase })
        line.unsignedInteger (flag);

    for (const auto value : { r.suppressorGain, r.suppressorSuppressionDb, r.suppressorFastEnv, r.suppressorBodyEnv,
                              r.suppressorHoldEnv, r.suppressorReopenReferenceEnv })
        line.real (value);

    // These are written signed, so negative counts keep their sign.
    line.integer (r.bodyAgeSamples);
    line.integer (r.tailAgeSamples);
    line.integer (r.reopenCooldownSamples);
    line.integer (r.samplesSinceAcceptedHit);
    return line.take();
}

// Builds a marker row for records lost to a full ring: streamSample and timingSample are -1 so it
// stands apart from real rows, the gains are unity, and the last column carries the drop count (37
// dropped records print 37 there).
NewProjectAudioProcessor::SignalDebugRecord NewProjectAudioProcessor::makeOverflowRecord (std::uint32_t block,
                                                                                          double sampleRate,
                                                                                          int droppedRecords)
{
    SignalDebugRecord r {};
    r.block = block;
    r.streamSample = -1;
    r.timingSample = -1;
    r.sampleRate = (float) sampleRate;
    r.adaptiveSustainGain = 1.0f;
    r.suppressorGain = 1.0f;
    r.samplesSinceAcceptedHit = droppedRecords;
    return r;
}

// A noexcept, const snapshot of the detector's current per-sample and per-block state, filled in
// on the audio thread.
NewProjectAudioProcessor::SignalDebugRecord NewProjectAudioProcessor::makeSignalDebugRecord() const noexcept
{
    const auto& detector = onsetDetector;
    const auto& v = detector.sample;
    const auto& t = onsetTracker.decision;
    const auto& d = detector.block;

    SignalDebugRecord r {};
    r.block = processedBlockCount;
    r.streamSample = inputStage.streamSampleCount;
    r.timingSample = inputStage.detectorClock;
    r.suppressorPhase = detector.suppressorPhase;
    r.detectorBandMask = v.bandMask;
    r.detectorStrongBandMask = v.strongBandMask;
    r.frontTrackerActive = onsetTracker.frontTracker.active ? 1 : 0;
    r.frontTrackerBandConfirmed = onsetTracker.frontTracker.bandConfirmed ? 1 : 0;
    r.candidateStart = t.candidateStart ? 1 : 0;
    r.candidateRejected = t.candidateRejected ? 1 : 0;
    r.accepted = t.accepted ? 1 : 0;
    const auto sinceHit = onsetTracker.samplesSinceAcceptedHit;
    // For example, with holdSamples 4800, a count of 100 gives 1, 4800 gives 0, and any negative
    // count gives 0.
    r.inHardHold = (sinceHit >= 0 && sinceHit < d.holdSamples) ? 1 : 0;
    r.thresholdGatePassed = t.thresholdGatePassed ? 1 : 0;
    r.noveltyGatePassed = t.noveltyGatePassed ? 1 : 0;
    r.frontGatePassed = t.frontGatePassed ? 1 : 0;
    r.bandGatePassed = t.bandGatePassed ? 1 : 0;
    r.bodyAgeSamples = detector.bodyAgeSamples;
    r.tailAgeSamples = detector.tailAgeSamples;
    r.reopenCooldownSamples = detector.reopenCooldownSamples;
    r.frontTrackerDurationSamples = onsetTracker.frontTracker.durationSamples;
    r.samplesSinceAcceptedHit = onsetTracker.samplesSinceAcceptedHit;

    r.sampleRate = (float) currentSampleRate;
    r.detailPercent = d.detail;
    r.thresholdDb = d.thresholdDb;
    r.thresholdAmp = d.thresholdAmp;
    r.sensitivity = d.sensitivity;
    r.holdMs = d.retriggerMs;
    r.bodyHoldMs = detector.timingTuning.bodyHoldMs;
    r.inputHpfHz = d.inputHpfHz;
    r.inputLpfHz = d.inputLpfHz;
    r.rawFramePeak = v.peak;
    r.adaptiveSustainGain = v.adaptiveSustainGain;
    r.suppressedFrameMagnitude = v.suppressedFrameMagnitude;
    r.rawInputPeak = v.peak;
    r.rawPeak = v.rawPeak;
    r.detectorSignal = v.detectorSignal;
    r.displayPeakLocal = v.displayPeakLocal;
    r.triggerSignalTarget = v.triggerSignalTarget;
    r.triggerSignal = detector.triggerSignal;
    r.normalizedTimingNovelty = v.normalizedTimingNovelty;
    r.frontScore = v.frontScore;
    r.frontRise = v.frontRise;
    r.frontRatio = v.frontRatio;
    // Indices 0, 1 and 2 of the band arrays fill the low, mid and high columns.
    r.lowBandNovelty = detector.bandNovelty[0];
    r.midBandNovelty = detector.bandNovelty[1];
    r.highBandNovelty = detector.bandNovelty[2];
    r.lowBandRise = detector.bandRise[0];
    r.midBandRise = detector.bandRise[1];
    r.highBandRise = detector.bandRise[2];
    r.frontTrackerPeakSignal = onsetTracker.frontTracker.peakSignal;
    r.frontTrackerPeakNovelty = onsetTracker.frontTracker.peakNovelty;
    // Only the first element of frontRiseEvidence reaches the log.
    r.frontTrackerFrontRiseEvidence = onsetTracker.frontTracker.frontRiseEvidence[0];
    r.suppressorGain = detector.suppressorGain;
    r.suppressorSuppressionDb = detector.suppressorSuppressionDb;
    r.suppressorFastEnv = detector.suppressorFastEnv;
    r.suppressorBodyEnv = detector.suppressorBodyEnv;
    r.suppressorHoldEnv = detector.suppressorHoldEnv;
    r.suppressorReopenReferenceEnv = detector.suppressorReopenReferenceEnv;
    return r;
}

//==============================================================================
juce::File NewProjectAudioProcessor::getDetectionDebugLogFile()
{
    // The log lives at a fixed path under the user's home directory.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("VelmoraDev")
        .getChildFile ("detection-signal-debug.csv");
}

#if VASTRIN_DETECTION_DEBUG_LOG

void NewProjectAudioProcessor::setUpDetectionDebugLog()
{
    // The ring is created on the first setup only; later setups keep the same one.
    if (signalDebugRing == nullptr)
        signalDebugRing = std::make_unique<SignalDebugRing>();

    // The old stream is closed before its file is deleted and reopened.
    closeDetectionDebugLog();

    const auto file = getDetectionDebugLogFile();
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so deleting it first makes each setup
    // start a fresh log.
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    // If opening fails, the log stays closed and every flush returns at once.
    if (stream->failedToOpen())
        return;

    // The stream and the open flag change together under the lock, so a flush never sees one
    // without the other.
    const std::lock_guard<std::mutex> lock (debugLogFlushMutex);
    debugLogStream = std::move (stream);
    debugLogOpen = true;

    const auto header = signalDebugHeaderLine();
    debugLogStream->write (header.data(), header.size());
    debugLogStream->flush();
    // A failed header write closes the log immediately.
    stopDetectionDebugLogOnFailure();
}

// A write the disk refused (full, a file-size limit) is not left to cut lines silently out of the middle of the log:
// the log ends there, and says so. Called under debugLogFlushMutex.
void NewProjectAudioProcessor::stopDetectionDebugLogOnFailure()
{
    if (debugLogStream == nullptr || debugLogStream->getStatus().wasOk())
        return;

    std::fprintf (stderr, "Vastrin: the detection debug log %s stopped: %s\n",
                  getDetectionDebugLogFile().getFullPathName().toRawUTF8(),
                  debugLogStream->getStatus().getErrorMessage().toRawUTF8());
    // Resetting the stream closes the file, and the cleared flag makes later flushes return early.
    debugLogStream.reset();
    debugLogOpen = false;
}

void NewProjectAudioProcessor::closeDetectionDebugLog()
{
    const std::lock_guard<std::mutex> lock (debugLogFlushMutex);
    debugLogStream.reset();
    debugLogOpen = false;
}

void NewProjectAudioProcessor::flushDetectionDebugLog()
{
    const std::lock_guard<std::mutex> lock (debugLogFlushMutex);

    // Without a file the records stay in the ring and the audio thread counts what no longer fits.
    if (! debugLogOpen || debugLogStream == nullptr || signalDebugRing == nullptr)
        return;

    // This acquire pairs with the release store in pushSignalDebugRecord, so every record below
    // this index is fully written before it is read here.
    const auto write = signalDebugWriteIndex.load (std::memory_order_acquire);
    auto read = signalDebugReadIndex.load (std::memory_order_relaxed);

    // The indices only ever grow and are reduced modulo the ring size on access; with a size of
    // 1024, index 1030 reads slot 6.
    for (; read != write; ++read)
    {
        const auto line = formatSignalDebugLine (signalDebugRing->records[read % signalDebugRingSize]);
        debugLogStream->write (line.data(), line.size());
    }

    // The read index is released only after all the formatting, so the producer cannot overwrite a
    // slot that is still being read.
    signalDebugReadIndex.store (write, std::memory_order_release);

    // Exchanging with zero takes and clears the count in one step, so drops that happen during
    // this flush are reported by the next one.
    if (const auto dropped = signalDebugDroppedCount.exchange (0); dropped > 0)
    {
        const auto line = formatSignalDebugLine (makeOverflowRecord (signalDebugLastBlock.load(),
                                                                     (double) signalDebugLastSampleRate.load(),
                                                                     dropped));
        debugLogStream->write (line.data(), line.size());
    }

    // Flushing makes the stream status reflect the disk before it is checked.
    debugLogStream->flush();
    stopDetectionDebugLogOnFailure();
}

void NewProjectAudioProcessor::pushSignalDebugRecord (const BlockValues&, const SampleFrame&) noexcept
{
    // The last block and sample rate are stored so a flush can stamp the overflow row without
    // reading live processor state.
    signalDebugLastBlock.store (processedBlockCount, std::memory_order_relaxed);
    signalDebugLastSampleRate.store ((float) currentSampleRate, std::memory_order_relaxed);

    const auto write = signalDebugWriteIndex.load (std::memory_order_relaxed);
    const auto read = signalDebugReadIndex.load (std::memory_order_acquire);

    // write - read is the number of unread records; with a size of 1024, write 2048 and read 1024
    // means the ring is full and the record is dropped.
    if (write - read >= signalDebugRingSize)
    {
        signalDebugDroppedCount.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // The slot is filled before the release store makes it visible to the flush.
    signalDebugRing->records[write % signalDebugRingSize] = makeSignalDebugRecord();
    signalDebugWriteIndex.store (write + 1, std::memory_order_release);
}

#else

// Without the developer option nothing touches the disk and the audio thread records nothing.
void NewProjectAudioProcessor::setUpDetectionDebugLog() {}
void NewProjectAudioProcessor::closeDetectionDebugLog() {}
void NewProjectAudioProcessor::flushDetectionDebugLog() {}

#endif
