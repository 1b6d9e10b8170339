#include <benchmark/benchmark.h>

#include "CraftedXml.h"
#include "PluginEditor.h"
#include "XmlReader.h"

// The reader of outside XML on the largest texts Pendrel reads: a presets file of 16 MB and past it up to the
// file's bound, and a state at each of its bounds. The cost grows with the bytes alone; each stays well under a
// second.
namespace
{
    using Editor = VelmoraautosamplerAudioProcessorEditor;
    using Processor = VelmoraautosamplerAudioProcessor;

    // A presets file of `bytes` or a little more, written as the editor writes it, each preset with a full state
    // and audio setup and names outside ASCII (JUCE writes them as character references).
    juce::String presetsFileOf (size_t bytes)
    {
        Processor processor;
        auto list = std::make_unique<juce::XmlElement> ("PENDREL_USER_PRESETS");
        juce::String text;

        for (int i = 0; text.getNumBytesAsUTF8() < bytes; ++i)
        {
            auto setup = std::make_unique<juce::XmlElement> ("AUDIO_SETUP");
            setup->setAttribute ("inputDevice", juce::String (juce::CharPointer_UTF8 ("Interface \xc3\xa9 In")));
            setup->setAttribute ("outputDevice", "Interface Out");
            setup->setAttribute ("sampleRate", 48000.0);
            setup->setAttribute ("bufferSize", 256);
            auto* channels = setup->createNewChildElement ("INPUT_CHANNELS");
            for (int c = 0; c < Processor::maxDeviceInputs; ++c)
                channels->createNewChildElement ("CHANNEL")->setAttribute ("index", c);

            Editor::putPreset (*list, juce::String (juce::CharPointer_UTF8 ("Kit \xc3\xa9 ")) + juce::String (i), processor.createStateXml(), std::move (setup), false);

            if (i % 256 == 255 || i == 0)
                text = list->toString();
        }

        return text;
    }

    void readPresets (benchmark::State& state, size_t bytes)
    {
        const auto text = presetsFileOf (bytes);
        const auto result = xmlreader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), Editor::userPresetsSchema());
        state.SetLabel (juce::String (result.xml != nullptr ? result.xml->getNumChildElements() : -1).toStdString() + " presets, "
                        + juce::String ((int) (text.getNumBytesAsUTF8() >> 20)).toStdString() + " MB");

        for (auto _ : state)
            benchmark::DoNotOptimize (xmlreader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), Editor::userPresetsSchema()));

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    // As JUCE wraps a state ("VC2!", the length, the text, a zero byte), without parsing the text.
    juce::MemoryBlock stateBlockOf (const juce::String& text)
    {
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return block.getMemoryBlock();
    }

    void restoreState (benchmark::State& state, const juce::String& text)
    {
        const auto block = stateBlockOf (text);
        Processor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}

static void presetsFileOf16MB (benchmark::State& state) { readPresets (state, 16 << 20); }
BENCHMARK (presetsFileOf16MB)->Unit (benchmark::kMillisecond);

// The most presets a save writes.
static void presetsFileAtItsCap (benchmark::State& state)
{
    Processor processor;
    juce::XmlElement list ("PENDREL_USER_PRESETS");
    for (int i = 0; i < Editor::maxUserPresets; ++i)
        Editor::putPreset (list, "Preset " + juce::String (i), processor.createStateXml(), nullptr, false);
    const auto text = list.toString();
    state.SetLabel (juce::String ((int) (text.getNumBytesAsUTF8() >> 20)).toStdString() + " MB");

    for (auto _ : state)
        benchmark::DoNotOptimize (xmlreader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), Editor::userPresetsSchema()));
}
BENCHMARK (presetsFileAtItsCap)->Unit (benchmark::kMillisecond);

// Pendrel's state with every slot named by the longest value a state may hold.
static void stateAtItsLongestValues (benchmark::State& state)
{
    juce::String slots;
    for (int i = 0; i < Processor::numCaptureSlots; ++i)
        slots << "<SLOT index=\"" << i << "\" name=\"" << juce::String::repeatedString ("&#1078;", 32 * 1024 / 2) << "\"/>";
    restoreState (state, "<VELMORA_AUTOSAMPLER_STATE columns=\"6\"><SLOTS>" + slots + "</SLOTS></VELMORA_AUTOSAMPLER_STATE>");
}
BENCHMARK (stateAtItsLongestValues)->Unit (benchmark::kMillisecond);

// Pendrel's state of one start tag as long as a state may be, and one byte longer: refused at once.
static void stateOfOneStartTagAtTheByteBound (benchmark::State& state) { restoreState (state, craftedxml::oneStartTag ("VELMORA_AUTOSAMPLER_STATE", 1 << 20)); }
BENCHMARK (stateOfOneStartTagAtTheByteBound)->Unit (benchmark::kMillisecond);

static void stateOfOneStartTagPastTheByteBound (benchmark::State& state) { restoreState (state, craftedxml::oneStartTag ("VELMORA_AUTOSAMPLER_STATE", (1 << 20) + 1)); }
BENCHMARK (stateOfOneStartTagPastTheByteBound)->Unit (benchmark::kMillisecond);

// Each bound of the presets file, at it and one past; every one is read or refused well under a second.
namespace
{
    const auto& presetsLimits() { return Editor::userPresetsSchema().limits; }

    void readPresetsText (benchmark::State& state, const std::string& text)
    {
        const auto first = xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema());
        state.SetLabel ((first.xml != nullptr ? std::to_string (first.xml->getNumChildElements()) + " entries read"
                                              : "refused: " + first.error.toStdString().substr (0, 60))
                        + ", " + std::to_string (text.size() >> 20) + " MB");

