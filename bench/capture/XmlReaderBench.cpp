#include <benchmark/benchmark.h>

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
