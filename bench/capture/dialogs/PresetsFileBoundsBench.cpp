#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "FakeEditorEnvironment.h"
#include "LargestPresetsList.h"
#include "PluginEditor.h"
#include "XmlReader.h"

#include <algorithm>
#include <string>

// The presets file at each of its bounds, and one past, with attributes on every element (a later version's, under
// one element this version does not know), and the largest list a save writes: the file read, Pendrel's window
// made on it, and a Save As written or refused, each well under a second (the window under a second and a half).
namespace
{
    using Editor = VelmoraautosamplerAudioProcessorEditor;
    using Processor = VelmoraautosamplerAudioProcessor;

    const xmlreader::Limits& limits() { return Editor::userPresetsSchema().limits; }

    juce::File presetsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Pendrel").getChildFile ("UserPresets.xml");
    }

    // One preset, then `elements` elements in all under one element of a later version, each with `attributes`
    // attributes whose values are `valueBytes` long: the costliest text of that many elements, attributes and bytes.
    std::string laterElementsOf (int elements, int attributes, size_t valueBytes = 1, int lastAttributes = -1)
    {
        std::string text = "<PENDREL_USER_PRESETS><PRESET name=\"Kit\"><VELMORA_AUTOSAMPLER_STATE/></PRESET><LATER>";
        const std::string value (valueBytes, 'v');
        std::string element = "<e";
        for (int a = 0; a < attributes; ++a)
            element += " a" + std::to_string (a) + "=\"" + value + "\"";
        element += "/>";

        text.reserve (text.size() + element.size() * (size_t) elements + 64);
        for (int i = 4; i < elements - (lastAttributes >= 0 ? 1 : 0); ++i)
            text += element;

        if (lastAttributes >= 0)
        {
            text += "<e";
            for (int a = 0; a < lastAttributes; ++a)
                text += " a" + std::to_string (a) + "=\"" + value + "\"";
            text += "/>";
        }

        return text + "</LATER></PENDREL_USER_PRESETS>";
    }

    // The largest list a save writes.
    std::string largestSavedList()
    {
        const auto largest = presetsfixture::largestSavedList();
        const auto& list = *largest.list;

        const auto bytes = xmlwriter::toBytes (list);
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    // At a bound and one past it. Past the element or attribute bound by one element or attribute; past the byte
    // bound by one byte of a value.
    enum class Bound { elements, attributes, bytes, largestSaved, oneValueOfReferences };

    std::string fileAt (Bound bound, bool past)
    {
        const auto extra = past ? 1 : 0;
        const auto perElement = std::max (1, limits().maxAttributes / limits().maxElements);

        switch (bound)
        {
            case Bound::elements:   return laterElementsOf (limits().maxElements + extra, perElement);
            case Bound::attributes:
            {
                // The preset carries one, the later elements every other one; one past is one more on the last.
                const auto perElement = limits().maxAttributesPerElement;
                const auto later = limits().maxAttributes - 1 + extra;
                return laterElementsOf (4 + (later + perElement - 1) / perElement, perElement, 1,
                                        later % perElement == 0 ? perElement : later % perElement);
            }
            case Bound::bytes:
            {
                // Elements of every attribute the total allows, their values as long as the bytes allow.
                const auto elements = limits().maxElements / 4;
                const auto attributes = std::min (limits().maxAttributesPerElement, limits().maxAttributes / elements);
                const auto sample = laterElementsOf (elements, attributes, 1);
                const auto valueBytes = 1 + (limits().maxBytes - sample.size()) / (size_t) ((elements - 4) * attributes);
                auto text = laterElementsOf (elements, attributes, std::min (valueBytes, limits().maxAttributeBytes));
                // Padded with white space to the bound exactly, and one byte past.
                if (text.size() < limits().maxBytes + (size_t) extra)
                    text.insert (text.size() - std::strlen ("</PENDREL_USER_PRESETS>"), limits().maxBytes + (size_t) extra - text.size(), ' ');
                return text;
            }
            case Bound::largestSaved: return largestSavedList();
            case Bound::oneValueOfReferences:
            {
                // One value of entities up to the byte bound: refused on its length, after one pass over it.
                std::string text = "<PENDREL_USER_PRESETS><LATER a=\"";
                const auto references = (limits().maxBytes - text.size() - 32) / 4;
                text.reserve (limits().maxBytes);
                for (size_t i = 0; i < references; ++i)
                    text += "&lt;";
                return text + "\"/></PENDREL_USER_PRESETS>";
            }
        }

        return {};
    }

    std::string describe (const std::string& text)
    {
        const auto read = xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema());
        return (read ? std::string ("read") : "refused: " + read.error.toStdString().substr (0, 48))
             + ", " + std::to_string (text.size() >> 20) + " MB";
    }

    void readFile (benchmark::State& state, Bound bound, bool past)
    {
        const auto text = fileAt (bound, past);
        state.SetLabel (describe (text));

        for (auto _ : state)
            benchmark::DoNotOptimize (xmlreader::read (text.data(), text.size(), Editor::userPresetsSchema()));
    }

    // The editor of the standalone application (no holder), made as Pendrel's window makes it, HOME in a temporary
    // folder holding the presets file.
    struct PresetsHome
    {
        explicit PresetsHome (const std::string& text)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            presetsFile().getParentDirectory().createDirectory();
            presetsFile().replaceWithData (text.data(), text.size());
        }

        ~PresetsHome() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }

        // For the whole run: JUCE's GUI statics are made once.
        const bool gui = (new juce::ScopedJuceInitialiser_GUI(), true);
        fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
    };

    void makeWindow (benchmark::State& state, Bound bound, bool past)
    {
        const auto text = fileAt (bound, past);
        PresetsHome home (text);
        size_t presets = 0;

        for (auto _ : state)
        {
            Processor processor;
            Editor editor (processor);
            presets = editor.userPresets.size();
        }

        state.SetLabel (describe (text) + ", " + std::to_string (presets) + " presets shown");
    }

    // A message box's reason, on one line: the line before "The presets file is unchanged.", or its last.
    std::string reasonIn (const juce::String& message)
    {
        auto lines = juce::StringArray::fromLines (message);
        lines.removeString ("The presets file is unchanged.");
        return lines[lines.size() - 1].substring (0, 90).toStdString();
    }

    // Save As under a new name, or over the first preset: written, or refused with its reason in a message box.
    // Each save after the first starts from what the one before left.
    void saveAs (benchmark::State& state, Bound bound, bool past, bool overFirst)
    {
        const auto text = fileAt (bound, past);
        PresetsHome home (text);
        Processor processor;
        Editor editor (processor);
        int round = 0;
        const auto name = [&] { return overFirst && ! editor.userPresets.empty() ? editor.userPresets[0].name : "Bench " + juce::String (round++); };

        // The first save starts from the list the window read; after a refusal, the next reads the file again.
        for (auto _ : state)
        {
            state.PauseTiming();
            home.environment.messageBoxes.clear();
            state.ResumeTiming();

            editor.showSavePresetAsDialog();
            editor.presetNameDialog->textEditor.setText (name());
            editor.presetNameDialog->okButton.onClick();
            home.environment.runPostedWork();
        }

        state.SetLabel (describe (text) + ", " + (home.environment.messageBoxes.empty()
                                                      ? std::string ("saved")
                                                      : "said: " + reasonIn (home.environment.messageBoxes.back().message)));
    }

    void registerAll()
    {
        const std::pair<const char*, Bound> bounds[] { { "AtTheElementBound", Bound::elements },
                                                       { "AtTheAttributeBound", Bound::attributes },
                                                       { "AtTheByteBound", Bound::bytes } };

        for (const auto& [name, bound] : bounds)
        {
            for (const auto past : { false, true })
            {
                const auto suffix = std::string (past ? "Past" : "") + (past ? std::string (name).substr (2) : name);

                benchmark::RegisterBenchmark (("presetsRead" + suffix).c_str(), readFile, bound, past)->Unit (benchmark::kMillisecond);
                benchmark::RegisterBenchmark (("presetsWindow" + suffix).c_str(), makeWindow, bound, past)->Unit (benchmark::kMillisecond)->Iterations (2);
                benchmark::RegisterBenchmark (("presetsSaveAs" + suffix).c_str(), saveAs, bound, past, false)->Unit (benchmark::kMillisecond)->Iterations (2);
            }
        }

        benchmark::RegisterBenchmark ("presetsReadOneValueOfReferences", readFile, Bound::oneValueOfReferences, false)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("presetsReadTheLargestSavedList", readFile, Bound::largestSaved, false)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("presetsWindowTheLargestSavedList", makeWindow, Bound::largestSaved, false)->Unit (benchmark::kMillisecond)->Iterations (2);
        benchmark::RegisterBenchmark ("presetsSaveAsTheLargestSavedList", saveAs, Bound::largestSaved, false, false)->Unit (benchmark::kMillisecond)->Iterations (2);
        benchmark::RegisterBenchmark ("presetsSaveAsOverAPresetOfTheLargestSavedList", saveAs, Bound::largestSaved, false, true)->Unit (benchmark::kMillisecond)->Iterations (2);
    }

    const bool registered = (registerAll(), true);
}
