// User presets of the capture editor: the file, the snapshot that tells a changed preset, the button's text.
#include "PluginEditor.h"
#include "StandaloneApp.h"
#include "EditorEnvironment.h"
#include "PresetLaterParts.h"
#include "SettingsFiles.h"
#include "XmlReader.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"
#include "platform/FileSetAside.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Editor = VelmoraautosamplerAudioProcessorEditor;

juce::File Editor::getUserPresetsFile() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pendrel")
        .getChildFile ("UserPresets.xml");
}

namespace
{
    constexpr const char* presetsListTag = "PENDREL_USER_PRESETS";
    constexpr const char* stateTag = "VELMORA_AUTOSAMPLER_STATE";
    constexpr const char* audioSetupTag = "AUDIO_SETUP";

    // A presets file bigger than this is not copied into memory for its backup.
    constexpr juce::int64 maxBackupBytes = 256 * 1024 * 1024;

    // How long a change waits for another Pendrel's change to finish: a change takes milliseconds, and the
    // message thread must not stall for long.
    constexpr int presetsLockWaitMs = 2000;


    juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, const juce::String& tag)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    }

    // The name under which the menu shows `entry`; empty for an entry this version does not show (another
    // element, a preset without a usable name or without its state), which is kept in the file as it is.
    juce::String shownPresetName (const juce::XmlElement& entry)
    {
        if (! entry.getTagName().equalsIgnoreCase ("PRESET") || firstChildTagged (entry, stateTag) == nullptr)
            return {};

        const auto name = entry.getStringAttribute ("name").trim();
        return name.equalsIgnoreCase (Editor::defaultPresetName) ? juce::String() : name;
    }

    std::vector<Editor::UserPreset> presetsShownFrom (const juce::XmlElement& list)
    {
        std::vector<Editor::UserPreset> presets;

        for (auto* entry : list.getChildIterator())
        {
            const auto name = shownPresetName (*entry);
            if (name.isEmpty())
                continue;

            Editor::UserPreset preset;
            preset.name = name;
            preset.stateXml = std::make_unique<juce::XmlElement> (*firstChildTagged (*entry, stateTag));

            if (const auto* audioSetup = firstChildTagged (*entry, audioSetupTag))
                preset.audioSetupXml = std::make_unique<juce::XmlElement> (*audioSetup);

            presets.push_back (std::move (preset));
        }

        return presets;
    }

    const char* const notRegularProblem = "The presets file is not a regular file (a pipe, a device or a link to one), "
                                          "so presets cannot be kept there.";

    // The presets file as it is on disk now.
    struct PresetsOnDisk
    {
        std::unique_ptr<juce::XmlElement> list;   // null when there is no list to read
        bool unreadable = false;                  // there is a file with content, but no list can be read from it
        juce::String problem;                     // why it cannot be kept as a backup, when it cannot
        juce::MemoryBlock original;               // an unreadable regular file's bytes, read for its backup
    };

    PresetsOnDisk readPresetsFile (const juce::File& file)
    {
        PresetsOnDisk onDisk;

        // A folder in its place is no file either: the save says it cannot write there.
        if (file.isDirectory())
            return onDisk;

        // Never blocking: a FIFO or a device in its place is refused by the reader, and its bytes are never read.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
        {
            if (errno == ENOENT)
                return onDisk;

            onDisk.unreadable = true;
            onDisk.problem = "The presets file could not be opened (" + platform::describeReplaceFailure (errno) + ").";
            return onDisk;
        }

        auto read = xmlreader::readDescriptor (fd, Editor::userPresetsSchema());

        // No file, or an empty one, holds nothing worth keeping.
        using Status = xmlreader::FileResult::Status;
        if (read.status == Status::absent || read.status == Status::empty)
        {
            ::close (fd);
            return onDisk;
        }

        onDisk.list = std::move (read.xml);
        onDisk.unreadable = onDisk.list == nullptr;

        // The backup's bytes come through the descriptor the reader checked: a regular file of a size known now.
        if (onDisk.unreadable)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
                onDisk.problem = notRegularProblem;
            else if (info.st_size > maxBackupBytes)
                onDisk.problem = "The presets file is too large to be kept as a backup.";
            else if (! platform::readWholeFile (fd, (size_t) info.st_size, onDisk.original))
                onDisk.problem = "The presets file could not be read whole for its backup.";
        }

        ::close (fd);
        return onDisk;
    }

    // A copy of the unreadable file's bytes beside it under a name no file holds, whole and on the disk, or an
    // empty File.
    juce::File backUpPresetsFile (const juce::File& file, const juce::MemoryBlock& original)
    {
        const auto backup = platform::firstFreeBackupName (file);
        return backup != juce::File() && platform::createFileDurably (backup, original) ? backup : juce::File();
    }

    // What tells one state of the file from another without reading it: identity, size and times. Empty when
    // there is no file.
    juce::String stampOf (const juce::File& file)
    {
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        return juce::String ((juce::int64) info.st_dev) + ":" + juce::String ((juce::int64) info.st_ino) + ":"
             + juce::String ((juce::int64) info.st_size) + ":" + juce::String ((juce::int64) info.st_mtim.tv_sec) + "."
             + juce::String ((juce::int64) info.st_mtim.tv_nsec) + ":" + juce::String ((juce::int64) info.st_ctim.tv_sec) + "."
             + juce::String ((juce::int64) info.st_ctim.tv_nsec);
    }

    int countPresets (const juce::XmlElement& list)
    {
        int presets = 0;
        for (const auto* entry : list.getChildIterator())
            if (entry->getTagName().equalsIgnoreCase ("PRESET"))
                ++presets;

        return presets;
    }

    // Why the list could not be kept, said before it is written, or nothing: a preset added past the most a save
    // keeps. A file an earlier version wrote may hold more; it is read whole, and a rename or a deletion in it saves.
    juce::String presetsCountProblem (const juce::XmlElement& list, int presetsBefore)
    {
        const auto presets = countPresets (list);

        if (presets > Editor::maxUserPresets && presets > presetsBefore)
            return "At most " + juce::String (Editor::maxUserPresets) + " presets are kept: delete one to save another.";

        return {};
    }

    // Why the list written as `text` could not be kept, or nothing: past what the reader takes from a presets file
    // (slot names have no length limit, and a list read compact is written indented). `readBack` gets the list as
    // the next read of the file gives it.
    juce::String presetsTextProblem (const juce::MemoryBlock& text, std::unique_ptr<juce::XmlElement>& readBack)
    {
        auto read = xmlreader::read (text.getData(), text.getSize(), Editor::userPresetsSchema());

        if (! read)
            return "The list would be more than the presets file may hold (" + read.error + ").";

        readBack = std::move (read.xml);
        return {};
    }

    // The first shown preset called `name`, exactly or ignoring case.
    juce::XmlElement* findShownPreset (juce::XmlElement& list, const juce::String& name, bool ignoringCase)
    {
        for (auto* entry : list.getChildIterator())
        {
            const auto shown = shownPresetName (*entry);
            if (shown.isNotEmpty() && (ignoringCase ? shown.equalsIgnoreCase (name) : shown == name))
                return entry;
        }

        return nullptr;
    }
}

