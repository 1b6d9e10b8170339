/*
 * Loads the built plug-in as VST3 or LV2 through JUCE's plug-in hosting and drives it the way a
 * host would, for tests. Parameters are looked up by the ID form each format exposes and set from
 * plain values through a fixed range table, with the skew applied only for VST3. State helpers
 * take the processor's own block out of what the host saves and wrap a block back into the host's
 * form. Each hosted block runs under the real-time guard, and only calls whose stack passes
 * through the processor's class fail the test. Latency is read back by processing silent blocks
 * and pumping the message thread until the reported value settles.
 */
#include "HostSupport.h"

#include "ProcessorRunner.h"
#include "RealtimeAttribution.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host
{
    // An environment variable, when set, wins over the path compiled into the build; any format
    // other than "VST3" is treated as LV2.
    juce::String bundlePath (const juce::String& format)
    {
        const auto* variable = format == "VST3" ? "VASTRIN_VST3_BUNDLE" : "VASTRIN_LV2_BUNDLE";
        if (const auto* value = std::getenv (variable))
            return juce::String (value);
        // The fallbacks are the macros of the same names, so a run with no environment set tests
        // the build's own bundles.
        return format == "VST3" ? juce::String (VASTRIN_VST3_BUNDLE) : juce::String (VASTRIN_LV2_BUNDLE);
    }

    // Only the first format whose name matches exactly is used, and only the first description it
    // finds is instantiated; a format name that matches none ends with the "format not available"
    // error.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& formatName, juce::String& error,
                                                           double sampleRate, int blockSize)
    {
        const auto path = bundlePath (formatName);
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();

        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            // LV2 is searched through the bundle's parent folder and then looked up by the
            // plug-in's URI, while VST3 reads the bundle file directly.
            if (formatName == "LV2")
            {
                // JUCE's LV2 hosting knows plug-ins by URI once their folder has been searched.
                format->searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()),
                                               false, false);
                format->findAllTypesForFile (found, JucePlugin_LV2URI_forTests);
            }
            else
            {
                format->findAllTypesForFile (found, path);
            }

            if (found.isEmpty())
            {
                error = "no plug-in found in " + path;
                return nullptr;
            }

            // Any failure from createPluginInstance comes back through the same `error` string,
            // with a null result.
            return formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
        }

        error = "format not available: " + formatName;
        return nullptr;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
    {
        // VST3 exposes the ID's string hash, masked to a non-negative int and written as decimal
        // text, so one ID maps to the same text in every run.
        const auto vst3Id = juce::String ((int) (id.hashCode() & 0x7fffffff));
        // LV2: each parameter is a control port whose symbol is the parameter's ID.
        const auto lv2Id = "sym:" + id;
        // Parameters that are not hosted parameters carry no ID and are skipped; null means
        // neither form matched.
        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (const auto hostedId = withId->getParameterID(); hostedId == vst3Id || hostedId == lv2Id)
                    return parameter;
        return nullptr;
    }

    // The table is built once on first call and its addresses stay valid, so findRange can hand
    // out pointers into it; each entry must match the plug-in's own declared range and skew or
    // conversions drift.
    const std::vector<PlainRange>& plainRanges()
    {
        static const std::vector<PlainRange> ranges {
            { "detail", 0.0f, 1.0f, 1.0f },
            { "sensitivity", 0.0f, 0.8f, 1.0f },
            { "retrigger", 8.0f, 250.0f, 1.0f },
            { "leveling", 0.0f, 1.0f, 1.0f },
            { "mix", 0.0f, 1.0f, 1.0f },
            { "output", -24.0f, 12.0f, 1.0f },
            { "phaseInvert", 0.0f, 1.0f, 1.0f },
            { "bypass", 0.0f, 1.0f, 1.0f },
            { "liveMode", 0.0f, 1.0f, 1.0f },
            { "velocityCurve", -1.0f, 1.0f, 1.0f },
            { "velocityRangeStart", 0.0f, 1.0f, 1.0f },
            { "velocityRangeEnd", 0.0f, 1.0f, 1.0f },
            { "rrMode", 0.0f, 2.0f, 1.0f },
            { "rrReset", 0.0f, 2.0f, 1.0f },
            { "inputHPF", 24.0f, 2000.0f, 0.35f },
            { "inputLPF", 1000.0f, 20000.0f, 0.35f },
            { "sidechainGate", 0.0f, 1.0f, 1.0f },
            { "instanceLinkEnable", 0.0f, 1.0f, 1.0f },
            { "instanceLinkWindowMs", 2.0f, 40.0f, 1.0f },
            { "instanceLinkMode", 0.0f, 1.0f, 1.0f },
            { "inputGain", -24.0f, 24.0f, 1.0f },
        };
        return ranges;
    }

    namespace
    {
        const PlainRange* findRange (const juce::String& id)
        {
            for (const auto& range : plainRanges())
                if (id == range.id)
                    return &range;
            return nullptr;
        }

        // The skew from the table is used only for VST3; for LV2 it is always 1, so the mapping is
        // linear.
        float skewFor (juce::AudioPluginInstance& plugin, const PlainRange& range)
        {
            return plugin.getPluginDescription().pluginFormatName == "LV2" ? 1.0f : range.skew;
        }
    }

    float toNormalised (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue)
    {
        // An ID missing from the table records a test failure and gives 0 rather than aborting the
        // caller.
        const auto* range = findRange (id);
        if (range == nullptr)
        {
            ADD_FAILURE() << "no range for " << id;
            return 0.0f;
        }
        // The plain value is clamped to the range first, then skewed. Example, inputHPF on VST3:
        // 1012 Hz gives (1012 - 24) / 1976 = 0.5, and 0.5 to the power 0.35 is about 0.785; on LV2
        // the same value stays 0.5.
        const auto proportion = juce::jlimit (0.0f, 1.0f, (plainValue - range->start) / (range->end - range->start));
        return std::pow (proportion, skewFor (plugin, *range));
    }

    float toPlain (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue)
    {
        const auto* range = findRange (id);
        if (range == nullptr)
        {
            ADD_FAILURE() << "no range for " << id;
            return 0.0f;
        }
        // The inverse of toNormalised: clamp, undo the skew with the reciprocal power, then scale
        // into the range, so 0.785 on VST3 inputHPF comes back to about 1012 Hz.
        const auto proportion = std::pow (juce::jlimit (0.0f, 1.0f, normalisedValue), 1.0f / skewFor (plugin, *range));
        return range->start + (range->end - range->start) * proportion;
    }

    bool isLv2 (juce::AudioPluginInstance& plugin)
    {
        return plugin.getPluginDescription().pluginFormatName == "LV2";
    }

    namespace
    {
        // The text that comes right before the base64 state string in the saved Turtle; the string
        // runs from just after it to the next double quote.
        constexpr const char* lv2StateKey = ":StateString> \"";
    }

    namespace
    {
        // A single-sample block with as many channels as the wider of the input and output buses,
        // so it fits either layout.
        void runOneSilentSample (juce::AudioPluginInstance& plugin)
        {
            juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(),
                                                          plugin.getTotalNumOutputChannels()), 1);
            silence.clear();
            juce::MidiBuffer midi;
            plugin.processBlock (silence, midi);
        }
    }

    void setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue)
    {
        auto* parameter = findParameter (plugin, id);
        // A missing parameter fails the test and returns at once, before anything is processed.
        ASSERT_NE (parameter, nullptr) << id;

        // An LV2 plug-in takes the ports it finds at its first run after a state as the ones the host held before
        // the state (hosts such as Ardour set a project's ports before its state, and the plug-in sees them only
        // when it runs), and JUCE's LV2 host restores the state into the new instance a preparation makes: a run
        // first puts the value after that. JUCE's LV2 host writes a control port only when it runs the plug-in,
        // and a preparation at another rate or block size makes a new instance from the ports as they were: one
        // silent sample after it writes the value.
        if (isLv2 (plugin))
            runOneSilentSample (plugin);

        // The normalised value follows the format's mapping, so the same plain value reaches both
        // formats as the same setting.
        parameter->setValueNotifyingHost (toNormalised (plugin, id, plainValue));

        if (isLv2 (plugin))
            runOneSilentSample (plugin);
    }

    // Returns an empty block when the LV2 Turtle has no state string or the VST3 data is not
    // readable as XML.
    juce::MemoryBlock processorStateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);

        juce::MemoryBlock state;
        if (isLv2 (plugin))
        {
            const auto turtle = saved.toString();
            const auto start = turtle.indexOf (lv2StateKey);
            if (start >= 0)
            {
                const auto from = start + (int) std::strlen (lv2StateKey);
                // The base64 text is taken from just after the key up to the next double quote.
                state.fromBase64Encoding (turtle.substring (from, turtle.indexOf (from, "\"")));
            }
        }
        else if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        {
            // Only the IComponent child is read; any other sections of the saved XML are ignored.
            if (auto* component = xml->getChildByName ("IComponent"))
                state.fromBase64Encoding (component->getAllSubText());

            // JUCE's VST3 wrapper appends its own section: a zero int64, its private data, that data's size as an
            // int64 and the marker text. The processor's block is what comes before.
            const juce::String marker ("JUCEPrivateData");
            const auto markerSize = (size_t) marker.length();
            const auto* bytes = static_cast<const char*> (state.getData());
            // At least 16 bytes besides the marker are required, so both int64 fields fit before
            // the marker text is compared.
            if (state.getSize() >= markerSize + 16
                && juce::String (juce::CharPointer_UTF8 (bytes + state.getSize() - markerSize),
                                 juce::CharPointer_UTF8 (bytes + state.getSize())) == marker)
            {
                std::uint64_t privateSize = 0;
                // The size field is the 8 bytes just before the marker, stored little-endian,
                // hence the swap on big-endian machines.
                std::memcpy (&privateSize, bytes + state.getSize() - markerSize - 8, 8);
                privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
                // The whole trailer is the private data plus the marker plus both int64 fields;
                // with 100 bytes of private data and the 15-character marker, 131 bytes are cut
                // from the end. A size larger than the block leaves the block as it is.
                const auto trailer = privateSize + markerSize + 16;
                if (trailer <= state.getSize())
                    state.setSize (state.getSize() - (size_t) trailer);
            }
        }
        return state;
    }

    // For LV2 the result depends on the instance's current Turtle, and it is empty when that
    // Turtle holds no state string.
    juce::MemoryBlock hostStateFor (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& processorState)
    {
        juce::MemoryBlock result;
        if (isLv2 (plugin))
        {
            // The saved Turtle of this very instance, with its state string replaced.
            juce::MemoryBlock saved;
            plugin.getStateInformation (saved);
            const auto turtle = saved.toString();
            const auto start = turtle.indexOf (lv2StateKey);
            if (start < 0)
                return result;
            const auto from = start + (int) std::strlen (lv2StateKey);
            // Everything in the Turtle around the string is kept, and only the base64 text between
            // the key and the closing quote is swapped.
            const auto replaced = turtle.substring (0, from) + processorState.toBase64Encoding()
                                + turtle.substring (turtle.indexOf (from, "\""));
            result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
            return result;
        }

        // For VST3 the host form holds only the IComponent section, so the wrapper's private
        // section is absent from what is restored.
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (xml, result);
        return result;
    }

    // Goes through the same save format a host would restore from, so the wrapper's own parsing is
    // part of what the test covers.
    void restoreProcessorState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& processorState)
    {
        const auto hostState = hostStateFor (plugin, processorState);
        plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    juce::MemoryBlock carriedStateOf (const juce::MemoryBlock& processorState)
    {
        const auto* bytes = static_cast<const char*> (processorState.getData());
        const auto size = processorState.getSize();
        // The block needs the "VC2!" tag and its 4-byte length field, and anything shorter or
        // untagged yields an empty result.
        if (size < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
            return {};

        // The carried section starts 9 bytes past the stored little-endian length: a stored length
        // of 20 puts it at byte 29.
        const auto end = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4) + 9;
        // From that start the tag and its length take 16 bytes, and the stored length has to equal
        // exactly the bytes that remain. With the start at 29 and a size of 50, it must say 5 and
        // the carried bytes are 45 to 49.
        if (end + 16 > size || std::memcmp (bytes + end, "VastrCS1", 8) != 0
            || (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + end + 8) != size - end - 16)
            return {};

        return { bytes + end + 16, size - end - 16 };
    }

    std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& processorState)
    {
        // Null when the block was not written by copyXmlToBinary.
        return juce::AudioProcessor::getXmlFromBinary (processorState.getData(), (int) processorState.getSize());
    }

    juce::MemoryBlock stateBlock (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    void pumpMessages (int milliseconds)
    {
        // Runs the dispatch loop on the calling thread for the given time, which lets timers and
        // posted messages from the plug-in run inside the test.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    namespace
    {
        // One silent block, then 40 ms for the messages it caused; the latency the host is told afterwards.
        int latencyAfterSilentRound (juce::AudioPluginInstance& plugin, int blockSize)
        {
            // Processed through processGuarded, so a forbidden call by the processor during
            // latency probing also fails the test.
            juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(),
                                                          plugin.getTotalNumOutputChannels()), blockSize);
            silence.clear();
            juce::MidiBuffer midi;
            processGuarded (plugin, silence, midi);
            // The 40 ms gives the plug-in's message-thread report a chance to reach
            // getLatencySamples before it is read.
            pumpMessages (40);
            return plugin.getLatencySamples();
        }
    }

    int learnLatency (juce::AudioPluginInstance& plugin, int blockSize)
    {
        // Until the value holds over three rounds in a row (up to thirty): a loaded machine may run the
        // plug-in's report timer late, so one unchanged round can still show the value before the change.
        int previous = -1;
        int unchangedRounds = 0;
        // Four equal readings are needed to stop: for 0, 256, 256, 256, 256 the unchanged count
        // goes 0, 0, 1, 2, 3. After thirty rounds the value is returned whether it settled or not.
        for (int round = 0; round < 30 && unchangedRounds < 3; ++round)
        {
            const auto latency = latencyAfterSilentRound (plugin, blockSize);
            unchangedRounds = latency == previous ? unchangedRounds + 1 : 0;
            previous = latency;
        }
        return plugin.getLatencySamples();
    }

    int learnLatency (juce::AudioPluginInstance& plugin, int blockSize, int expected)
    {
        // A ten-second wall-clock limit. If it passes without reaching `expected`, the settling
        // rounds still run and their value is returned, so the caller's comparison shows the
        // mismatch.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        auto latency = latencyAfterSilentRound (plugin, blockSize);

        while (latency != expected && juce::Time::getMillisecondCounterHiRes() < deadline)
            latency = latencyAfterSilentRound (plugin, blockSize);

        // And it must stay there.
        return learnLatency (plugin, blockSize);
    }

    // A fixed 120 bpm with the default time signature; at 120 bpm there are two quarter notes per
    // second, so 48000 samples at 48 kHz give 1 s and a PPQ position of 2.
    juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
    {
        PositionInfo info;
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds ((double) timeInSamples / rate);
        info.setIsPlaying (playing);
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        info.setPpqPosition ((double) timeInSamples / rate * 2.0);
        return info;
    }

    bool isProcessorViolation (const RealtimeGuard::Violation& violation)
    {
        // The attribution is by class name, so only stacks through that processor class count as
        // the plug-in's own calls.
        return RealtimeAttribution::passesThroughClass (violation, "NewProjectAudioProcessor");
    }

    bool processGuarded (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                         const char* file, int line)
    {
        // Both formats' wrappers (JUCE's, host and client side) lock and, for VST3, allocate around every
        // block; those calls are the framework's. What the processor's own functions do under the block
        // must be clean: a recorded call whose stack passes through them fails the test.
        RealtimeGuard::Scope guard ("hosted processBlock", file, line);
        plugin.processBlock (buffer, midi);
        // The violations are taken right after the block so the scope records nothing from the
        // filtering and reporting below.
        const auto violations = guard.takeViolations();

        bool clean = true;
        // Each violation by the processor is reported, not just the first, and the function goes
        // on through all of them before returning false.
        for (const auto& violation : violations)
        {
            if (! isProcessorViolation (violation))
                continue;

            std::string stack;
            for (const auto& frame : RealtimeGuard::describeStack (violation))
            {
                // The stack is cut at the first gtest frame, since the frames below it are the
                // test runner's.
                if (frame.find ("testing::internal::") != std::string::npos)
                    break;
                stack += "\n    " + frame;
            }
            ADD_FAILURE_AT (file, line) << "Real-time guard: the plug-in's processor made a forbidden call ("
                                        << RealtimeGuard::describe (violation.call) << " via " << violation.function
                                        << ") in a hosted block:" << stack;
            clean = false;
        }
        return clean;
    }

    juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock,
                                              Transport* transport, const char* file, int line)
    {
        // The buffer width follows the wider of the input and output buses, as runOneSilentSample
        // does.
        const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

        return ProcessorRunner::runInBlocks (channels, input, blockSizes, beforeBlock,
                                             [&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, int index, int start)
        {
            // A guard failure adds the block's index and sample range to the report and returns
            // false to runInBlocks.
            if (! processGuarded (plugin, block, midi, file, line))
            {
                ADD_FAILURE_AT (file, line) << "in block " << index << " (" << block.getNumSamples() << " samples from "
                                            << start << ")";
                return false;
            }

            // The transport moves only after a block has been processed cleanly, so the next block
            // sees the position just after this one.
            if (transport != nullptr)
                transport->advance (block.getNumSamples());

            return true;
        }, file, line);
    }

    // Scans channel by channel, so the reported spot is the first non-finite sample in the lowest
    // such channel; the out-parameters stay untouched when every sample is finite.
    bool allFinite (const juce::AudioBuffer<float>& buffer, int* firstBadChannel, int* firstBadSample)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* data = buffer.getReadPointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (! std::isfinite (data[i]))
                {
                    if (firstBadChannel != nullptr)
                        *firstBadChannel = channel;
                    if (firstBadSample != nullptr)
                        *firstBadSample = i;
                    return false;
                }
            }
        }
        return true;
    }

    juce::AudioBuffer<float> makeNoise (int channels, int length, float amplitude, std::uint32_t seed)
    {
        juce::AudioBuffer<float> noise (channels, length);
        // The seed alone fixes the output, so equal arguments always give the same buffer.
        juce::Random random ((juce::int64) seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                noise.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
        return noise;
    }
}
