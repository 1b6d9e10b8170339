#pragma once

#include "PluginEditor.h"

#include <memory>

// Pendrel's largest presets list a save writes: the most presets, each with a name of the longest the name field
// takes outside ASCII (JUCE writes each such character as a reference), a full state whose five slot names are 40
// characters outside ASCII, and an audio setup of long device names and every input channel.
namespace presetsfixture
{
    struct LargestList
    {
        std::unique_ptr<juce::XmlElement> list;
        std::unique_ptr<juce::XmlElement> state;   // the state every preset holds
    };

    // Entries as `putPreset` makes a new one (which looks for the name first, and would take minutes here).
    inline LargestList largestSavedList()
    {
        using Editor = VelmoraautosamplerAudioProcessorEditor;
        using Processor = VelmoraautosamplerAudioProcessor;

        Processor processor;
        for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
            processor.captureSlots[(size_t) slot].name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 40) + juce::String (slot);

        juce::XmlElement setup ("AUDIO_SETUP");
        setup.setAttribute ("inputDevice", juce::String::repeatedString ("Input ", 40));
        setup.setAttribute ("outputDevice", juce::String::repeatedString ("Output ", 40));
        setup.setAttribute ("sampleRate", 192000.0);
        setup.setAttribute ("bufferSize", 4096);
        setup.setAttribute ("muteInput", "0");
        setup.setAttribute ("outputMuted", "1");
        auto* channels = setup.createNewChildElement ("INPUT_CHANNELS");
        for (int c = 0; c < Processor::maxDeviceInputs; ++c)
            channels->createNewChildElement ("CHANNEL")->setAttribute ("index", c);

        LargestList result { std::make_unique<juce::XmlElement> ("PENDREL_USER_PRESETS"), processor.createStateXml() };
        for (int i = 0; i < Editor::maxUserPresets; ++i)
        {
            auto* entry = result.list->createNewChildElement ("PRESET");
            entry->setAttribute ("name", juce::String (i).paddedLeft (juce::CharPointer_UTF8 ("\xe2\x82\xac")[0], Editor::maxPresetNameLength));
            entry->addChildElement (new juce::XmlElement (*result.state));
            entry->addChildElement (new juce::XmlElement (setup));
        }

        return result;
    }
}
