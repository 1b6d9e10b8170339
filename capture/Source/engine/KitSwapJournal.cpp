#include "KitSwapJournal.h"

#include "XmlReader.h"

#include <cstring>
#include <limits>
#include <unordered_set>

namespace KitSwap::detail
{
    namespace
    {
        const xmlreader::Schema& journalSchema()
        {
            static const auto schema = []
            {
                xmlreader::Schema s;
                s.kind = "export journal";
                s.limits.maxBytes = maxJournalBytes;
                s.limits.maxDepth = 2;
                s.limits.maxElements = 1 + maxEarlierKitFiles + 2 * maxKitFiles;
                s.limits.maxAttributesPerElement = 12;
                s.limits.maxAttributeBytes = maxNameBytes;
                s.limits.maxDistinctNames = 48;
                // A later version's extra attributes are skipped; the ones read here are checked when read.
                s.elements = {
                    { journalTag, {}, {}, true },
                    { "OLD", { journalTag }, {}, true, false, maxEarlierKitFiles },
                    { "NEW", { journalTag }, {}, true, false, maxKitFiles },
                    { "MADE", { journalTag }, {}, true, false, maxKitFiles },
                };
                return s;
            }();

            return schema;
        }

        bool parseNumber (const juce::String& text, juce::uint64& value)
        {
            if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
                return false;

            value = 0;

            for (auto c : text)
            {
                const auto digit = (juce::uint64) (c - '0');

                if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                    return false;

                value = value * 10 + digit;
            }

            return true;
        }
    }

    juce::String folded (const juce::String& name, bool ignoreCase)
    {
        return ignoreCase ? name.toLowerCase() : name;
    }

    juce::String keyOf (const KitFile& file, bool ignoreCase)
    {
        return folded (file.folderName + "/" + file.fileName, ignoreCase);
    }

    bool isLeftoversName (const juce::String& name)
    {
        return name.startsWith (leftoversFolderPrefix) && name.length() > (int) std::strlen (leftoversFolderPrefix)
            && ! name.containsChar ('/') && name.getNumBytesAsUTF8() <= maxNameBytes;
    }

    bool Journal::knowsEveryNewFile() const
    {
        if (form != Form::content)
            return true;

        for (const auto& file : newKit)
            if (file.size < 0 || file.size > maxKitFileBytes || file.sha256.length() != sha256HexLength)
                return false;

        return true;
    }

    juce::MemoryBlock journalBytes (const Journal& journal)
    {
        juce::XmlElement root (journalTag);
        root.setAttribute ("phase", journal.phase);
        root.setAttribute ("base", journal.base);

        if (journal.leftovers.isNotEmpty())
            root.setAttribute ("leftovers", journal.leftovers);

        // Linked in at the end, each at the front: appending to JUCE's list walks all of it every time.
        std::vector<std::unique_ptr<juce::XmlElement>> entries;

        const auto add = [&entries] (const char* tag, const juce::String& folderName)
        {
            entries.push_back (std::make_unique<juce::XmlElement> (tag));
            entries.back()->setAttribute ("folder", folderName);
            return entries.back().get();
        };

        for (const auto& file : journal.oldKit)
            add ("OLD", file.folderName)->setAttribute ("file", file.fileName);

        // A replacement's own new file without its hash could not be told apart by the next export (a journal set
        // aside keeps what the cut-off one said).
        if (journal.phase != setAsidePhase && ! journal.knowsEveryNewFile())
            return {};

        for (const auto& file : journal.newKit)
        {
            auto* element = add ("NEW", file.file.folderName);
            element->setAttribute ("file", file.file.fileName);

            if (journal.form == Journal::Form::content)
            {
                element->setAttribute ("size", juce::String (file.size));
                element->setAttribute ("sha256", file.sha256);
            }
            else if (journal.form == Journal::Form::inode)
            {
                element->setAttribute ("inode", juce::String (file.inode));
            }
        }

        for (const auto& name : journal.madeFolders)
            add ("MADE", name);

        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            root.prependChildElement (entry->release());

        const auto bytes = xmlwriter::toBytes (root, juce::XmlElement::TextFormat().singleLine());

        // A journal past the bounds or with a name the reader takes differently would leave the next export
        // unable to finish this one.
        if (! xmlreader::read (bytes.getData(), bytes.getSize(), journalSchema()))
            return {};

        return bytes;
    }

    bool readJournal (int fd, bool ignoreCase, const IsOwnBase& isOwnBase, Journal& journal)
    {
        const auto result = xmlreader::readDescriptor (fd, journalSchema());

        if (result.status != xmlreader::FileResult::Status::read || ! result.xml->hasTagName (journalTag))
            return false;

        const auto& root = *result.xml;
        journal.phase = root.getStringAttribute ("phase");
        journal.base = root.getStringAttribute ("base");
        journal.leftovers = root.getStringAttribute ("leftovers");

        if (journal.base.isEmpty() || ! isOwnBase (journal.base)
            || ! juce::StringArray ({ stagingPhase, forwardPhase, backPhase, keptPhase, setAsidePhase }).contains (journal.phase)
            || (journal.phase == setAsidePhase && ! isLeftoversName (journal.leftovers)))
            return false;

        const auto isJournalBase = [&journal, ignoreCase] (const juce::String& base)
        {
            return ignoreCase ? base.equalsIgnoreCase (journal.base) : base == journal.base;
        };

        int withContent = 0, withInode = 0;
        // An export names each file once.
        std::unordered_set<juce::String> oldSeen, newSeen;

        for (auto* element : root.getChildIterator())
        {
            const auto folderName = element->getStringAttribute ("folder");
            const KitFile file { folderName, element->getStringAttribute ("file") };

            if (! isSlotFolderName (folderName))
                return false;

            if (element->hasTagName ("MADE"))
            {
                journal.madeFolders.add (folderName);
            }
            else if (element->hasTagName ("OLD") && isKitFileName (file.fileName, folderName, isOwnBase, ignoreCase)
                     && oldSeen.insert (keyOf (file, ignoreCase)).second)
            {
                journal.oldKit.push_back (file);
            }
            else if (element->hasTagName ("NEW") && isKitFileName (file.fileName, folderName, isJournalBase, ignoreCase)
                     && newSeen.insert (keyOf (file, ignoreCase)).second)
            {
                NewFile entry;
                entry.file = file;
                juce::uint64 number = 0;

                if (element->hasAttribute ("size") || element->hasAttribute ("sha256"))
                {
                    const auto sha = element->getStringAttribute ("sha256");

                    // An empty hash is an earlier export's where none could be computed: read, and never matched.
                    if (! parseNumber (element->getStringAttribute ("size"), number) || number > (juce::uint64) std::numeric_limits<juce::int64>::max()
                        || (sha.isNotEmpty() && (sha.length() != sha256HexLength || ! sha.containsOnly ("0123456789abcdef"))))
                        return false;

                    entry.size = (juce::int64) number;
                    entry.sha256 = sha;
                    ++withContent;
                }
                else if (element->hasAttribute ("inode"))
                {
                    if (! parseNumber (element->getStringAttribute ("inode"), entry.inode))
                        return false;

                    ++withInode;
                }

                journal.newKit.push_back (entry);
            }
            else
            {
                return false;
            }
        }

        const auto newFiles = (int) journal.newKit.size();

        if (withContent == newFiles)
            journal.form = Journal::Form::content;
        else if (withInode == newFiles)
            journal.form = Journal::Form::inode;
        else if (withContent == 0 && withInode == 0)
            journal.form = Journal::Form::place;
        else
            return false;

        return true;
    }
}
