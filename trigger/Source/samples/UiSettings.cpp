#include "PluginProcessor.h"
#include "samples/SamplePaths.h"
#include "SettingsFiles.h"
#include "platform/FileLock.h"

#include <vector>

namespace
{
    const char* const uiScalePresetKey = "uiScalePreset";
    const char* const favoriteFoldersKey = "sampleBrowserFavoriteFolders";

    // How long a save waits for another Vastrin's save of the file: that takes milliseconds, and the message
    // thread must not stall for long.
    constexpr int lockWaitMs = 2000;

    // A favourite this process added or removed and has not saved yet. Other processes (other hosts, standalone
    // windows) keep the file's list too, so a save applies this process's own toggles to the list the file holds
    // then, never its whole list: whatever another process added or removed meanwhile stays as it made it.
    struct FavoriteChange
    {
        juce::String path;
        bool added;
    };

    // Guarded by the favourites mutex.
    std::vector<FavoriteChange>& pendingFavoriteChanges()
    {
        static std::vector<FavoriteChange> changes;
        return changes;
    }

    // The favourites a file's text lists: each line trimmed and made absolute, blank lines and repeats left out,
    // folders missing now (a drive not plugged in) kept in their place.
    juce::StringArray favoritesIn (const juce::String& text)
    {
        juce::StringArray paths;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto trimmed = line.trim();
            if (trimmed.isEmpty())
                continue;

            const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (trimmed).getFullPathName();
            if (path.isNotEmpty() && ! paths.contains (path))
                paths.add (path);
        }

        return paths;
    }

    // A toggle as the list makes it: at the cap a new favourite pushes out the oldest.
    void applyFavoriteChange (juce::StringArray& paths, const FavoriteChange& change, int maxFavorites)
    {
        if (! change.added)
        {
            paths.removeString (change.path);
            return;
        }

        if (paths.contains (change.path))
            return;

        while (paths.size() >= maxFavorites)
            paths.remove (0);
        paths.add (change.path);
    }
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
    saveUiSettingsChanges (true);
}

void NewProjectAudioProcessor::saveUiSettingsChanges (bool scaleChanged) const
{
    // Other Vastrin processes save this file too: it is read, merged and replaced under the lock all of them take,
    // beside the file the save replaces (two homes linking one file share it).
    const auto file = getUiSettingsFile();
    const platform::ReplacedFileLock lock (file, lockWaitMs);

    // Held for the whole wait: nothing is written, the changes stay pending for the next save, and the editor
    // says so. A lock that cannot be had at all refuses the save the same way, never going ahead unlocked.
    if (lock.getOutcome() == platform::ReplacedFileLock::Outcome::busy)
    {
        settingsfiles::noteSaveFailure (file, "another Vastrin kept the file locked");
        return;
    }

    if (settingsfiles::refusedForItsLock (file, lock))
        return;

    // Read again, as another process may have saved since: a file that cannot be read is set aside first, and one
    // that cannot be moved is left alone (nothing is saved). Keys of others are kept.
    const auto read = settingsfiles::readSettings (file);
    if (! read.saveable)
        return;

    auto values = read.values;
    std::vector<FavoriteChange> changes;
    juce::StringArray ownFavorites;
    {
        const std::lock_guard<std::mutex> held (getSharedSampleBrowserFavoritesMutex());
        changes = pendingFavoriteChanges();
        ownFavorites = getSharedSampleBrowserFavoriteFolderPaths();
    }

    // Gone (deleted, or set aside as damaged): made again with both keys as this process has them.
    const auto whole = ! file.existsAsFile();

    // The shared index, not this instance's copy: another instance's editor may have chosen a newer scale since
    // this instance last set its own, and that choice must not be overwritten by a stale value. Only a change of
    // this process's scale is written; a favourite's toggle leaves the file's scale as another process chose it.
    if (scaleChanged || whole)
        values.set (uiScalePresetKey, juce::String (juce::jlimit (0, 2, getSharedUiScalePresetIndex().load())));

    if (whole)
    {
        values.set (favoriteFoldersKey, ownFavorites.joinIntoString ("\n"));
    }
    else if (! changes.empty())
    {
        auto paths = favoritesIn (values[favoriteFoldersKey]);
        for (const auto& change : changes)
            applyFavoriteChange (paths, change, maxSampleBrowserFavoriteFolders);
        values.set (favoriteFoldersKey, paths.joinIntoString ("\n"));
    }

    // An unchanged file is not rewritten.
    if (values != read.values && ! settingsfiles::writeSettings (file, values))
        return;

    // Saved: the toggles made meanwhile (another thread of this process) stay pending.
    const std::lock_guard<std::mutex> held (getSharedSampleBrowserFavoritesMutex());
    auto& pending = pendingFavoriteChanges();
    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) juce::jmin (changes.size(), pending.size()));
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

            pendingFavoriteChanges().clear();

            if (settings.containsKey (favoriteFoldersKey))
            {
                auto& paths = getSharedSampleBrowserFavoriteFolderPaths();
                for (const auto& path : favoritesIn (settings[favoriteFoldersKey]))
                    if (! paths.contains (path))
                        paths.add (path);

                if (! paths.isEmpty())
                    ++getSharedSampleBrowserFavoriteRevisionCounter();
            }
        }
    }

    // The newest instance's setting becomes the one every editor follows.
    getSharedUiScalePresetIndex().store (uiScalePresetIndex.load (std::memory_order_relaxed));
}

void NewProjectAudioProcessor::setUiScalePreset (int preset)
{
    preset = juce::jlimit (0, 2, preset);

    // Saved only when this instance's or the process-wide preset changes (one out of range counts as the nearest it
    // stands for); the settings file takes the process-wide one, so that is stored first.
    auto& shared = getSharedUiScalePresetIndex();

    if (juce::jlimit (0, 2, shared.load (std::memory_order_relaxed)) == preset
        && uiScalePresetIndex.load (std::memory_order_relaxed) == preset)
        return;

    uiScalePresetIndex.store (preset, std::memory_order_relaxed);
    shared.store (preset, std::memory_order_relaxed);
    saveUiSettings();

    // The state writes the scale, which is the user's view, not an edit of the kit.
    stateChanged (statechanges::Kind::view);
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

        const FavoriteChange change { path, ! paths.contains (path) };
        applyFavoriteChange (paths, change, maxSampleBrowserFavoriteFolders);
        pendingFavoriteChanges().push_back (change);
    }

    ++getSharedSampleBrowserFavoriteRevisionCounter();
    saveUiSettingsChanges (false);
}
