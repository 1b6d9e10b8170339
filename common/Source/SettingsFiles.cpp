#include "SettingsFiles.h"
#include "SettingsNotes.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"
#include "platform/FileSetAside.h"
#include "platform/FolderCreation.h"

#include <algorithm>
#include <mutex>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace settingsfiles
{
    namespace
    {
        const char* const fileTag = "PROPERTIES";
        const char* const valueTag = "VALUE";
        const char* const nameAttribute = "name";
        const char* const valueAttribute = "val";
        const char* const audioSetupKey = "audioSetup";

        // MIDI inputs one device setup may name (one element each).
        constexpr int maxMidiInputs = 1024;

        // The device setup as JUCE's AudioDeviceManager writes it (createStateXml), and reads it (initialiseFromXML:
        // "audioDeviceName" of older versions too, which it also writes back).
        xmlreader::Schema makeDeviceSetupSchema()
        {
            xmlreader::Schema schema;
            schema.kind = "audio device setup";
            schema.limits.maxBytes = 1 << 20;
            schema.limits.maxDepth = 2;
            schema.limits.maxElements = 1 + maxMidiInputs;
            schema.limits.maxAttributesPerElement = 16;
            schema.limits.maxAttributeBytes = 64 * 1024;
            schema.limits.maxDistinctNames = 32;
            schema.elements = {
                { "DEVICESETUP", {},
                  { "deviceType", "audioOutputDeviceName", "audioInputDeviceName", "audioDeviceName", "audioDeviceRate",
                    "audioDeviceBufferSize", "audioDeviceInChans", "audioDeviceOutChans", "defaultMidiOutput",
                    "defaultMidiOutputDevice" } },
                { "MIDIINPUT", { "DEVICESETUP" }, { "name", "identifier" }, false, false, maxMidiInputs },
            };
            return schema;
        }

        const xmlreader::Schema& deviceSetupSchema()
        {
            static const auto schema = makeDeviceSetupSchema();
            return schema;
        }

        // The file's own elements, and every XML value's, its element standing in a VALUE.
        xmlreader::Schema makeFileSchema()
        {
            xmlreader::Schema schema;
            schema.kind = "settings file";
            // Room for the standalone plug-in's state ("filterState"), the largest value a program writes: the
            // largest state the processors read (16 MB) in base64.
            schema.limits.maxBytes = 24 << 20;
            schema.limits.maxAttributeBytes = schema.limits.maxBytes;
            schema.limits.maxAttributesPerElement = 16;
            schema.elements = {
                { fileTag, {}, {} },
                { valueTag, { fileTag }, { nameAttribute, valueAttribute }, false, false, maxValues },
            };

            const auto& value = deviceSetupSchema();
            schema.limits.maxDepth = 2 + value.limits.maxDepth;
            schema.limits.maxElements = 1 + maxValues + value.limits.maxElements;
            schema.limits.maxDistinctNames = 8 + value.limits.maxDistinctNames;

            for (auto element : value.elements)
            {
                if (element.parents.isEmpty())
                {
                    element.parents.add (valueTag);
                    element.maxPerParent = 1;
                }

                schema.elements.push_back (element);
            }

            return schema;
        }

        std::unique_ptr<juce::XmlElement> readXmlText (const juce::String& text, const xmlreader::Schema& schema)
        {
            return xmlreader::readWrittenByJuce (text, schema).xml;
        }

        juce::String singleLineText (const juce::XmlElement& element)
        {
            return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }

        // The value of one entry as JUCE's PropertiesFile keeps it; false when it is not one this program may hand
        // to JUCE (an XML value of another kind than its key stores, or under a key that stores none).
        bool valueOf (const juce::XmlElement& entry, const juce::String& key, juce::String& value)
        {
            const auto* child = entry.getFirstChildElement();
            const auto text = child != nullptr ? singleLineText (*child) : entry.getStringAttribute (valueAttribute);

            if (valueSchema (key) == nullptr)
            {
                value = text;
                return child == nullptr;
            }

            // JUCE's holder stores an empty text when its device manager has no setup to save.
            if (child == nullptr && text.isEmpty())
            {
                value = {};
                return true;
            }

            if (entry.getNumChildElements() > 1)
                return false;

            // Read again under the key's own schema: the text JUCE is handed is that of the element built from it.
            const auto xml = readXmlValue (key, text);

            if (xml == nullptr)
                return false;

            value = singleLineText (*xml);
            return true;
        }

        // An XML value of an element no rule names, under a key that keeps none here: a later version's.
        bool isLaterVersionsValue (const juce::XmlElement& entry, const juce::String& key)
        {
            const auto* child = entry.getFirstChildElement();

            if (valueSchema (key) != nullptr || child == nullptr || entry.getNumChildElements() > 1)
                return false;

            const auto& rules = fileSchema().elements;
            return std::none_of (rules.begin(), rules.end(),
                                 [child] (const xmlreader::Element& rule) { return child->hasTagNameIgnoringNamespace (rule.tag); });
        }

        bool valuesOf (const juce::XmlElement& root, juce::StringPairArray& values)
        {
            for (const auto* entry : root.getChildWithTagNameIterator (valueTag))
            {
                const auto key = entry->getStringAttribute (nameAttribute);
                juce::String value;

                // Passed over: JUCE would hand it to no one this version has, and the rest of the file stands.
                if (isLaterVersionsValue (*entry, key))
                    continue;

                if (! valueOf (*entry, key, value))
                    return false;

                // JUCE skips an entry without a name, and a later entry of the same name replaces an earlier one.
                if (key.isNotEmpty())
                    values.set (key, value);
            }

            return true;
        }

        std::mutex& refusedMutex()
        {
            static std::mutex mutex;
            return mutex;
        }

        std::vector<Refused>& refusedFiles()
        {
            static std::vector<Refused> files;
            return files;
        }

        void noteRefused (const juce::File& file, const juce::File& backup)
        {
            const std::lock_guard<std::mutex> lock (refusedMutex());
            refusedFiles().push_back ({ file, backup });
        }

        // The notes of values kept beside a settings file, or lost, in files of their own (settingsnotes).
        const juce::String keptNotePrefix = "keptSettings:";
        const juce::String lostNotePrefix = "keptSettingsLost:";

        // How the files of values kept beside a settings file are named: `<name> kept <date> <time>.settings`.
        juce::String keptNameStart (const juce::File& settingsFile)
        {
            return settingsFile.getFileNameWithoutExtension() + " kept ";
        }

        // Settings files opened this run whose notes no window looked for yet.
        juce::Array<juce::File>& filesWithKeptNotes()
        {
            static juce::Array<juce::File> files;
            return files;
        }

        struct SaveFailures
        {
            std::mutex mutex;
            std::vector<SaveFailure> unsaid;
            juce::StringArray failing;   // files whose last write failed: said already
        };

        SaveFailures& saveFailures()
        {
            static SaveFailures failures;
            return failures;
        }

        void noteSaved (const juce::File& file)
        {
            auto& failures = saveFailures();
            const std::lock_guard<std::mutex> lock (failures.mutex);
            failures.failing.removeString (file.getFullPathName());
        }

        bool pathIsTaken (const juce::File& file)
        {
            struct stat info {};
            return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
        }

        // What stands at a lock file's name that no program can lock; empty when it is a regular file or nothing.
        juce::String describeUnlockable (const juce::File& lockFile)
        {
            struct stat info {};

            if (::lstat (lockFile.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode))
                return {};

            const auto kind = S_ISLNK (info.st_mode) ? "is a link, not a file"
                            : S_ISDIR (info.st_mode) ? "is a folder, not a file"
                                                     : "is not a regular file";
            return "its lock file " + lockFile.getFileName() + " " + kind;
        }

        // A file system that has no locks at all (flock unsupported there): no program locks, and refusing would
        // leave every save undone.
        bool cannotLockAtAll (int error)
        {
            return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
        }
    }

    const xmlreader::Schema& fileSchema()
    {
        static const auto schema = makeFileSchema();
        return schema;
    }

    const xmlreader::Schema* valueSchema (const juce::String& key)
    {
        return key == audioSetupKey ? &deviceSetupSchema() : nullptr;
    }

    std::unique_ptr<juce::XmlElement> readXmlValue (const juce::String& key, const juce::String& text)
    {
        const auto* schema = valueSchema (key);
        return schema != nullptr && text.isNotEmpty() ? readXmlText (text, *schema) : nullptr;
    }

    Contents readSettings (const juce::File& file, bool ignoreCaseOfKeys)
    {
        Contents contents { juce::StringPairArray (ignoreCaseOfKeys) };

        // A folder in its place is left alone: nothing is read, and a save cannot replace it.
        if (file.isDirectory())
            return contents;

        const auto read = xmlreader::readFile (file, fileSchema());

        switch (read.status)
        {
            case xmlreader::FileResult::Status::absent:
            case xmlreader::FileResult::Status::empty:
                return contents;

            case xmlreader::FileResult::Status::read:
                if (valuesOf (*read.xml, contents.values))
                    return contents;

                contents.values.clear();
                break;

            case xmlreader::FileResult::Status::unreadable:
                // Perhaps for a moment only: the user's settings are not replaced by the defaults.
                noteRefused (file, {});
                contents.saveable = false;
                return contents;

            case xmlreader::FileResult::Status::refused:
                break;
        }

        const auto backup = platform::setFileAside (file);

        // Another instance of the plug-in set it aside a moment ago, and tells of it.
        if (backup == juce::File() && ! pathIsTaken (file))
            return contents;

        noteRefused (file, backup);
        contents.saveable = backup != juce::File();
        return contents;
    }

    juce::MemoryBlock formatSettings (const juce::StringPairArray& values)
    {
        juce::XmlElement root (fileTag);
        const auto& keys = values.getAllKeys();
        const auto& texts = values.getAllValues();

        for (int i = 0; i < keys.size(); ++i)
        {
            auto xml = readXmlValue (keys[i], texts[i]);

            // A value its key's schema refuses would make the whole file refused when it is read again.
            if (xml == nullptr && valueSchema (keys[i]) != nullptr && texts[i].isNotEmpty())
                continue;

            auto* entry = root.createNewChildElement (valueTag);
            entry->setAttribute (nameAttribute, keys[i]);

            if (xml != nullptr)
                entry->addChildElement (xml.release());
            else
                entry->setAttribute (valueAttribute, texts[i]);
        }

        // Characters XML cannot carry go in the writer's escape; a value without them is written as JUCE writes it.
        return xmlwriter::toBytes (root);
    }

    bool writeSettings (const juce::File& file, const juce::StringPairArray& values)
    {
        const auto bytes = formatSettings (values);

        if (bytes.getSize() > fileSchema().limits.maxBytes)
        {
            noteSaveFailure (file, "the settings are larger than a settings file may hold");
            return false;
        }

        // The program's own folder; mkdir never makes one through a link into a folder that is not there. Why it
        // could not be made is the reason, not the missing folder the write would meet next.
        if (! platform::makeFolders (file.getParentDirectory()))
        {
            noteSaveFailure (file, platform::describeReplaceFailure (errno));
            return false;
        }

        // Creates the file when there is none; a link stays a link.
        if (! platform::replaceFileDurably (file, bytes))
        {
            noteSaveFailure (file, platform::describeReplaceFailure (errno));
            return false;
        }

        noteSaved (file);
        return true;
    }

    bool refusedForItsLock (const juce::File& file, const platform::ReplacedFileLock& lock)
    {
        if (lock.getOutcome() != platform::ReplacedFileLock::Outcome::unavailable)
            return false;

        if (lock.isLockFileNotRegular())
        {
            const auto why = describeUnlockable (lock.getLockFile());
            noteSaveFailure (file, why.isNotEmpty() ? why : "its lock file " + lock.getLockFile().getFileName() + " is not a regular file");
            return true;
        }

        if (cannotLockAtAll (lock.getSystemError()))
            return false;

        noteSaveFailure (file, platform::describeReplaceFailure (lock.getSystemError()));
        return true;
    }

    void checkSaveable (const juce::File& file)
    {
        // A lock file no program can lock refuses every save: said now.
        if (const auto lockFile = platform::ReplacedFileLock::lockFileFor (file); lockFile != juce::File())
        {
            if (const auto why = describeUnlockable (lockFile); why.isNotEmpty())
            {
                noteSaveFailure (file, why);
                return;
            }
        }

        const auto target = platform::resolveReplacedFile (file);

        if (target == juce::File())
        {
            const auto why = errno;

            // Its own folder missing is fine when the first save can make it: not where a link on the way leads
            // nowhere (a drive not mounted), a file stands in its place or the folder above may not be written.
            if (why != ENOENT || file.isSymbolicLink())
                noteSaveFailure (file, platform::describeReplaceFailure (why));
            else if (! platform::canMakeFolders (file.getParentDirectory()))
                noteSaveFailure (file, platform::describeReplaceFailure (errno));

            return;
        }

        if (::access (target.getParentDirectory().getFullPathName().toRawUTF8(), W_OK) != 0)
            noteSaveFailure (file, platform::describeReplaceFailure (errno));
    }

    juce::PropertiesFile::Options standaloneOptions (const juce::String& applicationName)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = applicationName;
        options.filenameSuffix = ".settings";
        // Linux users expect per-user settings in ~/.config.
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.commonToAllUsers = false;
        return options;
    }

    SettingsFile::SettingsFile (const juce::File& fileToUse, const Options& optionsToUse)
        : juce::PropertiesFile (juce::File(), optionsToUse),
          settingsFile (fileToUse),
          millisecondsBeforeSaving (optionsToUse.millisecondsBeforeSaving),
          ignoreCaseOfKeys (optionsToUse.ignoreCaseOfKeyNames),
          lastSeen (optionsToUse.ignoreCaseOfKeyNames),
          conflicting (optionsToUse.ignoreCaseOfKeyNames)
    {
        const auto contents = readSettings (fileToUse, optionsToUse.ignoreCaseOfKeyNames);
        saveable = contents.saveable && ! optionsToUse.doNotSave;

        // Said now, while the window is there to say it, not lost at quit.
        if (saveable)
            checkSaveable (fileToUse);

        // Values an earlier end kept beside the file: looked for by the window that says them (takeKeptFiles).
        {
            const std::lock_guard<std::mutex> listed (refusedMutex());
            filesWithKeptNotes().addIfNotAlreadyThere (fileToUse);
        }

        // Filled without a change: nothing to save yet.
        const juce::ScopedLock held (getLock());
        getAllProperties() = contents.values;
        lastSeen = contents.values;
    }

    SettingsFile::~SettingsFile()
    {
        saveTimer.stopTimer();
        save (true);
    }

    juce::File SettingsFile::lockFileFor (const juce::File& file)
    {
        return platform::ReplacedFileLock::lockFileFor (file);
    }

    bool SettingsFile::saveIfChanged()
    {
        return save (false);
    }

    void SettingsFile::resolveConflict (bool keepThisProgramsValues)
    {
        {
            const juce::ScopedLock held (getLock());
            conflictOpen = false;

            if (! keepThisProgramsValues)
            {
                // The file's values become this program's as if read from it: no change of this program's.
                auto& values = getAllProperties();
                for (const auto& key : conflicting.getAllKeys())
                {
                    values.set (key, conflicting[key]);
                    lastSeen.set (key, conflicting[key]);
                }
                conflicting.clear();
                sendChangeMessage();
            }
        }

        const juce::ScopedValueSetter<bool> replacing (replacingConflicts, keepThisProgramsValues);
        save (false);
    }

    juce::StringArray SettingsFile::getUnwrittenConflicts() const
    {
        const juce::ScopedLock held (getLock());
        return conflicting.getAllKeys();
    }

    juce::StringArray SettingsFile::getUnsavedKeys()
    {
        const juce::ScopedLock held (getLock());
        const auto& values = getAllProperties();
        auto keys = values.getAllKeys();
        keys.mergeArray (lastSeen.getAllKeys(), ignoreCaseOfKeys);

        juce::StringArray unsaved;
        for (const auto& key : keys)
            if (values.containsKey (key) != lastSeen.containsKey (key) || values[key] != lastSeen[key])
                unsaved.add (key);

        return unsaved;
    }

    juce::String SettingsFile::getConflictingValue (const juce::String& key) const
    {
        const juce::ScopedLock held (getLock());
        return conflicting[key];
    }

    bool SettingsFile::save (bool closing)
    {
        saveTimer.stopTimer();

        const juce::ScopedLock held (getLock());

        if (! needsToBeSaved())
            return true;

        if (! saveable || (closing && lockedOut))
            return false;

        // Another program saving the same file holds it for a moment at most: tried again a little later. A path
        // that cannot be resolved (a link that leads nowhere) leaves the write to say what is wrong; a lock file
        // that cannot be had at all refuses the save, which never goes ahead unlocked.
        const auto lock = takeLock (closing ? 2000 : 200);

        if (lock->getOutcome() == platform::ReplacedFileLock::Outcome::busy)
        {
            if (! closing)
            {
                saveTimer.startTimer (juce::jmax (millisecondsBeforeSaving, 500));
                return false;
            }

            // Held past the wait at the end (another program's save on a slow disk): written now, this program's
            // values would be lost under that save as if saved. They stay unsaved, for the program to keep.
            lockedOut = true;
            noteSaveFailure (settingsFile, "another program kept it locked");

            if (keepsUnsavedValuesAside)
                keepUnsavedValuesAside();

            return false;
        }

        if (refusedForItsLock (settingsFile, *lock))
            return false;

        // What the file holds now; one that cannot be read, or is gone (deleted, or set aside as damaged), is taken
        // to hold what this program last saw.
        auto onFile = readSettings (settingsFile, ignoreCaseOfKeys);
        if (! onFile.saveable || ! settingsFile.existsAsFile())
            onFile.values = lastSeen;

        const auto& values = getAllProperties();
        auto merged = onFile.values;
        juce::StringArray written, conflicts;

        const auto same = [] (const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
        {
            return a.containsKey (key) == b.containsKey (key) && a[key] == b[key];
        };

        auto keys = values.getAllKeys();
        keys.mergeArray (lastSeen.getAllKeys(), ignoreCaseOfKeys);

        // Keys that mean something only together are one unit: changed here when one of them is, and then all of
        // them written from this program's values, so the file never holds one program's x with another's y.
        std::vector<juce::StringArray> units;
        juce::StringArray grouped;

        for (const auto& group : keysSavedTogether)
        {
            units.push_back (group);
            grouped.addArray (group);
        }

        for (const auto& key : keys)
            if (! grouped.contains (key, ignoreCaseOfKeys))
                units.push_back (juce::StringArray (key));

        for (const auto& unit : units)
        {
            const auto changedHere = std::any_of (unit.begin(), unit.end(), [&] (const juce::String& key) { return ! same (values, lastSeen, key); });

            // Not changed here: the file's values stay, whoever wrote them.
            if (! changedHere)
                continue;

            const auto changedThere = std::any_of (unit.begin(), unit.end(), [&] (const juce::String& key)
            {
                return ! same (onFile.values, lastSeen, key) && ! same (onFile.values, values, key);
            });
            const auto asked = std::any_of (unit.begin(), unit.end(), [&] (const juce::String& key)
            {
                return keysAskedAbout.contains (key, ignoreCaseOfKeys);
            });

            if (changedThere && onConflict != nullptr && asked && ! replacingConflicts)
            {
                conflicts.addArray (unit);
                continue;
            }

            for (const auto& key : unit)
            {
                if (values.containsKey (key))
                    merged.set (key, values[key]);
                else
                    merged.remove (juce::StringRef (key));
                written.add (key);
            }
        }

        if (! written.isEmpty() || ! settingsFile.existsAsFile())
            if (! writeSettings (settingsFile, merged))
                return false;

        for (const auto& key : written)
        {
            if (values.containsKey (key))
                lastSeen.set (key, values[key]);
            else
                lastSeen.remove (juce::StringRef (key));
        }

        if (conflicts.isEmpty())
        {
            conflicting.clear();
            setNeedsToBeSaved (false);
            return true;
        }

        conflicting.clear();
        for (const auto& key : conflicts)
            conflicting.set (key, onFile.values[key]);

        // Asked once, after this save has returned; a closing program has no one left to ask.
        if (! conflictOpen && ! closing)
        {
            conflictOpen = true;
            juce::MessageManager::callAsync ([safe = juce::WeakReference<SettingsFile> (this), conflicts]
            {
                if (safe != nullptr && safe->onConflict != nullptr)
                    safe->onConflict (conflicts);
            });
        }

        return false;
    }

    void SettingsFile::keepUnsavedValuesAside()
    {
        const auto& values = getAllProperties();
        auto keys = getUnsavedKeys();

        // Keys that mean something only together are kept whole.
        for (const auto& group : keysSavedTogether)
            for (const auto& key : group)
                if (keys.contains (key, ignoreCaseOfKeys))
                    keys.mergeArray (group, ignoreCaseOfKeys);

        juce::StringPairArray unsaved (ignoreCaseOfKeys);

        for (const auto& key : keys)
            if (values.containsKey (key))
                unsaved.set (key, values[key]);

        if (unsaved.size() == 0)
            return;

        const auto bytes = formatSettings (unsaved);
        const auto stem = keptNameStart (settingsFile) + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");

        // A name taken (another program kept its own in the same second) is never replaced: the next is tried.
        for (int attempt = 1; attempt <= 100; ++attempt)
        {
            const auto kept = settingsFile.getSiblingFile (stem + (attempt > 1 ? " (" + juce::String (attempt) + ")" : juce::String())
                                                           + settingsFile.getFileExtension());

            if (platform::createFileDurably (kept, bytes))
            {
                settingsnotes::leave (settingsFile, keptNotePrefix + kept.getFileName(), kept.getFullPathName());
                return;
            }

            if (errno != EEXIST)
                break;
        }

        // Said at the quit by the program, and at the next start where a note can still be left.
        keepAsideFailure = errno == EEXIST ? juce::String ("every name for it beside the settings was taken")
                                           : platform::describeReplaceFailure (errno);
        settingsnotes::leave (settingsFile, lostNotePrefix + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S ")
                                                + juce::String ((int) ::getpid()), keepAsideFailure);
    }

    std::unique_ptr<platform::ReplacedFileLock> SettingsFile::takeLock (int waitMs) const
    {
        // The lock lies beside the file the write replaces, so programs saving one file through two links share
        // it; the program's own folder is made first when missing, as the write would make it.
        auto lock = std::make_unique<platform::ReplacedFileLock> (settingsFile, waitMs);

        if (lock->getOutcome() == platform::ReplacedFileLock::Outcome::unreachable && lock->getSystemError() == ENOENT
            && platform::makeFolders (settingsFile.getParentDirectory()))
            lock = std::make_unique<platform::ReplacedFileLock> (settingsFile, waitMs);

        return lock;
    }

    juce::StringPairArray SettingsFile::claimValues (const juce::String& keyPrefix)
    {
        const juce::ScopedLock held (getLock());
        juce::StringPairArray claimed (ignoreCaseOfKeys);

        const auto taken = [&] (const juce::StringPairArray& values)
        {
            juce::StringArray keys;
            for (const auto& key : values.getAllKeys())
                if (ignoreCaseOfKeys ? key.startsWithIgnoreCase (keyPrefix) : key.startsWith (keyPrefix))
                    keys.add (key);
            return keys;
        };

        // Out of this program's values either way, as if read so: no change of its own to save.
        const auto inMemory = getAllProperties();
        for (const auto& key : taken (inMemory))
        {
            getAllProperties().remove (juce::StringRef (key));
            lastSeen.remove (juce::StringRef (key));
        }

        const auto lock = saveable ? takeLock (2000) : nullptr;
        const auto noLocksHere = lock != nullptr && lock->getOutcome() == platform::ReplacedFileLock::Outcome::unavailable
                              && ! lock->isLockFileNotRegular() && cannotLockAtAll (lock->getSystemError());
        auto onFile = lock != nullptr && (lock->isHeld() || noLocksHere) ? readSettings (settingsFile, ignoreCaseOfKeys)
                                                                         : Contents { {}, false };

        // Nothing can be decided on the file: what was read is handed out and stays there, to be said again.
        if (! onFile.saveable)
        {
            if (lock != nullptr)
                refusedForItsLock (settingsFile, *lock);

            for (const auto& key : taken (inMemory))
                claimed.set (key, inMemory[key]);

            return claimed;
        }

        auto rest = onFile.values;
        for (const auto& key : taken (onFile.values))
        {
            claimed.set (key, onFile.values[key]);
            rest.remove (juce::StringRef (key));
        }

        // A file that cannot be written keeps them too (noted as any failed write).
        if (claimed.size() > 0)
            writeSettings (settingsFile, rest);

        return claimed;
    }

    void SettingsFile::propertyChanged()
    {
        sendChangeMessage();
        setNeedsToBeSaved (true);

        if (millisecondsBeforeSaving > 0)
            saveTimer.startTimer (millisecondsBeforeSaving);
        else if (millisecondsBeforeSaving == 0)
            saveIfChanged();
    }

    std::vector<Refused> takeRefusedFiles()
    {
        const std::lock_guard<std::mutex> lock (refusedMutex());
        return std::exchange (refusedFiles(), {});
    }

    std::vector<Kept> takeKeptFiles()
    {
        juce::Array<juce::File> files;
        {
            const std::lock_guard<std::mutex> lock (refusedMutex());
            files.swapWith (filesWithKeptNotes());
        }

        std::vector<Kept> kept;

        for (const auto& file : files)
        {
            const auto keptNotes = std::make_shared<settingsnotes::Found> (settingsnotes::find (file, keptNotePrefix));
            const auto lostNotes = std::make_shared<settingsnotes::Found> (settingsnotes::find (file, lostNotePrefix));
            std::vector<Kept> found;

            for (const auto& path : keptNotes->getValues().getAllValues())
                if (const auto keptFile = settingsnotes::keptFile (file, path, keptNameStart (file)); keptFile != juce::File())
                    found.push_back ({ file, keptFile, {}, {} });

            for (const auto& reason : lostNotes->getValues().getAllValues())
                found.push_back ({ file, {}, reason, {} });

            // A note whose kept file is gone (removed by its user) has nothing left to say.
            if (found.empty())
            {
                keptNotes->said();
                lostNotes->said();
                continue;
            }

            // The notes go once every box of them was read.
            const auto unread = std::make_shared<size_t> (found.size());

            for (auto& each : found)
            {
                each.said = [keptNotes, lostNotes, unread]
                {
                    if (*unread > 0 && --*unread == 0)
                    {
                        keptNotes->said();
                        lostNotes->said();
                    }
                };
                kept.push_back (std::move (each));
            }
        }

        return kept;
    }

    juce::String describeKept (const Kept& kept)
    {
        const auto start = "The settings could not be saved to:\n" + kept.file.getFullPathName()
                         + "\nwhen the program last quit: another program kept the file locked longer than it could wait. ";

        if (kept.kept == juce::File())
            return start + "What it had changed could not be kept beside it either and is lost.\nReason: " + kept.lostReason + ".";

        return start + "What it had changed is kept in:\n" + kept.kept.getFullPathName();
    }

    juce::String describeNotKept (const juce::File& file, const juce::String& reason)
    {
        return "The settings could not be saved to:\n" + file.getFullPathName()
             + "\nAnother program keeps the file locked longer than this one can wait, and what this one changed could "
               "not be kept in a file of its own beside it either.\nReason: " + reason + ".\n\nThose changes are lost.";
    }

    void noteSaveFailure (const juce::File& file, const juce::String& reason)
    {
        auto& failures = saveFailures();
        const std::lock_guard<std::mutex> lock (failures.mutex);

        if (failures.failing.contains (file.getFullPathName()))
            return;

        failures.failing.add (file.getFullPathName());
        failures.unsaid.push_back ({ file, reason });
    }

    std::vector<SaveFailure> takeSaveFailures()
    {
        auto& failures = saveFailures();
        const std::lock_guard<std::mutex> lock (failures.mutex);
        return std::exchange (failures.unsaid, {});
    }

    juce::String describeSaveFailure (const SaveFailure& failure)
    {
        return "The settings could not be saved to:\n" + failure.file.getFullPathName() + "\nReason: " + failure.reason
             + ".\nThey are saved again at the next change.";
    }
}