// The presets file as this version writes it. Entries it does not show (another element, and what a preset
// holds besides its state and audio setup) stand open, within the bounds, and are written back as they stand.
// The bounds count what costs the reader time (elements, attributes, bytes) and admit the most presets a save
// writes, each at its largest (26 elements, 83 attributes and under 4 kB with names of the longest outside ASCII
// and every input channel: 260,001 elements, 830,000 attributes, about 38 MB in all), with about a quarter more for a later
// version's parts, and an earlier version's file of more presets than a save keeps (10,001 of them).
const xmlreader::Schema& Editor::userPresetsSchema()
{
    static const xmlreader::Schema schema = []
    {
        xmlreader::Schema s;
        s.kind = "presets file";
        s.limits.maxBytes = 48 << 20;
        s.limits.maxDepth = 16;
        s.limits.maxElements = 5 << 16;
        s.limits.maxAttributesPerElement = 32;
        s.limits.maxAttributes = 1 << 20;
        s.limits.maxAttributeBytes = 64 * 1024;
        s.limits.maxDistinctNames = 256;
        s.elements = {
            { presetsListTag, {}, {} },
            { "PRESET", { presetsListTag }, { "name" }, true, false },
            { audioSetupTag, { "PRESET" }, { "inputDevice", "outputDevice", "sampleRate", "bufferSize", "muteInput", "outputMuted" },
              false, false, 1 },
            { "INPUT_CHANNELS", { audioSetupTag }, {}, false, false, 1 },
            { "CHANNEL", { "INPUT_CHANNELS" }, { "index" }, false, false, VelmoraautosamplerAudioProcessor::maxDeviceInputs },
            { "*", { presetsListTag, "PRESET" }, {}, true, true },
        };

        for (auto& element : VelmoraautosamplerAudioProcessor::stateSchemaElements ("PRESET"))
            s.elements.push_back (std::move (element));

        return s;
    }();

    return schema;
}

