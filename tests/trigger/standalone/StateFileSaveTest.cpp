#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "WriteLimits.h"
#include "engine/Parameters.h"
#include "standalone/StateFileSave.h"

// Options > Save current state... of the standalone window, below its chooser: the file chosen holds the state as a
// host takes it, replaced whole or not at all.
namespace
{
    juce::MemoryBlock stateOf (NewProjectAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }

    void setParameter (NewProjectAudioProcessor& processor, const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }
}

// A new file and one over an earlier save (a longer state, so a shorter one would show its leftovers): each holds
// exactly the state, and nothing else is left beside it.
TEST (VastrinStateFileSave, TheFileHoldsTheStateAsAHostTakesIt)
{
    const fixtures::ScopedTempHome home;
    const fixtures::TempFolder folder;
    NewProjectAudioProcessor processor;
    const auto file = folder / "Session.state";

    processor.setInstanceLinkName (juce::String::repeatedString ("W", 200));
    EXPECT_EQ (statefilesave::save (processor, file), juce::String());
    EXPECT_EQ (bytesOf (file), stateOf (processor));

    processor.setInstanceLinkName ("K");
    setParameter (processor, VastrinParameters::phaseInvert, 1.0f);
    const auto shorter = stateOf (processor);
    ASSERT_LT (shorter.getSize(), bytesOf (file).getSize());
    EXPECT_EQ (statefilesave::save (processor, file), juce::String());
    EXPECT_EQ (bytesOf (file), shorter);
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("Session.state"));
}

// A save the disk cannot take (a full disk, a file-size limit shorter than the state): an earlier save there stays
// byte for byte, no cut temporary file is left, and what the box says names the file, the reason and that the file
// is as it was; where no file was, none is made and the box says nothing was written.
TEST (VastrinStateFileSave, ASaveTheDiskCannotTakeLeavesTheEarlierOneAndSaysWhy)
{
    for (const auto& c : fixtures::writeLimits)
    {
        SCOPED_TRACE (c.name);
        const fixtures::ScopedTempHome home;
        const fixtures::TempFolder temp;
        const auto folder = temp / "States";
        ASSERT_TRUE (folder.createDirectory());
        fixtures::ScopedWriteLimit limit (c, folder);

        if (! limit.isAvailable())
            continue;   // no small file system can be mounted here (needs root)

        NewProjectAudioProcessor processor;
        const auto earlier = folder.getChildFile ("Session.state");
        ASSERT_EQ (statefilesave::save (processor, earlier), juce::String());
        const auto earlierBytes = bytesOf (earlier);
        setParameter (processor, VastrinParameters::phaseInvert, 1.0f);

        limit.impose();
        const auto overEarlier = statefilesave::save (processor, earlier);
        const auto fresh = folder.getChildFile ("Fresh.state");
        const auto overNothing = statefilesave::save (processor, fresh);
        limit.lift();

        EXPECT_EQ (bytesOf (earlier), earlierBytes);
        EXPECT_EQ (overEarlier, "The current state could not be saved to:\n" + earlier.getFullPathName()
                                  + "\nReason: " + c.reason + ".\n\nThe file there is as it was.");
        EXPECT_FALSE (fresh.exists());
        EXPECT_EQ (overNothing, "The current state could not be saved to:\n" + fresh.getFullPathName()
                                  + "\nReason: " + c.reason + ".\n\nNothing was written there.");
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Session.state"));

        // Room again: the same save goes through.
        EXPECT_EQ (statefilesave::save (processor, earlier), juce::String());
        EXPECT_EQ (bytesOf (earlier), stateOf (processor));
    }
}

// The chooser opens on the file last saved or loaded; before any, on the documents folder, or on the home where the
// home has no such folder (not on a "Documents" file to be made in its place).
TEST (VastrinStateFileSave, TheChooserOpensWhereAFileCanBeSaved)
{
    const fixtures::ScopedTempHome home;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.isAChildOf (home.get()));

    EXPECT_EQ (statefilesave::chooserStart (documents), home.get());

    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (statefilesave::chooserStart (documents), documents);

    const auto last = home.get().getChildFile ("Sessions/Kick.state");
    EXPECT_EQ (statefilesave::chooserStart (last), last);
}
