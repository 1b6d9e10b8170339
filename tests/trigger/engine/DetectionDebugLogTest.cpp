/*
 * Checks the per-sample detection debug record: which processor state fills it and how
 * formatSignalDebugLine prints its 58 comma-separated columns under signalDebugHeaderLine. It also
 * checks the overflow record that reports how many records a full ring dropped. Helpers split
 * lines on commas and compare each field with the header's name for its position. With the
 * developer log option on, tests check that the file is rewritten with the header when a processor
 * is made, gets one line per sample on flush, and gets an overflow line once the ring fills. With
 * the option off, no folder is created and an existing file is left alone.
 */
#include "OnsetTestSupport.h"

#include "engine/RealtimeMath.h"

#include <set>
#include <sstream>

// The detection debug log: the record, its exact line format and header, the overflow line, and the file
// behaviour of the developer build option (without it nothing touches the disk).

using namespace onsettest;

namespace
{
    using Record = Processor::SignalDebugRecord;

    // Splits on commas only. getline returns no empty field after a final comma, so a line ending
    // in "," would count one field short.
    std::vector<std::string> split (const std::string& line)
    {
        std::vector<std::string> fields;
        std::stringstream stream (line);
        std::string field;
        while (std::getline (stream, field, ','))
            fields.push_back (field);
        return fields;
    }

    // Checks that the last character is a line feed and strips it. An empty string fails the test
    // without calling back() on it.
    std::string withoutLineFeed (std::string line)
    {
        EXPECT_FALSE (line.empty());
        if (! line.empty())
        {
            EXPECT_EQ (line.back(), '\n');
            line.pop_back();
        }
        return line;
    }

    struct Column
    {
        const char* name;
        std::string text;
    };

    // Checks a formatted line column by column against the header's names.
    void expectColumns (const std::string& line, const std::vector<Column>& columns)
    {
        // The header is split on each call, so the names come from the code under test. Fields are
        // matched by position, so a reordered or missing column shows as a name mismatch at its
        // index.
        const auto header = split (withoutLineFeed (Processor::signalDebugHeaderLine()));
        const auto fields = split (withoutLineFeed (line));
        ASSERT_EQ (columns.size(), 58u);
        ASSERT_EQ (fields.size(), 58u) << line;
        for (size_t k = 0; k < columns.size(); ++k)
        {
            EXPECT_EQ (header[k], columns[k].name) << "column " << k + 1;
            EXPECT_EQ (fields[k], columns[k].text) << "column " << k + 1 << " (" << columns[k].name << ")";
        }
    }

