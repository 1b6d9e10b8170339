#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "ForeignNames.h"
#include "platform/FolderListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

// JUCE's own directory listing is built from a patched copy of its juce_core (cmake/patches): it offers exactly
// the names FolderListing accepts, byte for byte, through every JUCE listing the programs use, JUCE's file
// chooser's list included. Unpatched, the names of this table overrun JUCE's String under AddressSanitizer.
namespace
{
    using Names = std::set<std::string>;

    Names bytesOf (const juce::Array<juce::File>& files)
    {
        Names names;
        for (const auto& file : files)
            names.insert (file.getFileName().toStdString());
        return names;
    }

    // A file and a folder ("<name> kit") of every name in the table; the well-formed ones are expected listed.
    struct TableFolder
    {
        fixtures::TempFolder folder;
        fixtures::ForeignNames made { folder.get() };
        Names expected;

        TableFolder()
        {
            for (const auto& name : fixtures::byteNames())
            {
                const std::string file (name.bytes), kit = file + " kit";
                made.addFile (file);
                made.addFolder (kit);
                for (const auto& entry : { file, kit })
                    if (FolderListing::isWellFormedUtf8 (entry.data(), entry.size()))
                        expected.insert (entry);
            }
        }
    };
}

TEST (JuceDirectoryListing, OffersExactlyTheNamesFolderListingAccepts)
{
    TableFolder table;
    for (const auto& name : fixtures::byteNames())
        ASSERT_EQ (table.expected.count (name.bytes) == 1, name.wellFormed) << name.what;

    juce::Array<juce::File> ranged;
    for (const auto& entry : juce::RangedDirectoryIterator (table.folder.get(), false, "*", juce::File::findFilesAndDirectories))
        ranged.add (entry.getFile());
    EXPECT_EQ (bytesOf (ranged), table.expected) << "RangedDirectoryIterator";

    EXPECT_EQ (bytesOf (table.folder.get().findChildFiles (juce::File::findFilesAndDirectories, false)), table.expected)
        << "File::findChildFiles";

    // The list behind JUCE's file chooser, read on its own thread as the chooser reads it.
    juce::TimeSliceThread thread ("listing");
    thread.startThread();
    juce::DirectoryContentsList list (nullptr, thread);
    list.setDirectory (table.folder.get(), true, true);
    for (int waited = 0; list.isStillLoading() && waited < 10000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_FALSE (list.isStillLoading());
    juce::Array<juce::File> listed;
    for (int i = 0; i < list.getNumFiles(); ++i)
        listed.add (list.getFile (i));
    EXPECT_EQ (bytesOf (listed), table.expected) << "DirectoryContentsList";
    thread.stopThread (2000);
}

// What the chooser builds from a folder it offers and a typed name lies inside that folder on disk.
TEST (JuceDirectoryListing, AFolderOfferedKeepsATypedChildInsideIt)
{
    TableFolder table;
    int folders = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (table.folder.get(), false, "*", juce::File::findDirectories))
    {
        const auto offered = entry.getFile();
        const auto typed = offered.getChildFile ("KitX");
        SCOPED_TRACE (offered.getFileName().toStdString());
        EXPECT_EQ (typed.getParentDirectory(), offered);
        ASSERT_TRUE (typed.createDirectory().wasOk());

        struct stat info {};
        const auto onDisk = table.folder.get().getFullPathName().toStdString() + "/" + offered.getFileName().toStdString() + "/KitX";
        EXPECT_EQ (::stat (onDisk.c_str(), &info), 0);
        EXPECT_TRUE (S_ISDIR (info.st_mode));
        EXPECT_TRUE (typed.deleteFile());
        ++folders;
    }
    EXPECT_EQ (folders, (int) table.expected.size() / 2);
}
