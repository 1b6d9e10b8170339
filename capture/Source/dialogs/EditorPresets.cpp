// User presets of the capture editor: the file, the snapshot that tells a changed preset, the button's text.
#include "PluginEditor.h"
#include "StandaloneApp.h"
#include "EditorEnvironment.h"
#include "XmlNesting.h"
#include "platform/DurableFile.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Editor = VelmoraautosamplerAudioProcessorEditor;

juce::File Editor::getUserPresetsFile() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pendrel")
        .getChildFile ("UserPresets.xml");
}

Editor::PresetsSaveResult Editor::saveUserPresets()
{
    juce::XmlElement root ("PENDREL_USER_PRESETS");

    for (const auto& preset : userPresets)
    {
        if (preset.name.trim().isEmpty() || preset.stateXml == nullptr)
            continue;

        auto* entry = root.createNewChildElement ("PRESET");
        entry->setAttribute ("name", preset.name);
        entry->addChildElement (new juce::XmlElement (*preset.stateXml));

        if (preset.audioSetupXml != nullptr)
            entry->addChildElement (new juce::XmlElement (*preset.audioSetupXml));
    }

    const auto file = getUserPresetsFile();
    file.getParentDirectory().createDirectory();

    // A file that could not be read as a list would be lost to this write: it is kept beside itself first, and
    // without that copy nothing is written.
    const auto backingUp = presetsFileNeedsBackup && file.existsAsFile();

    if (backingUp)
    {
        presetsBackupFile = file.getParentDirectory().getNonexistentChildFile (file.getFileName(), ".bak", true);

        if (! file.copyFileTo (presetsBackupFile))
        {
            presetsBackupFile.deleteFile();
            return PresetsSaveResult::failed;
        }
    }

    // A full disk or a folder that cannot be written keeps the old list whole.
    juce::MemoryOutputStream text;
    root.writeTo (text, {});

    if (! platform::replaceFileDurably (file, text.getMemoryBlock()))
    {
        // The unreadable file is still there, so is its copy needed no more.
        if (backingUp)
            presetsBackupFile.deleteFile();

        return PresetsSaveResult::failed;
    }

    presetsFileNeedsBackup = false;
    return backingUp ? PresetsSaveResult::savedAfterBackup : PresetsSaveResult::saved;
}

juce::String Editor::presetsSaveWord (PresetsSaveResult result, const juce::String& done)
{
    switch (result)
    {
        case PresetsSaveResult::saved:             return done;
        case PresetsSaveResult::savedAfterBackup:  return "PRESETS FILE BACKED UP";
        case PresetsSaveResult::failed:            break;
    }

    return "PRESETS NOT SAVED";
}

void Editor::reportPresetsSave (PresetsSaveResult result)
{
    const auto file = getUserPresetsFile();

    if (result == PresetsSaveResult::failed)
        EditorEnvironment::current().showMessageBox ("PRESETS NOT SAVED",
                                                     "The presets could not be written to:\n" + file.getFullPathName()
                                                         + "\nThe presets file is unchanged.");
    else if (result == PresetsSaveResult::savedAfterBackup)
        EditorEnvironment::current().showMessageBox ("PRESETS FILE BACKED UP",
                                                     "The old presets file could not be read. It is kept as:\n"
                                                         + presetsBackupFile.getFullPathName());
}

void Editor::readUserPresets()
{
    userPresets.clear();
    presetsFileNeedsBackup = false;

    const auto file = getUserPresetsFile();

    if (! file.existsAsFile())
        return;

    // The list nests a few elements deep; far deeper text would exhaust the stack of JUCE's recursive parser.
    const auto text = file.loadFileAsString();
    const auto root = xmlTextNestsWithin (text, maxPresetsNestingDepth) ? juce::parseXML (text) : nullptr;

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PENDREL_USER_PRESETS"))
    {
        // An empty file holds nothing worth keeping. Another is backed up before the first save replaces it.
        presetsFileNeedsBackup = file.getSize() > 0;

        if (presetsFileNeedsBackup)
            EditorEnvironment::current().showMessageBox ("PRESETS NOT READ",
                                                         "The presets file could not be read:\n" + file.getFullPathName()
                                                             + "\nIt is kept as a backup when presets are saved.");
        return;
    }

    auto firstChildTagged = [] (const juce::XmlElement& parent, const juce::String& tag) -> const juce::XmlElement*
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    };

    for (auto* entry : root->getChildIterator())
    {
        if (! entry->getTagName().equalsIgnoreCase ("PRESET"))
            continue;

        const auto name = entry->getStringAttribute ("name").trim();

        if (name.isEmpty() || name.equalsIgnoreCase (defaultPresetName))
            continue;

        const auto* state = firstChildTagged (*entry, "VELMORA_AUTOSAMPLER_STATE");

        if (state == nullptr)
            continue;

        const auto* audioSetup = firstChildTagged (*entry, "AUDIO_SETUP");

        UserPreset preset;
        preset.name = name;
        preset.stateXml = std::make_unique<juce::XmlElement> (*state);

        if (audioSetup != nullptr)
            preset.audioSetupXml = std::make_unique<juce::XmlElement> (*audioSetup);

        userPresets.push_back (std::move (preset));
    }
}

std::unique_ptr<juce::XmlElement> Editor::createCurrentAudioSetupXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("AUDIO_SETUP");
    auto* holder = getCurrentStandaloneHolder();

    if (holder == nullptr)
        return xml;

    const auto setup = holder->deviceManager.getAudioDeviceSetup();
    xml->setAttribute ("inputDevice", setup.inputDeviceName);
    xml->setAttribute ("outputDevice", setup.outputDeviceName);
    xml->setAttribute ("sampleRate", setup.sampleRate);
    xml->setAttribute ("bufferSize", setup.bufferSize);
    xml->setAttribute ("muteInput", "0");
    xml->setAttribute ("outputMuted", captureProcessor.outputMuted.load() ? "1" : "0");

    auto* channels = xml->createNewChildElement ("INPUT_CHANNELS");

    for (int channel = 0; channel < VelmoraautosamplerAudioProcessor::maxDeviceInputs; ++channel)
        if (setup.inputChannels[channel])
            channels->createNewChildElement ("CHANNEL")->setAttribute ("index", channel);

    return xml;
}

juce::String Editor::createCurrentPresetSnapshotXml() const
{
    juce::XmlElement snapshot ("PENDREL_PRESET_SNAPSHOT");
    snapshot.addChildElement (captureProcessor.createStateXml().release());
    snapshot.addChildElement (createCurrentAudioSetupXml().release());

    juce::XmlElement::TextFormat format;
    format.newLineChars = nullptr;
    return snapshot.toString (format);
}

void Editor::updatePresetButtonText()
{
    auto text = currentPresetName.isEmpty() ? defaultPresetName : currentPresetName;

    if (presetModified)
        text << " *";

    if (text != presetButton.getButtonText())
    {
        presetButton.setButtonText (text);
        presetButton.repaint();
    }
}