void Editor::putPreset (juce::XmlElement& list, const juce::String& name, std::unique_ptr<juce::XmlElement> state,
                        std::unique_ptr<juce::XmlElement> audioSetup, bool matchIgnoringCase)
{
    if (name.trim().isEmpty() || state == nullptr)
        return;

    auto* entry = findShownPreset (list, name, matchIgnoringCase);

    if (entry == nullptr)
    {
        entry = list.createNewChildElement ("PRESET");
        entry->setAttribute ("name", name);
        entry->addChildElement (state.release());

        if (audioSetup != nullptr)
            entry->addChildElement (audioSetup.release());

        return;
    }

    // In its place; whatever else the entry holds stays, and so does what a later version wrote inside the state
    // and the setup.
    entry->setAttribute ("name", name);
    auto* oldState = firstChildTagged (*entry, stateTag);
    presetlaterparts::carryOver (*oldState, *state, userPresetsSchema());
    entry->replaceChildElement (oldState, state.release());

    if (audioSetup == nullptr)
        return;

    if (auto* oldSetup = firstChildTagged (*entry, audioSetupTag))
    {
        presetlaterparts::carryOver (*oldSetup, *audioSetup, userPresetsSchema());
        entry->replaceChildElement (oldSetup, audioSetup.release());
    }
    else
    {
        entry->addChildElement (audioSetup.release());
    }
}

juce::String Editor::presetGoneProblem (const juce::String& name)
{
    return "The preset \"" + name + "\" is no longer in the presets file: another Pendrel renamed or deleted it.";
}

juce::String Editor::replacePreset (juce::XmlElement& list, const juce::String& name, std::unique_ptr<juce::XmlElement> state,
                                    std::unique_ptr<juce::XmlElement> audioSetup)
{
    if (findShownPreset (list, name, false) == nullptr)
        return presetGoneProblem (name) + "\nUse Save As to keep these settings under a name.";

    putPreset (list, name, std::move (state), std::move (audioSetup), false);
    return {};
}

juce::String Editor::renamePreset (juce::XmlElement& list, const juce::String& from, const juce::String& to)
{
    auto* entry = findShownPreset (list, from, false);

    if (entry == nullptr)
        return presetGoneProblem (from);

    // Its own name in other letter case is fine; another preset's is not, as the menu could not tell them apart.
    for (auto* other : list.getChildIterator())
        if (other != entry && shownPresetName (*other).equalsIgnoreCase (to))
            return "Another preset is already called \"" + shownPresetName (*other) + "\". Choose another name.";

    entry->setAttribute ("name", to);
    return {};
}

juce::String Editor::removePreset (juce::XmlElement& list, const juce::String& name)
{
    auto* entry = findShownPreset (list, name, false);

    if (entry == nullptr)
        return presetGoneProblem (name);

    list.removeChildElement (entry, true);
    return {};
}