    // Most values are binary fractions such as 0.125, 0.001953125 and 0.0078125, which print
    // exactly with nine decimals. 0.1f shows the rounding of a value with no exact float, and -1
    // checks that signed integers keep their sign.
    Record exampleRecord()
    {
        Record r {};
        r.block = 7;
        r.streamSample = 123456;
        r.timingSample = -1;
        r.sampleRate = 48000.0f;
        r.detailPercent = 0.5f;
        r.thresholdDb = -46.0f;
        r.thresholdAmp = 0.1f;
        r.sensitivity = 1.0f;
        r.holdMs = 15.0f;
        r.bodyHoldMs = 13.5f;
        r.inputHpfHz = 58.0f;
        r.inputLpfHz = 20000.0f;
        r.rawFramePeak = 0.125f;
        r.adaptiveSustainGain = 1.0f;
        r.suppressedFrameMagnitude = 0.0625f;
        r.rawInputPeak = 0.125f;
        r.rawPeak = 0.375f;
        r.detectorSignal = 0.75f;
        r.displayPeakLocal = 2.0f;
        r.triggerSignalTarget = 0.5f;
        r.triggerSignal = 0.5f;
        r.normalizedTimingNovelty = 3.5f;
        r.frontScore = 1.5f;
        r.frontRise = -0.25f;
        r.frontRatio = 2.5f;
        r.lowBandNovelty = 0.001953125f;
        r.midBandNovelty = 0.0f;
        r.highBandNovelty = 18014398509481984.0f; // 2^54: past 10^15, scientific
        r.lowBandRise = -0.5f;
        r.midBandRise = 0.5f;
        r.highBandRise = 0.0f;
        r.detectorBandMask = 5;
        r.detectorStrongBandMask = 4;
        r.frontTrackerActive = 1;
        r.frontTrackerPeakSignal = 0.5f;
        r.frontTrackerPeakNovelty = 4.0f;
        r.frontTrackerFrontRiseEvidence = 0.0078125f;
        r.frontTrackerDurationSamples = 12;
        r.frontTrackerBandConfirmed = 1;
        r.candidateStart = 0;
        r.candidateRejected = 0;
        r.accepted = 1;
        r.inHardHold = 1;
        r.thresholdGatePassed = 1;
        r.noveltyGatePassed = 0;
        r.frontGatePassed = 1;
        r.bandGatePassed = 0;
        r.suppressorPhase = 2;
        r.suppressorGain = 0.0625f;
        r.suppressorSuppressionDb = 24.0f;
        r.suppressorFastEnv = 0.5f;
        r.suppressorBodyEnv = 0.25f;
        r.suppressorHoldEnv = 0.75f;
        r.suppressorReopenReferenceEnv = 0.125f;
        r.bodyAgeSamples = 648;
        r.tailAgeSamples = 17;
        r.reopenCooldownSamples = 0;
        r.samplesSinceAcceptedHit = -1;
        return r;
    }
}

TEST (DetectionDebugLog, HeaderNamesTheFiftyEightColumns)
{
    EXPECT_EQ (Processor::signalDebugHeaderLine(),
               "block,streamSample,timingSample,sampleRate,detailPercent,thresholdDb,thresholdAmp,sensitivity,holdMs,"
               "bodyHoldMs,inputHpfHz,inputLpfHz,rawFramePeak,adaptiveSustainGain,suppressedFrameMagnitude,"
               "rawInputPeak,rawPeak,detectorSignal,displayPeakLocal,triggerSignalTarget,triggerSignal,"
               "normalizedTimingNovelty,frontScore,frontRise,frontRatio,lowBandNovelty,midBandNovelty,"
               "highBandNovelty,lowBandRise,midBandRise,highBandRise,detectorBandMask,detectorStrongBandMask,"
               "frontTrackerActive,frontTrackerPeakSignal,frontTrackerPeakNovelty,frontTrackerFrontRiseEvidence,"
               "frontTrackerDurationSamples,frontTrackerBandConfirmed,candidateStart,candidateRejected,accepted,"
               "inHardHold,thresholdGatePassed,noveltyGatePassed,frontGatePassed,bandGatePassed,suppressorPhase,"
               "suppressorGain,suppressorSuppressionDb,suppressorFastEnv,suppressorBodyEnv,suppressorHoldEnv,"
               "suppressorReopenReferenceEnv,bodyAgeSamples,tailAgeSamples,reopenCooldownSamples,"
               "samplesSinceAcceptedHit\n");
    EXPECT_EQ (split (withoutLineFeed (Processor::signalDebugHeaderLine())).size(), 58u);
}

