#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// Options > "Save current state..." of the standalone window. JUCE 7.0.5's holder writes the chosen file with
// File::replaceWithData, which ignores a failed write and renames the cut temporary file over the file chosen: an
// earlier save there became empty on a full disk and cut past a file-size limit, and nothing was said. This writes
// through the durable writer (platform::replaceFileDurably): the state replaces the file whole or not at all, and a
// failure is said over the window with its reason. Message thread only.
namespace statefilesave
{
    // Writes `processor`'s state (as a host takes it) to `file`, which it replaces whole. Empty when it was
    // written; otherwise what the box says: the file, why not, and that an earlier file there stays as it was.
    juce::String save (juce::AudioProcessor& processor, const juce::File& file);

    // Where the chooser opens: the file last saved or loaded, as JUCE's holder has it; before any, the documents
    // folder, or the home where that folder does not exist (a desktop in another language names it otherwise: JUCE
    // would offer "Documents" as the new file's name there, a file in the documents folder's place).
    juce::File chooserStart (const juce::File& lastFile);

    // Asks for a file as JUCE's holder does (its chooser, its last file, a warning before one is replaced), then
    // saves there; a failure is said in a box over the editor.
    void askUserToSaveState (juce::StandalonePluginHolder& holder);

    // JUCE's Options menu of the standalone window, the same items, with "Save current state..." going to
    // askUserToSaveState above and the others to the window's own handling.
    void showOptionsMenu (juce::StandaloneFilterWindow& window);

    // The box's title.
    extern const char* const failedTitle;
}
