/*
 * Checks that the backup name chosen beside a file skips every name already taken, whether by a
 * file, a folder or a link to nowhere, and that setFileAside moves the file to that name. Each
 * case builds a fresh folder holding list.xml and its taken names.
 */
#include "platform/FileSetAside.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (FileSetAside, TheFirstFreeBackupNameIsOneNothingHoldsNotEvenALinkToNowhere)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> taken;   // names held beside the file, each by what `hold` makes
        std::function<void (const juce::File&)> hold;
        const char* expected;
    };

    auto file = [] (const juce::File& place) { ASSERT_TRUE (place.replaceWithText ("the user's own")); };
    // The link's target never exists, so anything written through the link would create "nowhere",
    // which the loop checks stays absent.
    auto danglingLink = [] (const juce::File& place) { ASSERT_EQ (::symlink ("nowhere", place.getFullPathName().toRawUTF8()), 0); };
    auto folder = [] (const juce::File& place) { ASSERT_TRUE (place.createDirectory()); };

    const Case cases[] {
        { "nothing there", {}, file, "list.xml.bak" },
        { "a file", { "list.xml.bak" }, file, "list.xml(2).bak" },
        { "a link to nowhere", { "list.xml.bak" }, danglingLink, "list.xml(2).bak" },
        { "links to nowhere in a row", { "list.xml.bak", "list.xml(2).bak" }, danglingLink, "list.xml(3).bak" },
        { "a folder", { "list.xml.bak" }, folder, "list.xml(2).bak" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const fixtures::TempFolder place;
        const auto list = place / "list.xml";
        ASSERT_TRUE (list.replaceWithText ("list"));

        for (const auto* name : c.taken)
            c.hold (place / name);

        EXPECT_EQ (platform::firstFreeBackupName (list), place / c.expected);

        // And the file goes there, leaving what held the other names as it was.
        EXPECT_EQ (platform::setFileAside (list), place / c.expected);
        EXPECT_EQ ((place / c.expected).loadFileAsString(), "list");
        EXPECT_FALSE ((place / "nowhere").exists());
        // With two taken names the folder ends with those two and the backup, three entries in
        // all, so list.xml itself was moved rather than copied.
        EXPECT_EQ (place.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) c.taken.size() + 1);
    }
}