TEST (DetectionDebugLog, ARecordPrintsEveryColumnInItsFormat)
{
    // Float fields print with nine digits after the point; counts, masks and flags print as plain
    // integers.
    const auto line = Processor::formatSignalDebugLine (exampleRecord());

    expectColumns (line, {
        { "block", "7" },
        { "streamSample", "123456" },
        { "timingSample", "-1" },
        { "sampleRate", "48000.000000000" },
        { "detailPercent", "0.500000000" }, // the fraction, not a percentage
        { "thresholdDb", "-46.000000000" },
        { "thresholdAmp", "0.100000001" },  // the float nearest 0.1, nine decimals
        { "sensitivity", "1.000000000" },
        { "holdMs", "15.000000000" },
        { "bodyHoldMs", "13.500000000" },
        { "inputHpfHz", "58.000000000" },
        { "inputLpfHz", "20000.000000000" },
        { "rawFramePeak", "0.125000000" },
        { "adaptiveSustainGain", "1.000000000" },
        { "suppressedFrameMagnitude", "0.062500000" },
        { "rawInputPeak", "0.125000000" },
        { "rawPeak", "0.375000000" },
        { "detectorSignal", "0.750000000" },
        { "displayPeakLocal", "2.000000000" },
        { "triggerSignalTarget", "0.500000000" },
        { "triggerSignal", "0.500000000" },
        { "normalizedTimingNovelty", "3.500000000" },
        { "frontScore", "1.500000000" },
        { "frontRise", "-0.250000000" },
        { "frontRatio", "2.500000000" },
        { "lowBandNovelty", "0.001953125" },
        { "midBandNovelty", "0.000000000" },
        { "highBandNovelty", "1.801439851e+16" },
        { "lowBandRise", "-0.500000000" },
        { "midBandRise", "0.500000000" },
        { "highBandRise", "0.000000000" },
        { "detectorBandMask", "5" },
        { "detectorStrongBandMask", "4" },
        { "frontTrackerActive", "1" },
        { "frontTrackerPeakSignal", "0.500000000" },
        { "frontTrackerPeakNovelty", "4.000000000" },
        { "frontTrackerFrontRiseEvidence", "0.007812500" },
        { "frontTrackerDurationSamples", "12" },
        { "frontTrackerBandConfirmed", "1" },
        { "candidateStart", "0" },
        { "candidateRejected", "0" },
        { "accepted", "1" },
        { "inHardHold", "1" },
        { "thresholdGatePassed", "1" },
        { "noveltyGatePassed", "0" },
        { "frontGatePassed", "1" },
        { "bandGatePassed", "0" },
        { "suppressorPhase", "2" },
        { "suppressorGain", "0.062500000" },
        { "suppressorSuppressionDb", "24.000000000" },
        { "suppressorFastEnv", "0.500000000" },
        { "suppressorBodyEnv", "0.250000000" },
        { "suppressorHoldEnv", "0.750000000" },
        { "suppressorReopenReferenceEnv", "0.125000000" },
        { "bodyAgeSamples", "648" },
        { "tailAgeSamples", "17" },
        { "reopenCooldownSamples", "0" },
        { "samplesSinceAcceptedHit", "-1" },
    });

    // Plain ASCII, no spaces, no quoting, one line feed at the end.
    EXPECT_EQ (line.find (' '), std::string::npos);
    EXPECT_EQ (line.find ('"'), std::string::npos);
    // The first line feed found is the last character, so the line holds exactly one, at its end.
    EXPECT_EQ (line.find ('\n'), line.size() - 1);
}

TEST (DetectionDebugLog, TheOverflowLineCarriesTheDroppedCount)
{
    // The overflow record takes the block number, the sample rate and the dropped count. Stream
    // and timing samples are -1, both gains are 1, and the dropped count lands in
    // samplesSinceAcceptedHit.
    const auto line = Processor::formatSignalDebugLine (Processor::makeOverflowRecord (9, 44100.0, 4464));

    std::vector<Column> columns;
    const auto names = split (withoutLineFeed (Processor::signalDebugHeaderLine()));
    for (const auto& name : names)
    {
        // Every other field is 0, printed in its column's format.
        static const std::set<std::string> integers { "block", "streamSample", "timingSample",
                                                      "frontTrackerDurationSamples", "bodyAgeSamples",
                                                      "tailAgeSamples", "reopenCooldownSamples",
                                                      "samplesSinceAcceptedHit", "detectorBandMask",
                                                      "detectorStrongBandMask", "frontTrackerActive",
                                                      "frontTrackerBandConfirmed", "candidateStart",
                                                      "candidateRejected", "accepted", "inHardHold",
                                                      "thresholdGatePassed", "noveltyGatePassed",
                                                      "frontGatePassed", "bandGatePassed", "suppressorPhase" };
        // Names are filled in after this loop. The columns hold c_str() pointers into `names`,
        // which stays alive and unchanged until the comparison.
        columns.push_back ({ nullptr, integers.count (name) > 0 ? "0" : "0.000000000" });
    }
    for (size_t k = 0; k < names.size(); ++k)
        columns[k].name = names[k].c_str();

    // Replaces the expected text of the column with the given name; an unknown name matches
    // nothing and changes nothing.
    const auto set = [&] (const char* name, const char* text)
    {
        for (auto& column : columns)
            if (std::string (column.name) == name)
                column.text = text;
    };
    set ("block", "9");
    set ("streamSample", "-1");
    set ("timingSample", "-1");
    set ("sampleRate", "44100.000000000");
    set ("adaptiveSustainGain", "1.000000000");
    set ("suppressorGain", "1.000000000");
    set ("samplesSinceAcceptedHit", "4464");

    expectColumns (line, columns);
}

