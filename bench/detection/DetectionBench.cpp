/*
 * Measures how well the processor's onset detection finds drum hits, using synthetic tracks and
 * tracks built from recorded kits. Each track is fed block by block through a new processor whose
 * only loaded sample is a one-sample marker, so every non-zero output sample marks a voice start,
 * shifted back by the reported latency. playedOnsets produces these positions and evaluate matches
 * them one to one against the track's known attacks in each window, then derives timing
 * statistics. main writes one CSV row per track and block size. The Markdown report shows the
 * first block size in full and later sizes only for tracks whose onsets changed.
 */
#include "AudioFixtures.h"
#include "DrumTracks.h"
#include "KitTracks.h"
#include "OnsetEvaluation.h"
#include "engine/Parameters.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

// Detection quality: drum tracks with known onsets go through the processor at 48 kHz with a sample loaded;
// the start of every voice it plays, one look-ahead later, is a detected onset. Prints a Markdown report
// (per track precision, recall and F-measure at +-2, +-5 and +-10 ms and the timing error) and writes a CSV.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using drumtracks::Track;

    // Must stay in ascending order: timingWindowMs, the falseTriggers count in evaluate and
    // describeHits all take the last element as the widest window, and csvHeader names exactly
    // these three windows.
    constexpr int windowsMs[] { 2, 5, 10 };
    // Timing errors are taken over the hits found within the widest window: a tail taken for a hit 20 ms after
    // a missed one is a miss and a false trigger, not a hit played 20 ms late.
    constexpr int timingWindowMs = windowsMs[std::size (windowsMs) - 1];

    struct Options
    {
        // Every track runs once per size; the first size is the reference that the report compares
        // the others against.
        std::vector<int> blockSizes { 64, 512 };
        juce::File kitFolder = kittracks::defaultKitFolder();
        // Relative --csv and --kits paths are resolved against the working directory, but this
        // default sits beside the executable.
        juce::File csv = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("detection-quality.csv");
        // Empty keeps every track; otherwise a track runs only when its name contains this text,
        // case-sensitively as juce::String::contains matches.
        juce::String only;
        // ID and plain-value pairs applied in the given order, so a later --set of the same ID
        // wins; a --set of the mix is overridden in playedOnsets.
        std::vector<std::pair<juce::String, float>> parameters;
        bool verbose = false;
    };

    void printUsage()
    {
        std::cerr << "usage: vastrin_detection [--csv FILE] [--kits FOLDER] [--only TEXT] [--blocks 64,512]\n"
                     "                         [--set PARAMETER=VALUE]... [--verbose]\n"
                     "Prints the Markdown report on standard output and writes the CSV (default\n"
                     "detection-quality.csv beside the program). --only keeps the tracks whose name contains TEXT; --set\n"
                     "changes a parameter by its ID and plain value (e.g. --set detail=0.8); --verbose\n"
                     "lists every hit and every false trigger on standard error.\n";
    }

    // Options that take a value consume the next argument by advancing i. Returns false on an
    // unknown argument, on an option missing its value, or on --blocks with no positive size, and
    // main then prints the usage and exits with 2.
    bool parseOptions (int argc, char** argv, Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);
            // An option given last with no value falls through to the final else and fails the
            // parse.
            const auto hasValue = i + 1 < argc;
            if (argument == "--csv" && hasValue)
                options.csv = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--kits" && hasValue)
                options.kitFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            else if (argument == "--only" && hasValue)
                options.only = argv[++i];
            else if (argument == "--blocks" && hasValue)
            {
                // A later --blocks replaces the sizes instead of adding to them; tokens that are
                // not positive integers are dropped, so "64,0,abc,256" gives 64 and 256.
                options.blockSizes.clear();
                for (const auto& size : juce::StringArray::fromTokens (argv[++i], ",", ""))
                    if (size.getIntValue() > 0)
                        options.blockSizes.push_back (size.getIntValue());
                if (options.blockSizes.empty())
                    return false;
            }
            else if (argument == "--set" && hasValue && juce::String (argv[i + 1]).contains ("="))
            {
                // Splits at the first '='; a value that is not a number becomes 0 through
                // getFloatValue, e.g. "detail=" sets detail to 0.
                const juce::String setting (argv[++i]);
                options.parameters.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                                 setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
            }
            else if (argument == "--verbose")
                options.verbose = true;
            else
                return false;
        }
        return true;
    }

    // Converts the plain value into the parameter's normalised 0..1 range before setting it.
    // Returns false for an unknown ID, which playedOnsets can ignore because main has already
    // refused unknown IDs.
    bool setParameter (Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        return true;
    }

    // The sample every hit plays: one full-scale sample, then silence, so each voice start is one non-zero
    // output sample (two hits on the same output sample would count once).
    juce::File writeMarkerSample (const juce::File& folder)
    {
        const auto file = folder.getChildFile ("marker.wav");
        auto marker = fixtures::makeImpulse (1, drumtracks::samplesOf (20.0), 0);
        // An empty File is returned on failure, and main tests for it by comparing with
        // juce::File().
        if (! fixtures::writeWav (file, marker, drumtracks::rate))
            return {};
        return file;
    }

    // The onset of every voice the processor starts for `track`, in `blockSize`-sample blocks.
    std::vector<int> playedOnsets (const Track& track, int blockSize, const juce::File& marker, const Options& options)
    {
        // A new processor for each track and block size, so no voice, detector state or parameter
        // change carries over from the previous run.
        Processor processor;
        auto layout = processor.getBusesLayout();
        // Both buses are forced to stereo because the loop below copies two track channels in and
        // reads two channels out.
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        processor.setBusesLayout (layout);

        for (const auto& [id, value] : options.parameters)
            setParameter (processor, id, value);
        // Set after the --set values, so the mix is 1 whatever the command line says.
        setParameter (processor, VastrinParameters::mix, 1.0f); // only the samples: every output sample is a voice

        // Every processBlock call below passes exactly blockSize samples, the size prepared here.
        processor.setRateAndBufferSizeDetails (drumtracks::rate, blockSize);
        processor.prepareToPlay (drumtracks::rate, blockSize);

        Processor::SampleLoadReport report;
        // On failure the whole benchmark exits with status 1, since no onset could be measured for
        // any track.
        if (! processor.loadSampleSetIntoActiveSlot ({ marker }, &report, marker.getParentDirectory().getFullPathName()))
        {
            std::cerr << "could not load the marker sample: " << report.message << "\n";
            std::exit (1);
        }

        // Read after prepareToPlay and the sample load. Each detected position is shifted back by
        // this amount.
        const auto latency = processor.latencySamples;
        const auto length = track.audio.getNumSamples();
        // Runs latency plus one block past the track's end so hits near the end still produce
        // their delayed voice. For example, 48000 samples with 480 latency and 512-sample blocks
        // give a total of 48992, which the loop covers in 96 blocks of 49152 samples.
        const auto total = length + latency + blockSize;
        // At least two channels even if the processor reports fewer, since the copy and the onset
        // scan always touch channels 0 and 1.
        const auto channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;

        std::vector<int> onsets;
        for (int start = 0; start < total; start += blockSize)
        {
            buffer.clear();
            // The last partial block copies only the remaining samples; past the track's end count
            // is zero or negative, no copy happens, and the silent block only lets delayed voices
            // come out.
            const auto count = std::min (blockSize, length - start);
            for (int channel = 0; channel < 2 && count > 0; ++channel)
                buffer.copyFrom (channel, 0, track.audio, channel, start, count);

            // The MIDI buffer is never filled; the same empty buffer is passed on every block.
            processor.processBlock (buffer, midi);

            // Scans the whole block, including the padding after the track. Subtracting the
            // latency turns an output position into a track position, which is negative for a
            // voice that sounds within the first latency samples.
            for (int i = 0; i < blockSize; ++i)
                if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
                    onsets.push_back (start + i - latency);
        }
        return onsets;
    }

    // One report row for one track at one block size; scores has one entry per element of
    // windowsMs, in the same order.
    struct Result
    {
        std::string track;
        int blockSize = 0;
        int hits = 0;
        int played = 0;
        int falseTriggers = 0; // played onsets matched to no hit within the widest window
        float quietestHitDb = 0.0f;
        onseteval::Scores scores[std::size (windowsMs)];
        double medianAbsMs = 0.0, p90AbsMs = 0.0, signedMedianMs = 0.0, earliestMs = 0.0, latestMs = 0.0;
        // The raw played onsets, kept for the block-size comparison in main and for describeHits.
        std::vector<int> onsets;
    };

    // At the 48 kHz rate, 48 samples give 1 ms.
    double toMs (double samples) { return samples * 1000.0 / drumtracks::rate; }

    // Takes onsets by value so they can be moved into the result. Each window is matched
    // separately, so a played onset can count as a hit at ±10 ms and as a false trigger at ±2 ms.
    // For example, 40 hits and 42 played onsets with 39 matched at ±10 ms give 3 false triggers.
    Result evaluate (const Track& track, int blockSize, std::vector<int> onsets)
    {
        Result result;
        result.track = track.name;
        result.blockSize = blockSize;
        result.hits = (int) track.attacks.size();
        result.played = (int) onsets.size();
        result.quietestHitDb = track.quietestHitDb;

        for (size_t w = 0; w < std::size (windowsMs); ++w)
        {
            const auto matching = onseteval::match (track.attacks, onsets, drumtracks::samplesOf (windowsMs[w]));
            result.scores[w] = onseteval::scores (matching.matched, result.hits, result.played);
            // Overwritten on each pass, so the count left is from the last and widest window.
            result.falseTriggers = result.played - matching.matched; // the widest window comes last
        }

        // The same window as the last pass above, so the timing errors come from the same
        // one-to-one pairs that set falseTriggers.
        const auto timing = onseteval::match (track.attacks, onsets, drumtracks::samplesOf (timingWindowMs));
        std::vector<double> absolute, signedErrors;
        // Errors are the played minus the true onset in samples, so negative means early; the
        // quantiles at 0 and 1 are the earliest and latest error.
        for (const auto error : timing.errors)
        {
            signedErrors.push_back (toMs (error));
            absolute.push_back (std::abs (toMs (error)));
        }
        result.medianAbsMs = onseteval::quantile (absolute, 0.5);
        result.p90AbsMs = onseteval::quantile (absolute, 0.9);
        result.signedMedianMs = onseteval::quantile (signedErrors, 0.5);
        result.earliestMs = onseteval::quantile (signedErrors, 0.0);
        result.latestMs = onseteval::quantile (signedErrors, 1.0);
        result.onsets = std::move (onsets);
        return result;
    }

    // The precision is passed at run time through %.*f, and sign forces a + on positive values,
    // e.g. fixed (1.5, 2, true) gives "+1.50".
    std::string fixed (double value, int decimals, bool sign = false)
    {
        char text[32];
        std::snprintf (text, sizeof (text), sign ? "%+.*f" : "%.*f", decimals, value);
        return text;
    }

    // Every true onset with its played onset (matched within the widest window, one to one), and every played
    // onset left over with its distance to the nearest true onset.
    void describeHits (const Track& track, const Result& result)
    {
        // Matching is repeated here instead of being stored in Result. pairs holds indices into
        // attacks and onsets, which playedFor and matched turn into per-hit and per-onset lookups;
        // -1 in playedFor means the hit was missed.
        const auto matching = onseteval::match (track.attacks, result.onsets, drumtracks::samplesOf (windowsMs[std::size (windowsMs) - 1]));
        std::vector<int> playedFor (track.attacks.size(), -1);
        std::vector<bool> matched (result.onsets.size(), false);
        for (const auto& [hit, played] : matching.pairs)
        {
            playedFor[(size_t) hit] = result.onsets[(size_t) played];
            matched[(size_t) played] = true;
        }

        std::cerr << track.name << " (" << result.blockSize << "-sample blocks)\n";
        for (size_t k = 0; k < track.attacks.size(); ++k)
        {
            std::cerr << "  hit at " << track.attacks[k];
            if (playedFor[k] >= 0)
                std::cerr << ": played " << fixed (toMs (playedFor[k] - track.attacks[k]), 2, true) << " ms\n";
            else
                std::cerr << ": missed\n";
        }
        for (size_t k = 0; k < result.onsets.size(); ++k)
        {
            if (matched[k])
                continue;
            const auto onset = result.onsets[k];
            // With no attacks, nearest stays the onset itself and the distance prints as +0.00 ms.
            // Only a strictly smaller distance replaces nearest, so a tie keeps the attack that
            // comes first in the list.
            auto nearest = track.attacks.empty() ? onset : track.attacks.front();
            for (const auto attack : track.attacks)
                if (std::abs (attack - onset) < std::abs (nearest - onset))
                    nearest = attack;
            std::cerr << "  false trigger at " << onset << " (" << fixed (toMs (onset - nearest), 2, true)
                      << " ms from the hit at " << nearest << ")\n";
        }
    }

    std::string scoreCell (const onseteval::Scores& s)
    {
        // Markdown bold on the F-measure; the three figures share one cell per window.
        return fixed (s.precision, 2) + " / " + fixed (s.recall, 2) + " / **" + fixed (s.fMeasure, 2) + "**";
    }

    // Cells follow tableHeader's column order. One score cell is added per entry of windowsMs, so
    // a new window also needs a new header column.
    std::string tableRow (const Result& r)
    {
        std::string row = "| " + r.track + " | " + std::to_string (r.hits) + " | " + fixed (r.quietestHitDb, 0)
                          + " | " + std::to_string (r.played) + " | " + std::to_string (r.falseTriggers);
        for (const auto& s : r.scores)
            row += " | " + scoreCell (s);
        row += " | " + fixed (r.medianAbsMs, 2) + " | " + fixed (r.p90AbsMs, 2) + " | " + fixed (r.signedMedianMs, 2, true)
               + " | " + fixed (r.earliestMs, 2, true) + " | " + fixed (r.latestMs, 2, true) + " |";
        return row;
    }

    const char* tableHeader()
    {
        return "| track | hits | quietest hit (dBFS) | played | false | ±2 ms P / R / F | ±5 ms P / R / F | ±10 ms P / R / F "
               "| median abs. error (ms) | p90 abs. error (ms) | signed median (ms) | earliest (ms) | latest (ms) |\n"
               "|---|--:|--:|--:|--:|---|---|---|--:|--:|--:|--:|--:|";
    }

    // The track name is wrapped in double quotes, and the numbers carry more decimals than the
    // Markdown table.
    std::string csvRow (const Result& r)
    {
        std::ostringstream row;
        row << '"' << r.track << "\"," << r.blockSize << ',' << r.hits << ',' << fixed (r.quietestHitDb, 1) << ','
            << r.played << ',' << r.falseTriggers;
        for (const auto& s : r.scores)
            row << ',' << fixed (s.precision, 4) << ',' << fixed (s.recall, 4) << ',' << fixed (s.fMeasure, 4);
        row << ',' << fixed (r.medianAbsMs, 3) << ',' << fixed (r.p90AbsMs, 3) << ',' << fixed (r.signedMedianMs, 3)
            << ',' << fixed (r.earliestMs, 3) << ',' << fixed (r.latestMs, 3);
        return row.str();
    }

    const char* csvHeader()
    {
        // The column names spell out the 2, 5 and 10 ms windows in the order in which csvRow
        // writes the scores.
        return "track,block_size,hits,quietest_hit_dbfs,played,false_triggers,p_2ms,r_2ms,f_2ms,p_5ms,r_5ms,f_5ms,p_10ms,r_10ms,f_10ms,"
               "median_abs_error_ms,p90_abs_error_ms,signed_median_error_ms,earliest_error_ms,latest_error_ms";
    }

    std::string settingsText (const Options& options)
    {
        // The defaults named here are a fixed string and are not read from the processor.
        if (options.parameters.empty())
            return "default parameters (threshold -19 dB, sensitivity 0.4, retrigger 15 ms, studio look-ahead)";

        // Only the --set values are listed; the forced mix of 1 is not.
        std::string text = "default parameters except";
        for (const auto& [id, value] : options.parameters)
            text += " " + id.toStdString() + " = " + juce::String (value).toStdString();
        return text;
    }
}

