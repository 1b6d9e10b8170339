/*
 * Checks the browser's file-system root helpers and the order the processor gives sample file
 * paths. The root tests cover recognising /, naming its row, and listing only the visible
 * subfolders of a root in name order, including for missing roots. The order tests check three
 * things. compareSampleFilePaths folds case first and breaks ties by exact text.
 * isSameSampleFilePath agrees with a zero comparison. sortSampleFilesByPath gives the comparison's
 * order for any start order and any names.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "PluginProcessor.h"
#include "platform/BrowserRoot.h"

using Processor = NewProjectAudioProcessor;
using browsertest::namesOf;

TEST (BrowserRoot, TheRootIsSlashAndItsRowReadsSlash)
{
    // The root row reads "/" rather than an empty file name, while any other folder row shows its
    // last path component, as Drums does below.
    const auto root = VastrinBrowserRoot::fileSystemRoot();
    EXPECT_EQ (root.getFullPathName(), "/");
    EXPECT_TRUE (VastrinBrowserRoot::isFileSystemRoot (root));
    EXPECT_EQ (VastrinBrowserRoot::rowName (root), "/");

    fixtures::TempFolder folder;
    EXPECT_FALSE (VastrinBrowserRoot::isFileSystemRoot (folder.get()));
    // A default juce::File, whose path is empty, is not taken for the root.
    EXPECT_FALSE (VastrinBrowserRoot::isFileSystemRoot (juce::File()));
    EXPECT_EQ (VastrinBrowserRoot::rowName (folder / "Drums"), "Drums");
}

TEST (BrowserRoot, ListsTheFoldersInsideSkippingDotNamesAndFilesInNameOrder)
{
    fixtures::TempFolder root;
    // The names are created out of order and in mixed case, so the expected list shows a
    // case-insensitive name sort: bin falls between Applications and Boot.
    for (const auto* name : { "usr", "Applications", ".snapshots", "bin", "Boot", "home" })
        ASSERT_TRUE ((root / name).createDirectory());
    // A regular file and a dot-named file at the same level must both be left out, along with the
    // .snapshots folder.
    ASSERT_TRUE ((root / "kick.wav").replaceWithText ("not a folder"));
    ASSERT_TRUE ((root / ".hidden.wav").replaceWithText ("x"));

    EXPECT_EQ (namesOf (VastrinBrowserRoot::listRootFolders (root.get())),
               juce::StringArray ({ "Applications", "bin", "Boot", "home", "usr" }));
}

TEST (BrowserRoot, AMissingRootListsNothing)
{
    // The temporary folder is deleted when its scope ends, which leaves a path that no longer
    // exists.
    juce::File gone;
    {
        fixtures::TempFolder folder;
        gone = folder.get();
    }
    EXPECT_TRUE (VastrinBrowserRoot::listRootFolders (gone).isEmpty());
    EXPECT_TRUE (VastrinBrowserRoot::listRootFolders (juce::File()).isEmpty());
}

// The real root lists folders that exist there, every one a folder without a leading dot.
TEST (BrowserRoot, TheRealRootListsItsFolders)
{
    const auto folders = VastrinBrowserRoot::listRootFolders (VastrinBrowserRoot::fileSystemRoot());
    ASSERT_FALSE (folders.isEmpty());
    for (const auto& folder : folders)
    {
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
        EXPECT_EQ (folder.getParentDirectory(), VastrinBrowserRoot::fileSystemRoot());
        EXPECT_FALSE (folder.getFileName().startsWithChar ('.'));
    }
}

TEST (SampleFilePathOrder, FoldsCaseLikeTheEqualityAndBreaksTiesByExactText)
{
    struct Case { const char* a; const char* b; int sign; };
    // sign is the expected sign of compare(a, b). Each pair is also checked reversed, so the
    // comparison must give the opposite sign when its arguments swap.
    const Case cases[] {
        { "/s/kick10.wav", "/s/Kick2.WAV", -1 },   // no natural number order
        { "/s/a.wav", "/s/B.wav", -1 },
        { "/s/A.wav", "/s/a.wav", -1 },            // same folded text: the exact text decides
        { "/s/a.wav", "/s/a.wav", 0 },
        { "/s/snare", "/s/snare.wav", -1 },
        { "/S/z.wav", "/s/a.wav", 1 },             // the folder decides first, ignoring case
    };

    for (const auto& c : cases)
    {
        const auto ab = Processor::compareSampleFilePaths (c.a, c.b);
        const auto ba = Processor::compareSampleFilePaths (c.b, c.a);
        // Converts the raw result to -1, 0 or 1, so only its sign is compared.
        EXPECT_EQ ((ab > 0) - (ab < 0), c.sign) << c.a << " " << c.b;
        EXPECT_EQ ((ba > 0) - (ba < 0), -c.sign) << c.a << " " << c.b;
        // Only equal text is the same file; names that differ in case still have their fixed order.
        EXPECT_EQ (ab == 0, Processor::isSameSampleFilePath (c.a, c.b));
    }
}

// Both start orders must end as A, a, b. Folding case makes A and a neighbours, and the exact-text
// tie-break puts the uppercase one first.
TEST (SampleFilePathOrder, NamesDifferingOnlyInCaseSortTheSameFromEitherStart)
{
    const juce::File upper ("/s/A.wav"), lower ("/s/a.wav"), other ("/s/b.wav");
    juce::Array<juce::File> first { lower, other, upper }, second { upper, lower, other };
    Processor::sortSampleFilesByPath (first);
    Processor::sortSampleFilesByPath (second);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first, (juce::Array<juce::File> { upper, lower, other }));
}

// The sort makes its keys once; the order must still be the comparison's, for any names.
TEST (SampleFilePathOrder, TheSortGivesTheComparisonsOrderForAnyNames)
{
    juce::Array<juce::File> files;
    // The names mix case pairs, numbers, punctuation, UTF-8 byte strings and two different
    // folders, to test the sort's precomputed keys against the comparison.
    for (const auto* path : { "/s/b.wav", "/s/B.wav", "/s/a10.wav", "/s/A2.wav", "/s/\xc3\xa9t\xc3\xa9.wav",
                              "/s/\xc3\x89T\xc3\x89.wav", "/s/zz", "/s/Z", "/s/_x", "/s/~y", "/s/a", "/s/A",
                              "/S/a.wav", "/r/z.wav", "/s/\xe2\x82\xac.wav", "/s/\xf0\x9f\xa5\x81.wav" })
        files.add (juce::File (juce::String::fromUTF8 (path)));

    Processor::sortSampleFilesByPath (files);
    // Requires every neighbouring pair to be strictly ordered, which also shows that no two of
    // these paths compare equal.
    for (int i = 1; i < files.size(); ++i)
        EXPECT_LT (Processor::compareSampleFilePaths (files[i - 1].getFullPathName(), files[i].getFullPathName()), 0)
            << files[i - 1].getFullPathName() << " before " << files[i].getFullPathName();
}