TEST (DetectionDebugLog, TheRecordCarriesTheDetectorsValues)
{
    struct Case
    {
        float detail;
        float sensitivity;
        float retriggerMs;
        float hpf;
        float lpf;
        float thresholdDb;
        float sensitivityFactor;
    };
    // "detail" through the threshold map, "sensitivity" through 0.22 + 0.78 x (x / 0.8)^0.72.
    const Case cases[] {
        { 0.5f, 0.4f, 15.0f, 58.0f, 20000.0f, -19.0f, 0.22f + 0.78f * std::pow (0.5f, 0.72f) },
        { 0.0f, 0.0f, 8.0f, 24.0f, 1000.0f, -8.5f, 0.22f },
        { 1.0f, 0.8f, 250.0f, 2000.0f, 12000.0f, -46.0f, 1.0f },
        { 0.25f, 0.2f, 40.0f, 100.0f, 5000.0f, -13.0f, 0.22f + 0.78f * std::pow (0.25f, 0.72f) },
    };

    // For example, sensitivity 0.4 gives (0.4 / 0.8)^0.72 = 0.5^0.72, and 0.8 gives 0.22 + 0.78 =
    // 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("detail " + std::to_string (c.detail) + ", sensitivity " + std::to_string (c.sensitivity));
        auto processor = makeProcessor (rate, [&] (Processor& p)
        {
            setParameter (p, VastrinParameters::detail, c.detail);
            setParameter (p, VastrinParameters::sensitivity, c.sensitivity);
            setParameter (p, VastrinParameters::retrigger, c.retriggerMs);
            setParameter (p, VastrinParameters::inputHPF, c.hpf);
            setParameter (p, VastrinParameters::inputLPF, c.lpf);
        });

        Record atAcceptance {};
        auto acceptances = 0;
        // One full-band 0.9 burst at 100 ms in 200 ms of input. The record taken on the sample
        // with `accepted` set is kept for the gate checks below.
        const auto input = pattern (ms (200), { ms (100) }, [] (int) { return makeHit (Band::full, 0.9f, 0.03, ms (90), 3); });
        run (*processor, input, [&] (Processor& p, std::int64_t)
        {
            const auto r = p.makeSignalDebugRecord();
            if (r.accepted != 0)
            {
                atAcceptance = r;
                ++acceptances;
            }
        });

        // After the run the record must mirror the processor's counters, rate and settings. That
        // includes the threshold both in dB and as amplitude 10^(dB/20), the hold time from the
        // retrigger parameter, and a body hold of 13.5 ms in every case. The filter frequencies
        // are compared loosely because the parameters store quantised values.
        const auto r = processor->makeSignalDebugRecord();
        EXPECT_EQ (r.block, processor->processedBlockCount);
        EXPECT_EQ (r.timingSample, processor->inputStage.detectorClock);
        EXPECT_EQ (r.streamSample, processor->inputStage.streamSampleCount);
        EXPECT_EQ (r.sampleRate, 48000.0f);
        EXPECT_FLOAT_EQ (r.detailPercent, c.detail);
        EXPECT_NEAR (r.thresholdDb, c.thresholdDb, 1.0e-4f);
        EXPECT_FLOAT_EQ (r.thresholdAmp, std::pow (10.0f, r.thresholdDb / 20.0f));
        EXPECT_NEAR (r.sensitivity, c.sensitivityFactor, 1.0e-5f);
        EXPECT_EQ (r.holdMs, c.retriggerMs);
        EXPECT_EQ (r.bodyHoldMs, 13.5f);
        EXPECT_NEAR (r.inputHpfHz, c.hpf, 0.01f);
        EXPECT_NEAR (r.inputLpfHz, c.lpf, 0.5f);
        EXPECT_EQ (r.rawFramePeak, r.rawInputPeak);
        EXPECT_EQ (r.suppressorPhase, processor->onsetDetector.suppressorPhase);
        EXPECT_EQ (r.samplesSinceAcceptedHit, processor->onsetTracker.samplesSinceAcceptedHit);

        // A 0.9 burst passes every threshold of the table except the highest ones only at low sensitivity.
        if (c.detail < 0.1f)
            continue;
        // At acceptance every gate passed, the hard hold began, and the counter since the last
        // accepted hit restarted at 0.
        ASSERT_EQ (acceptances, 1);
        EXPECT_EQ (atAcceptance.thresholdGatePassed, 1);
        EXPECT_EQ (atAcceptance.noveltyGatePassed, 1);
        EXPECT_EQ (atAcceptance.frontGatePassed, 1);
        EXPECT_EQ (atAcceptance.bandGatePassed, 1);
        EXPECT_EQ (atAcceptance.inHardHold, 1);
        EXPECT_EQ (atAcceptance.samplesSinceAcceptedHit, 0);
        EXPECT_EQ (atAcceptance.candidateRejected, 0);
    }
}

