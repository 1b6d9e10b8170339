/*
 * Checks two path helpers: folderPartOfSamplePath returns the text before the last slash, "/" for
 * a file at the root and "" for an empty path, and SampleFileSet stores files by exact,
 * case-sensitive path.
 */
#include <gtest/gtest.h>

#include "samples/SamplePaths.h"

TEST (SamplePaths, AFolderIsThePathUpToItsLastSlashAndSlashForTheRoot)
{
    struct Case { const char* path; const char* folder; };
    for (const auto& c : { Case { "/kick.wav", "/" }, Case { "/kits/kick.wav", "/kits" },
                           Case { "/kits/808/kick.wav", "/kits/808" }, Case { "", "" } })
        EXPECT_EQ (folderPartOfSamplePath (c.path), juce::String (c.folder)) << c.path;
}

// The set tells files apart as the plug-in does: by exact path.
TEST (SamplePaths, AFileSetHoldsEachExactPathOnce)
{
    SampleFileSet set ({ juce::File ("/kits/Kick.wav"), juce::File ("/kits/Kick.wav") });
    EXPECT_EQ (set.size(), 1);
    EXPECT_TRUE (set.contains (juce::File ("/kits/Kick.wav")));
    EXPECT_FALSE (set.contains (juce::File ("/kits/kick.wav")));
    // insert returns true only when the path was not already held.
    EXPECT_TRUE (set.insert (juce::File ("/kits/kick.wav")));
    EXPECT_FALSE (set.insert (juce::File ("/kits/kick.wav")));
    EXPECT_EQ (set.size(), 2);
}
