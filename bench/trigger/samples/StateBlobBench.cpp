#include <benchmark/benchmark.h>

#include "CraftedXml.h"
#include "PluginProcessor.h"

// A project state at each bound of the reader's schema, restored and saved again as a host does (saving follows
// every restore for undo and autosave). Each stays well under a second; a text past a bound is refused at once.
namespace
{
    using Processor = NewProjectAudioProcessor;

    // As JUCE wraps a state ("VC2!", the length, the text, a zero byte), without parsing the text.
    juce::MemoryBlock blockOf (const juce::String& text)
    {
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return block.getMemoryBlock();
    }

    void restoreAndSave (benchmark::State& state, const juce::String& text)
    {
        const auto block = blockOf (text);
        Processor processor;
        processor.prepareToPlay (48000.0, 256);
        juce::MemoryBlock saved;

        for (auto _ : state)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
            processor.getStateInformation (saved);
        }

        state.SetLabel (juce::String ((int) (block.getSize() >> 10)).toStdString() + " kB in, "
                        + juce::String ((int) (saved.getSize() >> 10)).toStdString() + " kB out");
    }

    // `count` elements of `attributes` attributes each under the root, each value `valueBytes` long.
    juce::String openChildren (int count, int attributes, int valueBytes, int distinctNames)
    {
        const auto value = juce::String::repeatedString ("x", valueBytes);
        juce::MemoryOutputStream text;
        text << "<PARAMETERS>";
        for (int i = 0; i < count; ++i)
        {
            text << "<e" << (i % distinctNames) / 2;
            for (int a = 0; a < attributes; ++a)
                text << " a" << a << "=\"" << value << "\"";
            text << "/>";
        }
        text << "</PARAMETERS>";
        return text.toString();
    }
}

// The longest value: a legacy list of 4 MB of paths, none of which exists.
static void stateWithTheLongestValue (benchmark::State& state)
{
    juce::StringArray paths;
    while (paths.size() * 40 < (4 << 20) - 64)
        paths.add ("/nonexistent/kit/" + juce::String (paths.size()).paddedLeft ('0', 12) + "_v01.wav");
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("selectedSampleFiles", paths.joinIntoString ("\n"));
    restoreAndSave (state, root.toString());
}
BENCHMARK (stateWithTheLongestValue)->Unit (benchmark::kMillisecond);

// The most elements, the most attributes on each and the most distinct names: 16 MB kept as the project's own.
static void stateAtTheElementAndByteBounds (benchmark::State& state)
{
    restoreAndSave (state, openChildren (4000, 60, 58, 120));
}
BENCHMARK (stateAtTheElementAndByteBounds)->Unit (benchmark::kMillisecond);

// The most properties on the root, each with a name of its own.
static void stateWithTheMostRootProperties (benchmark::State& state)
{
    juce::MemoryOutputStream text;
    text << "<PARAMETERS";
    for (int i = 0; i < 64; ++i)
        text << " p" << i << "=\"" << i << "\"";
    text << "/>";
    restoreAndSave (state, text.toString());
}
BENCHMARK (stateWithTheMostRootProperties)->Unit (benchmark::kMillisecond);

// 100,000 distinct names on the root (JUCE's parser and its tree took minutes): refused at once.
static void stateOfDistinctNamesPastTheBound (benchmark::State& state)
{
    juce::MemoryOutputStream text;
    text << "<PARAMETERS";
    for (int i = 0; i < 100000; ++i)
        text << " n" << i << "=\"1\"";
    text << "/>";
    restoreAndSave (state, text.toString());
}
BENCHMARK (stateOfDistinctNamesPastTheBound)->Unit (benchmark::kMillisecond);

namespace
{
    constexpr size_t stateBytes = 16 << 20;
}

static void stateOfOneStartTagAtTheByteBound (benchmark::State& state) { restoreAndSave (state, craftedxml::oneStartTag ("PARAMETERS", stateBytes)); }
BENCHMARK (stateOfOneStartTagAtTheByteBound)->Unit (benchmark::kMillisecond);

static void stateOfOneStartTagPastTheByteBound (benchmark::State& state) { restoreAndSave (state, craftedxml::oneStartTag ("PARAMETERS", stateBytes + 1)); }
BENCHMARK (stateOfOneStartTagPastTheByteBound)->Unit (benchmark::kMillisecond);

// One element past the bound, at the byte bound: read to its last element, then refused (and its bytes kept).
static void stateOneElementPastTheBound (benchmark::State& state)
{
    restoreAndSave (state, openChildren (4096, 60, 58, 120));
}
BENCHMARK (stateOneElementPastTheBound)->Unit (benchmark::kMillisecond);