// Exits with 2 for bad options or an unknown parameter, with 1 when the marker or the CSV cannot
// be written or a sample load fails, and with 0 otherwise.
int main (int argc, char** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        printUsage();
        return 2;
    }

    // JUCE stays initialised for the whole run and is shut down when main returns, after every
    // processor is gone.
    const juce::ScopedJuceInitialiser_GUI juce;
    const fixtures::ScopedTempHome home; // the processor reads and may write its settings there
    const fixtures::TempFolder folder;
    // Every processor below loads this one file from the temporary folder.
    const auto marker = writeMarkerSample (folder.get());
    if (marker == juce::File())
    {
        std::cerr << "could not write the marker sample in " << folder.get().getFullPathName() << "\n";
        return 1;
    }

    {
        // Destroyed at the end of this scope, before any track runs.
        Processor probe; // unknown parameter IDs are refused before anything runs
        for (const auto& [id, value] : options.parameters)
            if (probe.parameters.getParameter (id) == nullptr)
            {
                std::cerr << "unknown parameter: " << id << "\n";
                return 2;
            }
    }

    std::vector<std::string> skipped;
    // Synthetic tracks come first, then any kit tracks found; a missing kit folder or drum is
    // recorded in skipped instead of ending the run.
    auto tracks = drumtracks::syntheticTracks();
    for (auto& track : kittracks::build (options.kitFolder, skipped))
        tracks.push_back (std::move (track));

    // Opened before any processing, so a bad path fails before the long run starts. Each row is
    // written as soon as its track and block size finish.
    std::ofstream csv (options.csv.getFullPathName().toStdString());
    if (! csv)
    {
        std::cerr << "could not write " << options.csv.getFullPathName() << "\n";
        return 1;
    }
    csv << csvHeader() << "\n";

    // Rows of the first block size; the others are listed only where a voice started elsewhere.
    std::vector<Result> firstRows;
    // Indexed by block-size position; entry 0 stays empty because the first size is the reference.
    std::vector<std::vector<std::string>> differences (options.blockSizes.size());
    for (const auto& track : tracks)
    {
        if (options.only.isNotEmpty() && ! juce::String (track.name).contains (options.only))
            continue;

        std::cerr << "running " << track.name << "\n";
        std::vector<int> firstOnsets;
        for (size_t b = 0; b < options.blockSizes.size(); ++b)
        {
            const auto blockSize = options.blockSizes[b];
            // Each call builds, prepares and runs a new processor, so the run costs one full pass
            // per track and block size.
            const auto result = evaluate (track, blockSize, playedOnsets (track, blockSize, marker, options));
            csv << csvRow (result) << "\n";
            if (options.verbose)
                describeHits (track, result);

            // The first size's onsets become the reference. A later size adds a report row only
            // when its onset list differs in count or in any position, even by one sample with
            // identical scores.
            if (b == 0)
            {
                firstOnsets = result.onsets;
                firstRows.push_back (result);
            }
            else if (result.onsets != firstOnsets)
            {
                differences[b].push_back (tableRow (result));
            }
        }
    }

    // The report goes to standard output, while progress, the verbose listing and skip notices go
    // to standard error, so the two can be redirected apart.
    std::cout << "# Detection quality\n\n"
              << "Generated by `build/bench/vastrin_detection` (source in `bench/detection`, tracks in "
                 "`tests/trigger/DrumTracks.cpp` and `bench/detection/KitTracks.cpp`): every track goes through the "
                 "processor at 48 kHz with "
              << settingsText (options)
              << " and a one-sample marker loaded in the active slot; the start of each voice it plays, one "
                 "look-ahead later, is a detected onset. A hit's true onset is the first sample of its one-shot "
                 "within 40 dB of the one-shot's own peak; bleed is no hit.\n\n"
              << "P / R / F: precision, recall and F-measure of a one-to-one matching within the window (as "
                 "mir_eval computes them). Timing errors (played minus true onset; negative is early) are taken "
                 "over the hits found, matched within ±"
              << timingWindowMs << " ms. Quietest hit: the peak of the track's softest hit. False: played "
                 "onsets matched to no hit within ±" << timingWindowMs << " ms.\n\n"
              << "A recorded one-shot whose file begins with a low sound within 40 dB of its peak before the stick "
                 "or beater strikes (the head's swell as the beater nears it, the room) has its true onset there: "
                 "a voice started where the stick strikes counts as late by that much.\n\n";

    // front() is always valid: the default list has two sizes and parseOptions refuses an empty
    // --blocks.
    std::cout << "## " << options.blockSizes.front() << "-sample blocks\n\n" << tableHeader() << "\n";
    for (const auto& row : firstRows)
        std::cout << tableRow (row) << "\n";

    for (size_t b = 1; b < options.blockSizes.size(); ++b)
    {
        std::cout << "\n## " << options.blockSizes[b] << "-sample blocks\n\n";
        if (differences[b].empty())
        {
            std::cout << "Every voice started on the same sample as with " << options.blockSizes.front()
                      << "-sample blocks, on every track.\n";
            continue;
        }
        std::cout << "Tracks where a voice started elsewhere than with " << options.blockSizes.front()
                  << "-sample blocks:\n\n" << tableHeader() << "\n";
        for (const auto& row : differences[b])
            std::cout << row << "\n";
    }

    // Skipped kits and drums appear both in the report and, below, on standard error.
    if (! skipped.empty())
    {
        std::cout << "\n## Skipped\n\n";
        for (const auto& line : skipped)
            std::cout << "- " << line << "\n";
    }
    for (const auto& line : skipped)
        std::cerr << "skipped " << line << "\n";

    std::cerr << "CSV written to " << options.csv.getFullPathName() << "\n";
    return 0;
}
