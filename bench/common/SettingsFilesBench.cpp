#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "SettingsFiles.h"

// A settings file at its bounds, read into the PropertiesFile JUCE's standalone holder is given: the most entries,
// each as long as the file's size allows, and the 262,000 keys that JUCE's own reading took minutes over, refused.
// The cost grows with the bytes alone.
namespace
{
    void readAtStart (benchmark::State& state, const juce::String& text)
    {
        const fixtures::ScopedTempHome home;
        const auto options = settingsfiles::standaloneOptions ("Bench");
        const auto file = options.getDefaultFile();
        file.getParentDirectory().createDirectory();
        state.SetLabel (juce::String ((int) (text.getNumBytesAsUTF8() >> 20)).toStdString() + " MB");

        for (auto _ : state)
        {
            state.PauseTiming();
            file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
            state.ResumeTiming();

            benchmark::DoNotOptimize (settingsfiles::SettingsFile (options).getAllProperties().size());

            state.PauseTiming();
            for (const auto& backup : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bak"))
                backup.deleteFile();
            settingsfiles::takeRefusedFiles();
            state.ResumeTiming();
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
}

static void settingsFileAtItsBounds (benchmark::State& state)
{
    const auto valueBytes = (int) (settingsfiles::fileSchema().limits.maxBytes / settingsfiles::maxValues) - 64;
    juce::MemoryOutputStream text;
    text << "<PROPERTIES>";
    for (int i = 0; i < settingsfiles::maxValues; ++i)
        text << "<VALUE name=\"key" << i << "\" val=\"" << juce::String::repeatedString ("x", valueBytes) << "\"/>";
    text << "</PROPERTIES>";
    readAtStart (state, text.toString());
}
BENCHMARK (settingsFileAtItsBounds)->Unit (benchmark::kMillisecond);

static void settingsFileOf262000Keys (benchmark::State& state)
{
    readAtStart (state, craftedxml::settings::distinctKeys (262000));
}
BENCHMARK (settingsFileOf262000Keys)->Unit (benchmark::kMillisecond);

// One start tag of distinct names as long as a settings file may be, and one byte longer: refused at once.
static void settingsFileOfOneStartTagAtTheByteBound (benchmark::State& state)
{
    readAtStart (state, craftedxml::oneStartTag ("PROPERTIES", settingsfiles::fileSchema().limits.maxBytes));
}
BENCHMARK (settingsFileOfOneStartTagAtTheByteBound)->Unit (benchmark::kMillisecond);

static void settingsFileOfOneStartTagPastTheByteBound (benchmark::State& state)
{
    readAtStart (state, craftedxml::oneStartTag ("PROPERTIES", settingsfiles::fileSchema().limits.maxBytes + 1));
}
BENCHMARK (settingsFileOfOneStartTagPastTheByteBound)->Unit (benchmark::kMillisecond);

// The most entries of which one holds a device setup of the most MIDI inputs (every element the file admits).
static void settingsFileAtItsElementBound (benchmark::State& state)
{
    juce::MemoryOutputStream text;
    text << "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\">";
    for (int i = 0; i < 1024; ++i)
        text << "<MIDIINPUT name=\"Input " << i << "\" identifier=\"hw:" << i << "\"/>";
    text << "</DEVICESETUP></VALUE>";
    for (int i = 1; i < settingsfiles::maxValues; ++i)
        text << "<VALUE name=\"key" << i << "\" val=\"" << i << "\"/>";
    text << "</PROPERTIES>";
    readAtStart (state, text.toString());
}
BENCHMARK (settingsFileAtItsElementBound)->Unit (benchmark::kMillisecond);