Editor::PresetsSaveResult Editor::saveUserPresets (const PresetsChange& change)
{
    const auto file = getUserPresetsFile();
    file.getParentDirectory().createDirectory();
    presetsSaveProblem = {};

    // From the read to the rename no other Pendrel changes the file, so none of its changes is lost. The lock lies
    // beside the file the write replaces, found as the write finds it: every path to one file (two homes linking
    // one list) takes the same lock.
    const platform::ReplacedFileLock lock (file, presetsLockWaitMs);
    const auto& target = lock.getTarget();

    switch (lock.getOutcome())
    {
        case platform::ReplacedFileLock::Outcome::held:
            break;

        case platform::ReplacedFileLock::Outcome::unreachable:
            presetsSaveProblem = "The presets file cannot be reached: " + platform::describeReplaceFailure (lock.getSystemError()) + ".";
            return PresetsSaveResult::failed;

        // Nothing to decide on: a folder, a FIFO or a device in its place is never replaced, and answers at once.
        case platform::ReplacedFileLock::Outcome::notRegular:
            presetsSaveProblem = lock.isFolder() ? juce::String ("A folder stands in its place.") : notRegularProblem;
            return PresetsSaveResult::failed;

        case platform::ReplacedFileLock::Outcome::busy:
            presetsSaveProblem = "Another Pendrel was changing the presets and kept them locked for "
                               + juce::String (presetsLockWaitMs / 1000) + " seconds.";
            return PresetsSaveResult::failed;

        case platform::ReplacedFileLock::Outcome::unavailable:
            presetsSaveProblem = "The presets' lock file could not be opened: " + lock.getLockFile().getFullPathName()
                               + " (" + lock.getError() + ").";
            return PresetsSaveResult::failed;
    }

    // The change goes to the list as the file holds it now: what another running copy saved meanwhile stays, and
    // so does every entry this version does not show. A file still as this window last read or wrote it is not
    // read again: its list is at hand.
    PresetsOnDisk onDisk;
    auto lastList = std::move (presetsFileList);

    if (lastList != nullptr && presetsFileStamp.isNotEmpty() && stampOf (target) == presetsFileStamp)
        onDisk.list = std::move (lastList);
    else
        onDisk = readPresetsFile (target);

    auto list = onDisk.list != nullptr ? std::move (onDisk.list) : std::make_unique<juce::XmlElement> (presetsListTag);

    const auto presetsBefore = countPresets (*list);

    // Decided on what the file holds, not on this window's copy: a refusal writes nothing, and the menu then
    // offers the file's list.
    if (change)
        presetsSaveProblem = change (*list);

    if (presetsSaveProblem.isNotEmpty())
    {
        if (! onDisk.unreadable)
        {
            userPresets = presetsShownFrom (*list);
            presetsFileStamp = stampOf (target);
        }

        return PresetsSaveResult::refused;
    }

    // Never a file that the next start would refuse to read.
    presetsSaveProblem = presetsCountProblem (*list, presetsBefore);

    if (presetsSaveProblem.isNotEmpty())
        return PresetsSaveResult::failed;

    // Written no further than the file's bound: a list read compact may be written longer.
    juce::MemoryBlock text;
    std::unique_ptr<juce::XmlElement> written;
    const auto& limits = userPresetsSchema().limits;
    presetsSaveProblem = xmlwriter::toBytesWithin (*list, limits.maxBytes, text)
                       ? presetsTextProblem (text, written)
                       : "The list would be more than the presets file may hold (more than "
                             + juce::String ((juce::int64) (limits.maxBytes >> 20)) + " MB).";

    if (presetsSaveProblem.isNotEmpty())
        return PresetsSaveResult::failed;

    // A file that cannot be read as a list would be lost to this write: it is kept beside itself first, and without
    // a whole copy on the disk nothing is written.
    const auto backingUp = onDisk.unreadable;

    if (backingUp)
    {
        presetsSaveProblem = onDisk.problem;
        presetsBackupFile = presetsSaveProblem.isEmpty() ? backUpPresetsFile (target, onDisk.original) : juce::File();

        if (presetsBackupFile == juce::File())
            return PresetsSaveResult::failed;
    }

    // A full disk or a folder that cannot be written keeps the old list whole.

    if (auto& seam = presetsReplaceSeam())
        seam();

    if (! platform::replaceFileDurably (target, text))
    {
        presetsSaveProblem = "The file could not be replaced: " + platform::describeReplaceFailure (errno) + ".";

        // The unreadable file is still there, so is its copy needed no more.
        if (backingUp)
            presetsBackupFile.deleteFile();

        return PresetsSaveResult::failed;
    }

    userPresets = presetsShownFrom (*written);
    presetsFileStamp = stampOf (target);
    presetsFileList = std::move (written);
    return backingUp ? PresetsSaveResult::savedAfterBackup : PresetsSaveResult::saved;
}

