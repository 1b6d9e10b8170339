#include "SettingsNotes.h"

#include "platform/FolderListing.h"
#include "SettingsFiles.h"
#include "XmlReader.h"
#include "platform/DurableFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace settingsnotes
{
    namespace
    {
        juce::String notePrefix (const juce::File& settingsFile)
        {
            return "." + settingsFile.getFileName() + ".note-";
        }

        // Exactly the names `leave` makes: the prefix, then digits and dashes.
        bool isNoteName (const juce::String& name, const juce::String& prefix)
        {
            if (! name.startsWith (prefix) || name.length() == prefix.length())
                return false;

            return name.substring (prefix.length()).containsOnly ("0123456789-");
        }

        // Where notes of `settingsFile` lie: beside the file a save replaces, and beside the path itself where that
        // differs (a link; its drive away when the note was left). The first is where a note goes.
        juce::Array<juce::File> notePlaces (const juce::File& settingsFile)
        {
            juce::Array<juce::File> places;
            const auto replaced = platform::resolveReplacedFile (settingsFile);

            if (replaced != juce::File())
                places.add (replaced);

            places.addIfNotAlreadyThere (settingsFile);
            return places;
        }

        // One note holds one key and a path or a short reason: its file is a few kilobytes at most.
        const xmlreader::Schema& noteSchema()
        {
            static const auto schema = []
            {
                auto s = settingsfiles::fileSchema();
                s.kind = "settings note";
                s.limits.maxBytes = 64 * 1024;
                return s;
            }();
            return schema;
        }

        bool cannotLockHere (int error)
        {
            return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
        }

        bool isRegularFileNamed (const juce::File& file)
        {
            struct stat info {};
            return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
        }
    }

    struct Found::Held
    {
        std::shared_ptr<const int> folder;   // the folder's descriptor, shared by its notes
        juce::String name;
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;

        ~Held()
        {
            if (fd >= 0)
                ::close (fd);
        }

        // Whether `name` in the folder is still the file this holds (not removed, not replaced by another).
        bool nameStillLeadsHere() const
        {
            struct stat named {};
            return ::fstatat (*folder, name.toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && named.st_dev == device && named.st_ino == inode;
        }
    };

    Found::Found() = default;
    Found::~Found() = default;
    Found::Found (Found&&) noexcept = default;
    Found& Found::operator= (Found&&) noexcept = default;

    void Found::said()
    {
        // Removed while still held: another program waiting on the note finds its name gone.
        for (const auto& note : held)
            if (note->fd >= 0 && note->nameStillLeadsHere())
                ::unlinkat (*note->folder, note->name.toRawUTF8(), 0);

        held.clear();
    }

    bool leave (const juce::File& settingsFile, const juce::String& key, const juce::String& value)
    {
        static std::atomic<int> counter { 0 };
        juce::StringPairArray values;
        values.set (key, value);
        const auto bytes = settingsfiles::formatSettings (values);
        auto error = 0;

        // Beside the file a save replaces; where that fails (a link's drive away, a folder there that may not be
        // written), beside the link, where a start looks too.
        for (const auto& place : notePlaces (settingsFile))
        {
            const auto stem = notePrefix (place) + juce::String ((int) ::getpid()) + "-"
                            + juce::String (juce::Time::currentTimeMillis()) + "-";

            // A name taken (by a run of the same process number before) is never replaced: the next is tried.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                if (platform::createFileDurably (place.getSiblingFile (stem + juce::String (counter++)), bytes))
                    return true;

                error = errno;

                if (error != EEXIST)
                    break;
            }
        }

        errno = error;
        return false;
    }

    Found find (const juce::File& settingsFile, const juce::String& keyPrefix)
    {
        Found found;
        juce::StringArray placesSeen;

        for (const auto& place : notePlaces (settingsFile))
        {
            const auto folderPath = place.getParentDirectory().getFullPathName();
            const auto folderFd = ::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (folderFd < 0)
                continue;

            const auto folder = std::shared_ptr<const int> (new int (folderFd), [] (const int* fd) { ::close (*fd); delete fd; });
            struct stat folderInfo {};

            const auto prefix = notePrefix (place);

            // One folder reached by two paths (a linked folder on the way) is looked in once for a name.
            if (::fstat (folderFd, &folderInfo) != 0)
                continue;

            const auto seen = juce::String ((juce::int64) folderInfo.st_dev) + ":" + juce::String ((juce::int64) folderInfo.st_ino) + ":" + prefix;
            if (placesSeen.contains (seen))
                continue;

            placesSeen.add (seen);

            for (const auto& entry : FolderListing::listFolder (juce::File (folderPath)).entries)
            {
                const auto name = entry.file.getFileName();

                if (! isNoteName (name, prefix))
                    continue;

                auto note = std::make_unique<Found::Held>();
                note->folder = folder;
                note->name = name;
                // Never through a link, never blocking on a FIFO or a device; checked as a regular file below.
                note->fd = ::openat (folderFd, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

                struct stat info {};
                if (note->fd < 0 || ::fstat (note->fd, &info) != 0 || ! S_ISREG (info.st_mode))
                    continue;

                note->device = info.st_dev;
                note->inode = info.st_ino;

                // Read before the lock (a note is made whole and never written again), so that only a program that
                // will say a note locks it: one looking for notes of another prefix never holds it, even for a
                // moment, where the program saying it would take its lock as another's saying it and pass it over.
                const auto read = xmlreader::readDescriptor (note->fd, noteSchema());
                if (read.status != xmlreader::FileResult::Status::read)
                    continue;

                juce::StringPairArray values;

                for (const auto* value : read.xml->getChildWithTagNameIterator ("VALUE"))
                {
                    const auto key = value->getStringAttribute ("name");

                    if (key.startsWith (keyPrefix) && value->getNumChildElements() == 0)
                        values.set (key, value->getStringAttribute ("val"));
                }

                if (values.size() == 0)
                    continue;

                // Held by another program saying it now: passed over.
                const auto lockable = ::flock (note->fd, LOCK_EX | LOCK_NB) == 0;
                if (! lockable && ! cannotLockHere (errno))
                    continue;

                // Said and removed by another meanwhile (its name gone, or another file's now).
                if (! note->nameStillLeadsHere())
                    continue;

                // Without locks, said by the program whose removal the file system reports; another says nothing.
                if (! lockable)
                {
                    if (::unlinkat (folderFd, name.toRawUTF8(), 0) != 0)
                        continue;

                    ::close (std::exchange (note->fd, -1));
                }

                found.values.addArray (values);
                found.held.push_back (std::move (note));
            }
        }

        return found;
    }

    juce::File keptFile (const juce::File& settingsFile, const juce::String& notedPath, const juce::String& keptNamePrefix)
    {
        if (! juce::File::isAbsolutePath (notedPath))
            return {};

        const juce::File noted (notedPath);
        const auto name = noted.getFileName();

        if (name.isEmpty() || ! name.startsWith (keptNamePrefix))
            return {};

        if (isRegularFileNamed (noted))
            return noted;

        for (const auto& place : notePlaces (settingsFile))
            if (const auto beside = place.getSiblingFile (name); isRegularFileNamed (beside))
                return beside;

        return {};
    }
}
