#include "SettingsFiles.h"
#include "XmlNesting.h"
#include "platform/FileSetAside.h"

#include <mutex>

namespace settingsfiles
{
    namespace
    {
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

        // A value as JUCE's PropertiesFile keeps it: a child element as single-line text, else the "val" attribute.
        juce::String valueOf (const juce::XmlElement& entry)
        {
            if (const auto* child = entry.getFirstChildElement())
                return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

            return entry.getStringAttribute ("val");
        }
    }

    bool isSafeToOpen (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() == 0)
            return true;

        if (file.getSize() > xmlguard::maxTextBytes)
            return false;

        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return true;   // unreadable for JUCE as well, which then reads nothing

        // JUCE parses the bytes as UTF-8 as they stand, after a byte-order mark.
        auto* start = static_cast<const char*> (bytes.getData());
        auto size = (int) bytes.getSize();
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
        {
            start += 3;
            size -= 3;
        }

        if (! juce::CharPointer_UTF8::isValidString (start, size))
            return false;

        const auto text = juce::String::fromUTF8 (start, size);
        if (! xmlTextIsSafeToParse (text, maxNestingDepth))
            return false;

        const auto xml = juce::parseXML (text);
        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return false;

        // Values that begin as markup are parsed again by whoever reads them as XML (the device setup).
        for (const auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
        {
            const auto value = valueOf (*entry);
            if (value.trimStart().startsWithChar ('<') && ! xmlTextIsSafeToParse (value, maxNestingDepth))
                return false;
        }

        return true;
    }

    bool prepareToOpen (const juce::File& file)
    {
        if (isSafeToOpen (file))
            return true;

        const auto backup = platform::setFileAside (file);

        // Another instance of the plug-in set it aside a moment ago, and tells of it.
        if (backup == juce::File() && ! file.exists())
            return true;

        {
            const std::lock_guard<std::mutex> lock (refusedMutex());
            refusedFiles().push_back ({ file, backup });
        }

        return backup != juce::File();
    }

    juce::PropertiesFile* openUserSettings (juce::ApplicationProperties& properties, std::unique_ptr<juce::PropertiesFile>& unsaved)
    {
        const auto& options = properties.getStorageParameters();

        if (prepareToOpen (options.getDefaultFile()))
            return properties.getUserSettings();

        unsaved = std::make_unique<juce::PropertiesFile> (juce::File(), options);
        return unsaved.get();
    }

    std::vector<Refused> takeRefusedFiles()
    {
        const std::lock_guard<std::mutex> lock (refusedMutex());
        return std::exchange (refusedFiles(), {});
    }
}