void Editor::refreshUserPresetsIfChanged()
{
    const auto file = getUserPresetsFile();
    const auto stamp = stampOf (file);

    if (stamp == presetsFileStamp)
        return;

    // Quietly: an unreadable file was said at start, and the next save keeps it as a backup. A folder in its
    // place holds no list either, and the next save says it cannot write there.
    if (file.isDirectory())
        return;

    // Read once per change of the file, readable or not. The stamp taken before the read: a file replaced
    // meanwhile no longer matches it, and is read again.
    auto onDisk = readPresetsFile (file);
    presetsFileStamp = stamp;

    if (! onDisk.unreadable)
        userPresets = onDisk.list != nullptr ? presetsShownFrom (*onDisk.list) : std::vector<UserPreset>();

    presetsFileList = std::move (onDisk.list);
}

std::function<void()>& Editor::presetsReplaceSeam()
{
    static std::function<void()> seam;
    return seam;
}

juce::String Editor::presetsSaveWord (PresetsSaveResult result, const juce::String& done, const juce::String& refused)
{
    switch (result)
    {
        case PresetsSaveResult::saved:             return done;
        case PresetsSaveResult::savedAfterBackup:  return "PRESETS FILE BACKED UP";
        case PresetsSaveResult::refused:           return refused;
        case PresetsSaveResult::failed:            break;
    }

    return "PRESETS NOT SAVED";
}

void Editor::reportPresetsSave (PresetsSaveResult result, const juce::String& refusedTitle)
{
    const auto file = getUserPresetsFile();

    if (result == PresetsSaveResult::refused)
        EditorEnvironment::current().showMessageBox (refusedTitle, presetsSaveProblem + "\nThe presets file is unchanged.");
    else if (result == PresetsSaveResult::failed)
        EditorEnvironment::current().showMessageBox ("PRESETS NOT SAVED",
                                                     "The presets could not be written to:\n" + file.getFullPathName()
                                                         + (presetsSaveProblem.isEmpty() ? juce::String() : "\n" + presetsSaveProblem)
                                                         + "\nThe presets file is unchanged.");
    else if (result == PresetsSaveResult::savedAfterBackup)
        EditorEnvironment::current().showMessageBox ("PRESETS FILE BACKED UP",
                                                     "The old presets file could not be read. It is kept as:\n"
                                                         + presetsBackupFile.getFullPathName());
}

void Editor::readUserPresets()
{
    const auto file = getUserPresetsFile();
    presetsFileStamp = stampOf (file);   // before the read, as refreshUserPresetsIfChanged takes it
    auto onDisk = readPresetsFile (file);
    userPresets = onDisk.list != nullptr ? presetsShownFrom (*onDisk.list) : std::vector<UserPreset>();
    presetsFileList = std::move (onDisk.list);

    // It is backed up before the first save replaces it, when it can be.
    if (onDisk.unreadable)
        EditorEnvironment::current().showMessageBox ("PRESETS NOT READ",
                                                     "The presets file could not be read:\n" + file.getFullPathName()
                                                         + (onDisk.problem.isNotEmpty()
                                                                ? "\n" + onDisk.problem + "\nPresets are not saved."
                                                                : juce::String ("\nIt is kept as a backup when presets are saved.")));
}

void Editor::reportRefusedSettingsFiles()
{
    // Set aside before JUCE read it at start (StandaloneApp); told here, where the presets file is.
    for (const auto& refused : settingsfiles::takeRefusedFiles())
    {
        auto message = "The settings file could not be read:\n" + refused.file.getFullPathName();

        if (refused.backup != juce::File())
            message << "\nIt is kept as:\n" << refused.backup.getFullPathName() << "\nDefault settings are used.";
        else
            message << "\nDefault settings are used and are not saved.";

        EditorEnvironment::current().showMessageBox ("SETTINGS NOT READ", message);
    }
}

void Editor::reportSettingsSaveFailures()
{
    for (const auto& failure : settingsfiles::takeSaveFailures())
        EditorEnvironment::current().showMessageBox ("SETTINGS NOT SAVED", settingsfiles::describeSaveFailure (failure));

    // What the last quit could not save, kept beside the file (or not): its note goes once the box was read.
    for (const auto& kept : settingsfiles::takeKeptFiles())
        EditorEnvironment::current().showMessageBoxUntilRead ("SETTINGS NOT SAVED", settingsfiles::describeKept (kept), kept.said);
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

