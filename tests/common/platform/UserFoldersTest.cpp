#include "platform/UserFolders.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A home with the folders named (relative to it) and, when `userDirs` is not empty, a user-dirs.dirs holding
    // it in `config` (relative to the home).
    struct Home
    {
        Home (std::initializer_list<const char*> folders, const std::string& userDirs, const char* config = ".config")
            : configFolder (temp.get().getChildFile (config))
        {
            for (const auto* folder : folders)
                EXPECT_TRUE (temp.get().getChildFile (folder).createDirectory().wasOk()) << folder;

            if (! userDirs.empty())
            {
                EXPECT_TRUE (configFolder.createDirectory().wasOk());
                EXPECT_TRUE (configFolder.getChildFile ("user-dirs.dirs").replaceWithData (userDirs.data(), userDirs.size()));
            }
        }

        juce::File operator/ (const char* path) const { return temp.get().getChildFile (path); }
        juce::File documents() const { return platform::documentsFolderIn (temp.get(), configFolder); }

        fixtures::TempFolder temp;
        juce::File configFolder;
    };
}

// Where the chooser opens: the folder the desktop names when it is there, else ~/Documents when it is there, else the
// home. A home without ~/Documents (a German desktop's ~/Dokumente) never gives a folder that does not exist.
TEST (DocumentsFolder, TheDesktopsFolderWhenThereElseDocumentsElseTheHome)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> folders;
        std::string userDirs;
        const char* expected;   // relative to the home; "" is the home itself
    };

    const Case cases[] {
        { "a German desktop", { "Dokumente", "Schreibtisch" },
          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente" },
        { "no ~/Documents and no user-dirs.dirs", {}, "", "" },
        { "~/Documents without user-dirs.dirs", { "Documents" }, "", "Documents" },
        { "the named folder is missing", {}, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "" },
        { "the named folder is missing, ~/Documents is there", { "Documents" }, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Documents" },
        { "documents turned off (the home itself)", { "Documents" }, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "" },
        { "blanks around the sign and an escaped quote", { "Mes documents \"A\"" },
          "  XDG_DOCUMENTS_DIR = \"$HOME/Mes documents \\\"A\\\"\"\n", "Mes documents \"A\"" },
        { "the last line counts", { "Eins", "Zwei" }, "XDG_DOCUMENTS_DIR=\"$HOME/Eins\"\nXDG_DOCUMENTS_DIR=\"$HOME/Zwei\"\n", "Zwei" },
        { "a relative path is no path", { "Dokumente" }, "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", "" },
        { "a commented line, another key and no quotes", { "A", "B", "C" },
          "#XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIRX=\"$HOME/B\"\nXDG_DOCUMENTS_DIR=$HOME/C\n", "" },
        { "an unclosed quote", { "Dokumente" }, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\n", "" },
        { "bytes that are not UTF-8", { "Dokumente" }, "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xfcmente\"\n", "" },
        { "no line end at the end", { "Dokumente" }, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", "Dokumente" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Home home (c.folders, c.userDirs);
        EXPECT_EQ (home.documents(), home / c.expected);
    }

    // An absolute path, and a folder named elsewhere through a link (a drive the documents live on).
    {
        const fixtures::TempFolder elsewhere;
        const Home home ({}, "XDG_DOCUMENTS_DIR=\"" + elsewhere.get().getFullPathName().toStdString() + "\"\n");
        EXPECT_EQ (home.documents(), elsewhere.get());
    }
}

// The file is the user's to plant anything as: a FIFO never blocks the chooser (nothing writes to it), a link is
// not followed, a huge file is read only so far; the home that is missing gives its nearest folder that is there.
TEST (DocumentsFolder, AFileThatIsNoPlainFileIsNotReadAndAMissingHomeGivesAFolderThatIsThere)
{
    {
        const Home home ({ "Dokumente" }, "");
        ASSERT_TRUE (home.configFolder.createDirectory().wasOk());
        ASSERT_EQ (::mkfifo (home.configFolder.getChildFile ("user-dirs.dirs").getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (home.documents(), home / "");
    }

    {
        const Home home ({ "Dokumente", "real" }, "");
        const auto target = home / "real/user-dirs.dirs";
        ASSERT_TRUE (target.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
        ASSERT_TRUE (home.configFolder.createDirectory().wasOk());
        ASSERT_TRUE (target.createSymbolicLink (home.configFolder.getChildFile ("user-dirs.dirs"), false));
        EXPECT_EQ (home.documents(), home / "") << "the link was followed";
    }

    {
        // 100 KB of comments before the line: past what is read.
        const Home home ({ "Dokumente" }, std::string (100 * 1024, '#') + "\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        EXPECT_EQ (home.documents(), home / "");
    }

    {
        const fixtures::TempFolder parent;
        const auto missingHome = parent.get().getChildFile ("gone/home");
        EXPECT_EQ (platform::documentsFolderIn (missingHome, missingHome.getChildFile (".config")), parent.get());
    }
}

// For this user: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
TEST (DocumentsFolder, TheConfigurationFolderFromTheEnvironment)
{
    const fixtures::ScopedTempHome home;
    ASSERT_TRUE (home.get().getChildFile ("Dokumente").createDirectory().wasOk());
    ASSERT_TRUE (home.get().getChildFile ("Belgeler").createDirectory().wasOk());
    ASSERT_TRUE (home.writeUserDirs ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    ASSERT_TRUE (home.get().getChildFile ("conf").createDirectory().wasOk());
    ASSERT_TRUE (home.get().getChildFile ("conf/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n"));

    EXPECT_EQ (platform::documentsFolder(), home.get().getChildFile ("Dokumente"));

    struct Case { juce::String configHome; const char* expected; };
    const Case cases[] { { home.get().getChildFile ("conf").getFullPathName(), "Belgeler" }, { "conf", "Dokumente" }, { "", "Dokumente" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.configHome);
        ::setenv ("XDG_CONFIG_HOME", c.configHome.toRawUTF8(), 1);
        EXPECT_EQ (platform::documentsFolder(), home.get().getChildFile (c.expected));
    }

    ::unsetenv ("XDG_CONFIG_HOME");
}
