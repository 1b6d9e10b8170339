#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

// The sample browser and the drop target on folders a musician has: thousands of sample files, thousands of
// sub-folders. Each request for more files than the BIN or a slot can hold must answer at once (goal: 20,000
// files under 0.2 s, 2,000 under 20 ms), and a row selection must not cost more for a longer folder.
namespace
{
    using Editor = NewProjectAudioProcessorEditor;
    using Processor = NewProjectAudioProcessor;

    // One short WAV copied `count` times: hit_00000.wav and on (written once per process and size).
    const juce::File& sampleFolder (int count)
    {
        static std::map<int, std::unique_ptr<fixtures::TempFolder>> folders;
        auto& folder = folders[count];
        if (folder == nullptr)
        {
            folder = std::make_unique<fixtures::TempFolder>();
            const auto first = *folder / "hit_00000.wav";
            fixtures::writeWav (first, fixtures::makeDecayingNoiseBurst (1, 480, 48000.0, 0.6f, 0.01f), 48000.0);
            juce::MemoryBlock bytes;
            first.loadFileAsData (bytes);
            for (int i = 1; i < count; ++i)
            {
                const auto path = (*folder / ("hit_" + juce::String (i).paddedLeft ('0', 5) + ".wav")).getFullPathName();
                const auto fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0 || ::write (fd, bytes.getData(), bytes.getSize()) != (ssize_t) bytes.getSize())
                    std::abort();
                ::close (fd);
            }
        }
        return folder->get();
    }

    const juce::File& subFolderFolder (int count)
    {
        static std::map<int, std::unique_ptr<fixtures::TempFolder>> folders;
        auto& folder = folders[count];
        if (folder == nullptr)
        {
            folder = std::make_unique<fixtures::TempFolder>();
            for (int i = 0; i < count; ++i)
                ::mkdir ((*folder / ("take_" + juce::String (i).paddedLeft ('0', 5))).getFullPathName().toRawUTF8(), 0755);
        }
        return folder->get();
    }

    // A processor and its editor in the test environment, the browser open at `folder` when given.
    struct BrowserBench
    {
        explicit BrowserBench (const juce::File& folder = {})
        {
            editor = std::make_unique<Editor> (processor);
            editor->stopTimer();
            if (folder != juce::File())
            {
                processor.setLastSampleDirectory (folder.getFullPathName());
                editor->openSampleBrowser();
            }
        }

        ~BrowserBench()
        {
            editor.reset();
            messagequeue::runPendingMessages();
        }

        int currentColumn() const
        {
            for (int c = 3; c >= 0; --c)
                if (editor->browserColumnDirectories[(size_t) c] == editor->browserCurrentDirectory)
                    return c;
            return 0;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        FakeEditorEnvironment environment;
        Processor processor;
        std::unique_ptr<Editor> editor;
    };

    void expectText (benchmark::State& state, const juce::String& shown, const char* expected)
    {
        if (shown != expected)
            state.SkipWithError (("unexpected answer: " + shown).toRawUTF8());
    }
}

// ADD ALL in the folder: its files listed and staged, or refused when they cannot fit.
static void addAllInAFolderOfSampleFiles (benchmark::State& state)
{
    BrowserBench bench (sampleFolder ((int) state.range (0)));
    for (auto _ : state)
        bench.editor->handleAddAllToBinClicked();

    expectText (state, bench.editor->binStatusOverlay.text, "BIN has 60 slots left. Remove samples or load fewer files.");
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// ADD SEL with every row of the folder's column selected.
static void addSelectedWithEveryRowSelected (benchmark::State& state)
{
    BrowserBench bench (sampleFolder ((int) state.range (0)));
    const auto column = bench.currentColumn();
    auto& list = *bench.editor->browserColumnLists[(size_t) column];
    list.selectRangeOfRows (0, list.getModel()->getNumRows() - 1);
    bench.editor->focusedBrowserColumn = column;

    for (auto _ : state)
        bench.editor->handleAddSelectedToBinClicked();

    expectText (state, bench.editor->binStatusOverlay.text, "BIN has 60 slots left. Remove samples or load fewer files.");
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// Every file of the folder dropped on the matrix.
static void dropAFolderOfSampleFilesOnTheMatrix (benchmark::State& state)
{
    const auto& folder = sampleFolder ((int) state.range (0));
    BrowserBench bench;
    juce::StringArray paths;
    for (int i = 0; i < (int) state.range (0); ++i)
        paths.add ((folder.getChildFile ("hit_" + juce::String (i).paddedLeft ('0', 5) + ".wav")).getFullPathName());
    const auto at = bench.editor->matrixBounds.getCentre();

    for (auto _ : state)
        bench.editor->filesDropped (paths, at.x, at.y);

    expectText (state, bench.editor->matrixStatusOverlay.text, "BIN full. Maximum 60 samples.");
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// A click on a row of a folder of sub-folders: the row handler and the buttons' state.
static void selectARowInAFolderOfSubFolders (benchmark::State& state)
{
    BrowserBench bench (subFolderFolder ((int) state.range (0)));
    const auto column = bench.currentColumn();
    auto row = 0;
    for (auto _ : state)
    {
        bench.editor->handleSampleBrowserRowSelected (column, row, false, false);
        row = (row + 7919) % (int) state.range (0);
    }
}

BENCHMARK (addAllInAFolderOfSampleFiles)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (addSelectedWithEveryRowSelected)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (dropAFolderOfSampleFilesOnTheMatrix)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (selectARowInAFolderOfSubFolders)->Arg (20000)->Unit (benchmark::kMicrosecond);