TEST (DetectionDebugLog, ARejectedHitIsMarked)
{
    // The second of two hits inside the retrigger time completes but is dropped.
    auto processor = makeProcessor (rate, [] (Processor& p) { setParameter (p, VastrinParameters::retrigger, 100.0f); });
    auto accepted = 0;
    auto rejected = 0;
    auto starts = 0;
    const auto input = pattern (ms (300), { ms (100), ms (160) }, [] (int k) { return makeHit (Band::full, 0.9f, 0.03, ms (90), k + 3); });
    run (*processor, input, [&] (Processor& p, std::int64_t)
    {
        const auto r = p.makeSignalDebugRecord();
        accepted += r.accepted;
        rejected += r.candidateRejected;
        starts += r.candidateStart;
    });

    EXPECT_EQ (accepted, 1);
    EXPECT_GE (rejected, 1);
    EXPECT_GE (starts, accepted + rejected);
}

#if VASTRIN_DETECTION_DEBUG_LOG

namespace
{
    int countLines (const juce::File& file)
    {
        // trimEnd removes the final line feed so fromLines does not count an empty last line.
        return juce::StringArray::fromLines (file.loadFileAsString().trimEnd()).size();
    }
}

TEST (DetectionDebugLog, WritesTheHeaderAndOneLinePerSample)
{
    fixtures::ScopedTempHome home;
    const auto file = Processor::getDetectionDebugLogFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Content already in the log file is replaced by the header as soon as the processor is made.
    ASSERT_TRUE (file.replaceWithText ("left by an earlier processor\n"));

    auto processor = makeProcessor();
    EXPECT_EQ (file.loadFileAsString().toStdString(), Processor::signalDebugHeaderLine());

    run (*processor, pattern (ms (50), { ms (20) }, [] (int) { return makeHit (Band::full, 0.9f, 0.03, ms (20), 1); }));
    processor->flushDetectionDebugLog();

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    // One header line plus one line per sample of the 50 ms input. The stream and timing fields
    // count samples from 0, so line i holds sample i - 1.
    ASSERT_EQ (lines.size(), 1 + ms (50));
    EXPECT_EQ (lines[0].toStdString() + "\n", Processor::signalDebugHeaderLine());
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = split (lines[i].toStdString());
        ASSERT_EQ (fields.size(), 58u) << i;
        ASSERT_EQ (fields[1], std::to_string (i - 1)) << i; // streamSample
        ASSERT_EQ (fields[2], std::to_string (i - 1)) << i; // timingSample
    }
}

