#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Settings files that JUCE's PropertiesFile reads by itself: the standalone programs' settings and Vastrin's UI
// settings. JUCE parses them, and the XML values in them again (getXmlValue), with no check of its own; so each file
// is checked before it is opened, and one that JUCE could not read safely, or not as settings at all (its next save
// would replace it), is set aside beside itself: the program starts with its defaults and the old file stays.
namespace settingsfiles
{
    constexpr int maxNestingDepth = 32;

    // Whether JUCE reads `file` safely and as settings: UTF-8 XML that the guard accepts with the root "PROPERTIES",
    // and every value that JUCE would read as XML accepted too. An absent or empty file is fine.
    bool isSafeToOpen (const juce::File& file);

    // Checks `file` before it is opened; one that is not safe is set aside and noted for the editor to tell once.
    // False when it is not safe and could not be moved: then it must not be opened (defaults, nothing saved).
    bool prepareToOpen (const juce::File& file);

    // The user settings of a program's `properties`, their file prepared first. When that file could not be moved,
    // an empty set that is never saved, owned by `unsaved`.
    juce::PropertiesFile* openUserSettings (juce::ApplicationProperties& properties, std::unique_ptr<juce::PropertiesFile>& unsaved);

    struct Refused
    {
        juce::File file;
        juce::File backup;   // empty when the file could not be moved and stays unread
    };

    // The files refused since the last call, each handed out once.
    std::vector<Refused> takeRefusedFiles();
}