        for (auto _ : state)
            benchmark::DoNotOptimize (xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema()));
    }

    // Presets of the fewest bytes, `elements` elements in all.
    std::string elementsOf (int elements)
    {
        std::string text = "<PENDREL_USER_PRESETS>";
        int i = 1;
        for (; i + 2 <= elements; i += 2)
            text += "<PRESET name=\"" + std::to_string (i) + "\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>";
        if (i < elements)
            text += "<x/>";
        return text + "</PENDREL_USER_PRESETS>";
    }

    std::string asStd (const juce::String& s) { return std::string (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

    std::string oneStartTagOf (size_t bytes) { return asStd (craftedxml::oneStartTag ("PENDREL_USER_PRESETS", bytes)); }
}

static void presetsFileOfOneStartTagAtTheByteBound (benchmark::State& state) { readPresetsText (state, oneStartTagOf (presetsLimits().maxBytes)); }
BENCHMARK (presetsFileOfOneStartTagAtTheByteBound)->Unit (benchmark::kMillisecond);

static void presetsFileOfOneStartTagPastTheByteBound (benchmark::State& state) { readPresetsText (state, oneStartTagOf (presetsLimits().maxBytes + 1)); }
BENCHMARK (presetsFileOfOneStartTagPastTheByteBound)->Unit (benchmark::kMillisecond);

static void presetsFileAtTheElementBound (benchmark::State& state) { readPresetsText (state, elementsOf (presetsLimits().maxElements)); }
BENCHMARK (presetsFileAtTheElementBound)->Unit (benchmark::kMillisecond);

static void presetsFilePastTheElementBound (benchmark::State& state) { readPresetsText (state, elementsOf (presetsLimits().maxElements + 1)); }
BENCHMARK (presetsFilePastTheElementBound)->Unit (benchmark::kMillisecond);

// An earlier version's file: 10,001 full presets, as it wrote them (JUCE's writer).
static void presetsFileOfAnEarlierVersion (benchmark::State& state)
{
    Processor processor;
    juce::XmlElement list ("PENDREL_USER_PRESETS");
    std::vector<juce::XmlElement*> entries;
    for (int i = 0; i <= Editor::maxUserPresets; ++i)
    {
        auto* preset = new juce::XmlElement ("PRESET");
        preset->setAttribute ("name", "Preset " + juce::String (i));
        preset->addChildElement (processor.createStateXml().release());
        entries.push_back (preset);
    }
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        list.prependChildElement (*e);
    readPresetsText (state, asStd (list.toString()));
}
BENCHMARK (presetsFileOfAnEarlierVersion)->Unit (benchmark::kMillisecond);

// A save of the largest list the reader takes: written, and read back to be sure the next start reads it.
static void presetsSaveOfTheLargestListRead (benchmark::State& state)
{
    const auto text = elementsOf (presetsLimits().maxElements);
    const auto list = xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema()).xml;

    for (auto _ : state)
    {
        const auto bytes = xmlwriter::toBytes (*list);
        benchmark::DoNotOptimize (xmlreader::read (bytes.getData(), bytes.getSize(), Editor::userPresetsSchema()));
    }
}
BENCHMARK (presetsSaveOfTheLargestListRead)->Unit (benchmark::kMillisecond);

// A save at the cap of full presets.
static void presetsSaveAtItsCap (benchmark::State& state)
{
    Processor processor;
    juce::XmlElement list ("PENDREL_USER_PRESETS");
    for (int i = 0; i < Editor::maxUserPresets; ++i)
        Editor::putPreset (list, "Preset " + juce::String (i), processor.createStateXml(), nullptr, false);
    const auto text = xmlwriter::toBytes (list);
    const auto read = xmlreader::read (text.getData(), text.getSize(), Editor::userPresetsSchema()).xml;

    for (auto _ : state)
    {
        const auto bytes = xmlwriter::toBytes (*read);
        benchmark::DoNotOptimize (xmlreader::read (bytes.getData(), bytes.getSize(), Editor::userPresetsSchema()));
    }
}
BENCHMARK (presetsSaveAtItsCap)->Unit (benchmark::kMillisecond);

// The largest file the reader takes by its bytes, compact, its names of characters past ASCII as they are (3 bytes
// each, which the writer writes as JUCE does: 8-byte references): read, and its save refused as soon as the text
// passes the file's bound.
static void presetsSaveOfTheLargestFileRead (benchmark::State& state)
{
    std::string name;
    while (name.size() + 16 < presetsLimits().maxAttributeBytes)
        name += "\xe6\xbc\xa2";

    std::string text = "<PENDREL_USER_PRESETS>";
    const auto entry = [&name] (int i) { return "<PRESET name=\"" + std::to_string (i) + name + "\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"; };
    for (int i = 0; text.size() + entry (i).size() + 32 < presetsLimits().maxBytes; ++i)
        text += entry (i);
    text += "</PENDREL_USER_PRESETS>";

    const auto read = xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema());
    if (read.xml == nullptr)
        return state.SkipWithError (read.error.toRawUTF8());

    juce::MemoryBlock bytes;
    state.SetLabel ("read " + std::to_string (text.size() >> 20) + " MB, "
                    + (xmlwriter::toBytesWithin (*read.xml, presetsLimits().maxBytes, bytes) ? "saved" : "save refused"));

    for (auto _ : state)
        benchmark::DoNotOptimize (xmlwriter::toBytesWithin (*read.xml, presetsLimits().maxBytes, bytes));
}
BENCHMARK (presetsSaveOfTheLargestFileRead)->Unit (benchmark::kMillisecond);
