#include "PluginProcessor.h"
#include "samples/SamplePaths.h"
#include "SettingsFiles.h"

namespace
{
    const char* const uiScalePresetKey = "uiScalePreset";
    const char* const favoriteFoldersKey = "sampleBrowserFavoriteFolders";
}

std::atomic<int>& NewProjectAudioProcessor::getSharedUiScalePresetIndex()
{
    static std::atomic<int> sharedUiScalePresetIndex { 0 };
    return sharedUiScalePresetIndex;
}

juce::StringArray& NewProjectAudioProcessor::getSharedSampleBrowserFavoriteFolderPaths()
{
    static juce::StringArray paths;
    return paths;
}

std::mutex& NewProjectAudioProcessor::getSharedSampleBrowserFavoritesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<std::uint64_t>& NewProjectAudioProcessor::getSharedSampleBrowserFavoriteRevisionCounter()
{
    static std::atomic<std::uint64_t> revision { 0 };
    return revision;
}

bool& NewProjectAudioProcessor::getSharedSampleBrowserFavoritesLoaded()
{
    static bool loaded = false;
    return loaded;
}

juce::File NewProjectAudioProcessor::getUiSettingsFile() const
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("VELMORA_DSP")
                            .getChildFile ("Vastrin");
    if (! folder.isDirectory())
        folder.createDirectory(); // a failure only means nothing gets saved

    return folder.getChildFile ("ui_settings.properties");
}

void NewProjectAudioProcessor::saveUiSettings() const
{
    // Read again, as another instance may have saved since: a file that cannot be read is set aside first, and
    // one that cannot be moved is left alone (nothing is saved). Keys of others are kept.
    const auto file = getUiSettingsFile();
    const auto read = settingsfiles::readSettings (file);
    if (! read.saveable)
        return;

    auto values = read.values;

    // The shared index, not this instance's copy: another instance's editor may have chosen a newer scale
    // since this instance last set its own, and that choice must not be overwritten by a stale value.
    values.set (uiScalePresetKey, juce::String (juce::jlimit (0, 2, getSharedUiScalePresetIndex().load())));

    juce::String joined;
    {
        const std::lock_guard<std::mutex> lock (getSharedSampleBrowserFavoritesMutex());
        joined = getSharedSampleBrowserFavoriteFolderPaths().joinIntoString ("\n");
    }
    values.set (favoriteFoldersKey, joined);

    // An unchanged file is not rewritten.
    if (values != read.values)
        settingsfiles::writeSettings (file, values);
}

void NewProjectAudioProcessor::loadUiSettings()
{
    // A file that cannot be read is set aside (the next editor says so) and the defaults stay; one that cannot be
    // saved (a link into a folder that is not there) is said by the next editor too.
    const auto file = getUiSettingsFile();
    const auto read = settingsfiles::readSettings (file);
    const auto& settings = read.values;

    if (read.saveable)
        settingsfiles::checkSaveable (file);

    if (settings.containsKey (uiScalePresetKey))
        uiScalePresetIndex.store (juce::jlimit (0, 2, settings[uiScalePresetKey].getIntValue()), std::memory_order_relaxed);

    {
        const std::lock_guard<std::mutex> lock (getSharedSampleBrowserFavoritesMutex());
        auto& loaded = getSharedSampleBrowserFavoritesLoaded();

        if (! loaded)
        {
            loaded = true; // once per process, even when there is nothing to read

            if (settings.containsKey (favoriteFoldersKey))
            {
                auto& paths = getSharedSampleBrowserFavoriteFolderPaths();
                const auto lines = juce::StringArray::fromLines (settings[favoriteFoldersKey]);

                for (const auto& line : lines)
                {
                    const auto trimmed = line.trim();
                    if (trimmed.isEmpty())
                        continue;

                    // A folder that is missing now (a drive not plugged in) stays a favourite, in its place: the
                    // browser leaves it out while it is missing and shows it again once it is back.
                    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (trimmed).getFullPathName();
                    if (path.isNotEmpty() && ! paths.contains (path))
                        paths.add (path);
                }

                if (! paths.isEmpty())
                    ++getSharedSampleBrowserFavoriteRevisionCounter();
            }
        }
    }

    // The newest instance's setting becomes the one every editor follows.
    getSharedUiScalePresetIndex().store (uiScalePresetIndex.load (std::memory_order_relaxed));
}

bool NewProjectAudioProcessor::isSampleBrowserFavoriteFolder (const juce::File& folder) const
{
    if (! isExistingFolder (folder))
        return false;

    const std::lock_guard<std::mutex> lock (getSharedSampleBrowserFavoritesMutex());
    return getSharedSampleBrowserFavoriteFolderPaths().contains (folder.getFullPathName());
}

void NewProjectAudioProcessor::toggleSampleBrowserFavoriteFolder (const juce::File& folder)
{
    if (! isExistingFolder (folder))
        return;

    const auto path = folder.getFullPathName();
    {
        const std::lock_guard<std::mutex> lock (getSharedSampleBrowserFavoritesMutex());
        auto& paths = getSharedSampleBrowserFavoriteFolderPaths();

        if (paths.contains (path))
        {
            paths.removeString (path);
        }
        else
        {
            while (paths.size() >= maxSampleBrowserFavoriteFolders)
                paths.remove (0);
            paths.add (path);
        }
    }

    ++getSharedSampleBrowserFavoriteRevisionCounter();
    saveUiSettings();
}