TEST (DetectionDebugLog, AFullRingDropsAndCountsRecords)
{
    fixtures::ScopedTempHome home;
    const auto file = Processor::getDetectionDebugLogFile();
    auto processor = makeProcessor();

    // Feeding ring size + 4464 samples before any flush fills the ring and drops 4464 records. The
    // flush then writes the ring followed by one overflow line.
    const auto extra = 4464;
    ProcessorRunner::processInBlocks (*processor, silence ((int) Processor::signalDebugRingSize + extra), { 512 });
    processor->flushDetectionDebugLog();

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 1 + (int) Processor::signalDebugRingSize + 1);
    // In the overflow line, field 0 is the block count, 13 is adaptiveSustainGain, 48 is
    // suppressorGain, and 57 (samplesSinceAcceptedHit) carries the dropped count.
    const auto overflow = split (lines[lines.size() - 1].toStdString());
    ASSERT_EQ (overflow.size(), 58u);
    EXPECT_EQ (overflow[0], std::to_string (processor->processedBlockCount));
    EXPECT_EQ (overflow[1], "-1");
    EXPECT_EQ (overflow[2], "-1");
    EXPECT_EQ (overflow[13], "1.000000000");
    EXPECT_EQ (overflow[48], "1.000000000");
    EXPECT_EQ (overflow[57], std::to_string (extra));

    // The ring drained: the next flush writes only what came since.
    ProcessorRunner::processInBlocks (*processor, silence (100), { 100 });
    processor->flushDetectionDebugLog();
    // The header, the full ring and the one overflow line from before, plus the 100 new lines,
    // with no second overflow line.
    EXPECT_EQ (countLines (file), 1 + (int) Processor::signalDebugRingSize + 1 + 100);
}

TEST (DetectionDebugLog, WithoutAFolderThePluginRunsAndTheRingCounts)
{
    fixtures::ScopedTempHome home;
    // The log's folder cannot be created: a file stands where it should be.
    ASSERT_TRUE (Processor::getDetectionDebugLogFile().getParentDirectory().replaceWithText ("not a folder"));

    // The processor is still made, with the log closed. Nothing drains the ring, so the 10 records
    // beyond its size are counted as dropped and the flush leaves the count at 10.
    auto processor = makeProcessor();
    EXPECT_FALSE (processor->debugLogOpen);
    ProcessorRunner::processInBlocks (*processor, silence ((int) Processor::signalDebugRingSize + 10), { 512 });
    processor->flushDetectionDebugLog();

    EXPECT_EQ (processor->signalDebugDroppedCount.load(), 10);
    EXPECT_FALSE (Processor::getDetectionDebugLogFile().exists());
}

#else

TEST (DetectionDebugLog, WithoutTheBuildOptionNothingTouchesTheDisk)
{
    fixtures::ScopedTempHome home;
    const auto file = Processor::getDetectionDebugLogFile();

    {
        // No folder is created for it.
        auto processor = makeProcessor();
        run (*processor, pattern (ms (50), { ms (20) }, [] (int) { return makeHit (Band::full, 0.9f, 0.03, ms (20), 1); }));
        processor->flushDetectionDebugLog();
        // Running, flushing and releasing resources all happen without creating the log's folder.
        processor->releaseResources();
    }
    EXPECT_FALSE (file.getParentDirectory().exists());

    // And a file that is there stays as it is.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // "kept" is written with a line feed ending, then a processor runs and flushes, and the
    // content must come back unchanged.
    ASSERT_TRUE (file.replaceWithText ("kept\n", false, false, "\n"));
    {
        auto processor = makeProcessor();
        run (*processor, silence (256));
        processor->flushDetectionDebugLog();
    }
    EXPECT_EQ (file.loadFileAsString().toStdString(), "kept\n");
}

#endif
