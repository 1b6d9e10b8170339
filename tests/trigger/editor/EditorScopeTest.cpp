/*
 * Tests for the editor's scope history, which turns the processor's scope frames into a row of
 * pixel columns that together always span 1024 frames. ensureScopeColumnBuffers sizes the
 * per-column arrays from a width. addScopeFrame folds each frame into scopeColumnAccumulator and
 * completes columns as frames arrive. pushScopeColumn adds a finished column at the newest,
 * rightmost end and places its onset marker by the onset's age. The tests read and write editor
 * internals directly, so every rig is sized before frames are added, and the last test runs real
 * audio through the processor and the refresh tick before drawing the scope.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "editor/EditorScopePaint.h"
#include "ProcessorRunner.h"
#include "RecordingGraphics.h"
#include "VoicesTestSupport.h"

#include <algorithm>
#include <cmath>

using editorrig::EditorRig;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Only levels[3] is set, the slot the column's envelope maximum comes from, as
    // StrayValuesStayInRange shows by clamping a 3.0 there to 1.0.
    Processor::ScopeFrame levelFrame (float level)
    {
        Processor::ScopeFrame frame;
        frame.levels[3] = level;
        return frame;
    }

    // An accepted hit whose second level is half the first, so 0.8 gives 0.8 and 0.4 and both
    // carried levels can be told apart; framesSinceHit is how long before the end of its frame the
    // hit happened.
    Processor::ScopeFrame onsetFrame (float hitLevel, float framesSinceHit)
    {
        Processor::ScopeFrame frame;
        frame.hitInFrame = true;
        frame.hitAccepted = true;
        frame.hitLevels[0] = hitLevel;
        frame.hitLevels[1] = hitLevel / 2.0f;
        frame.framesSinceHit = framesSinceHit;
        return frame;
    }

    // Frames per column over the 1024-frame history: 256 columns give 4.0 and 700 give about 1.46,
    // while fewer than two columns count as one.
    float framesPerColumnOf (const NewProjectAudioProcessorEditor& editor)
    {
        const auto n = (int) editor.scopeColumns.envelope.size();
        return 1024.0f / (float) (n < 2 ? 1 : n);
    }
}

// The column count follows the width but never drops below one, so zero and negative widths both
// give a single column, and all three per-column arrays resize together.
TEST (ScopeColumns, WidthSetsTheColumnCount)
{
    EditorRig rig;
    auto& editor = *rig.editor;

    for (const auto& [width, columns] : { std::pair { 0, 1 }, { 1, 1 }, { 2, 2 }, { 700, 700 }, { -5, 1 } })
    {
        editor.ensureScopeColumnBuffers (width);
        EXPECT_EQ ((int) editor.scopeColumns.envelope.size(), columns) << width;
        EXPECT_EQ ((int) editor.scopeColumns.onsets.size(), columns);
        EXPECT_EQ ((int) editor.scopeColumns.hitLevels[1].size(), columns);
    }

    // A resize clears the history and the column being built, and keeps the last hit's levels.
    editor.ensureScopeColumnBuffers (700);
    // The accepted hit sets lastHitLevels to 0.8 and 0.4 before the resize, so the test can check
    // that they survive it.
    editor.addScopeFrame (onsetFrame (0.8f, 0.0f), 0.5f);
    ASSERT_EQ (editor.lastHitLevels[0], 0.8f);
    editor.addScopeFrame (levelFrame (0.3f), 2.0f);
    // This guard makes sure the resize below has a partly built column to clear.
    ASSERT_GT (editor.scopeColumnAccumulator.frameCount, 0.0f);
    // Any resize must zero the accumulator, the onset flag and the envelope history, yet keep
    // lastHitLevels, which later columns carry forward.
    editor.ensureScopeColumnBuffers (701);
    EXPECT_EQ (editor.scopeColumnAccumulator.frameCount, 0.0f);
    EXPECT_FALSE (editor.scopeColumnAccumulator.onsetPending);
    EXPECT_TRUE (std::all_of (editor.scopeColumns.envelope.begin(), editor.scopeColumns.envelope.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (editor.lastHitLevels[0], 0.8f);
    EXPECT_EQ (editor.lastHitLevels[1], 0.4f);
}

// Exactly 1024 frames at the width's frames-per-column must write every column once, whatever the
// width.
TEST (ScopeColumns, ScopeAlwaysSpans1024Frames)
{
    // maxPushesPerFrame bounds how many columns a single frame may complete; emptyColumns counts
    // columns left with a zero envelope.
    struct Case
    {
        int width;
        int maxPushesPerFrame;
        int emptyColumns;
    };

    // At 1400 columns each frame covers about 0.73 of a column, so some frames complete two; the
    // 1400 − 1024 = 376 columns with no frame of their own end with envelope 0.
    for (const auto& c : { Case { 700, 1, 0 }, Case { 1400, 2, 376 }, Case { 1024, 1, 0 } })
    {
        EditorRig rig;
        auto& editor = *rig.editor;
        editor.ensureScopeColumnBuffers (c.width);
        // A pushed column's envelope is at least 0, so pushed() can count written columns by
        // testing v >= 0.
        std::fill (editor.scopeColumns.envelope.begin(), editor.scopeColumns.envelope.end(), -1.0f);   // never pushed
        const auto framesPerColumn = framesPerColumnOf (editor);
        const auto pushed = [&editor]
        {
            return (int) std::count_if (editor.scopeColumns.envelope.begin(), editor.scopeColumns.envelope.end(), [] (float v) { return v >= 0.0f; });
        };

        for (int i = 0; i < 1024; ++i)
        {
            const auto before = pushed();
            editor.addScopeFrame (levelFrame (0.5f), framesPerColumn);
            ASSERT_LE (pushed() - before, c.maxPushesPerFrame) << c.width << " frame " << i;
        }

        EXPECT_EQ (pushed(), c.width) << c.width;
        EXPECT_EQ (std::count (editor.scopeColumns.envelope.begin(), editor.scopeColumns.envelope.end(), 0.0f), c.emptyColumns) << c.width;
    }
}

// On scopes wider than 1024 columns, the columns that get no frame of their own must still carry
// the last hit's levels rather than zeros.
TEST (ScopeColumns, EmptyColumnsOfAWideScopeCarryTheLastHitLevels)
{
    for (const auto width : { 1050, 1400 })
    {
        EditorRig rig;
        auto& editor = *rig.editor;
        editor.ensureScopeColumnBuffers (width);
        const auto framesPerColumn = framesPerColumnOf (editor);

        // Nothing hit yet: empty columns hold zeros.
        for (int i = 0; i < 100; ++i)
            editor.addScopeFrame (levelFrame (0.5f), framesPerColumn);
        // n is the column count; before any hit, the last 100 columns must all have hit level 0.
        const auto n = editor.scopeColumns.hitLevels[0].size();
        EXPECT_EQ (*std::max_element (editor.scopeColumns.hitLevels[0].end() - 100, editor.scopeColumns.hitLevels[0].end()), 0.0f);

        // After a hit every later column, empty ones included, holds its levels.
        editor.addScopeFrame (onsetFrame (0.6f, 0.0f), framesPerColumn);
        for (int i = 0; i < 200; ++i)
            editor.addScopeFrame (levelFrame (0.5f), framesPerColumn);

        // The checks below only mean something if some of the last 200 columns are empty, which a
        // width above 1024 guarantees.
        const auto emptyColumns = std::count (editor.scopeColumns.envelope.end() - 200, editor.scopeColumns.envelope.end(), 0.0f);
        ASSERT_GT (emptyColumns, 0) << width;

        // The values 0.6 and 0.3 come from onsetFrame's halving; none of these carried columns may
        // show a marker.
        for (size_t i = n - 200; i < n; ++i)
        {
            ASSERT_EQ (editor.scopeColumns.hitLevels[0][i], 0.6f) << width << " column " << i;
            ASSERT_EQ (editor.scopeColumns.hitLevels[1][i], 0.3f) << width << " column " << i;
            ASSERT_EQ (editor.scopeColumns.onsets[i], 0) << "no marker in the carried columns";
        }
    }
}

// The marker lands floor(age / framesPerColumn) columns back from the newest column. At four
// frames a column: ages 0 and 3.9 give n−1, 4.0 gives n−2, and 41 gives floor(10.25) = 10, so
// n−11. An age of 2000 is past the history and is dropped.
TEST (ScopeColumns, OnsetLandsInTheColumnOfItsMoment)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    editor.ensureScopeColumnBuffers (256);   // four frames a column
    const auto n = (int) editor.scopeColumns.onsets.size();

    struct Case
    {
        float age;
        int column;
    };

    for (const auto& c : { Case { 0.0f, n - 1 }, Case { 3.9f, n - 1 }, Case { 4.0f, n - 2 }, Case { 41.0f, n - 11 }, Case { 2000.0f, -1 } })
    {
        // Markers are cleared on each pass so that find sees only the marker from this push.
        std::fill (editor.scopeColumns.onsets.begin(), editor.scopeColumns.onsets.end(), std::uint8_t (0));
        // The last two arguments are the hit levels the marked column must hold, checked at its
        // index below.
        editor.pushScopeColumn (0.2f, 1, c.age, 4.0f, 0.7f, 0.9f);

        const auto lit = std::find (editor.scopeColumns.onsets.begin(), editor.scopeColumns.onsets.end(), std::uint8_t (1));
        if (c.column < 0)
        {
            EXPECT_EQ (lit, editor.scopeColumns.onsets.end()) << "an onset older than the history is dropped";
            continue;
        }

        EXPECT_EQ ((int) (lit - editor.scopeColumns.onsets.begin()), c.column) << c.age;
        EXPECT_GE (editor.scopeColumns.hitLevels[0][(size_t) c.column], 0.7f);
        EXPECT_EQ (editor.scopeColumns.hitLevels[1][(size_t) c.column], 0.9f);
    }

    // Through the frames: an onset 2.5 frames before the end of its frame, then three more frames.
    EditorRig framed;
    framed.editor->ensureScopeColumnBuffers (256);
    framed.editor->addScopeFrame (onsetFrame (0.6f, 2.5f), 4.0f);
    for (int i = 0; i < 3; ++i)
        framed.editor->addScopeFrame (levelFrame (0.1f), 4.0f);
    // Age 2.5 + 3 = 5.5 frames: floor(5.5 / 4) = 1 column before the newest.
    EXPECT_EQ (framed.editor->scopeColumns.onsets[(size_t) (n - 2)], 1);
    EXPECT_EQ (framed.editor->scopeColumns.onsets[(size_t) (n - 1)], 0);
}

// Within one column, a later onset replaces the kept one only at an equal or higher strength, and
// the kept age travels with the kept strength. Ages grow by one per added frame, so the first
// onset's age 9 becomes 10; a weaker later onset leaves 0.8 at age 10, while an equal or stronger
// one gives age 2.
TEST (ScopeColumns, LaterOnsetInAColumnWinsOnlyAtEqualOrHigherLevel)
{
    struct Case
    {
        const char* name;
        float first, second;
        float keptStrength;
        float keptAge;
    };

    for (const auto& c : { Case { "weaker later onset", 0.8f, 0.5f, 0.8f, 10.0f },
                           Case { "equal later onset", 0.8f, 0.8f, 0.8f, 2.0f },
                           Case { "stronger later onset", 0.5f, 0.8f, 0.8f, 2.0f } })
    {
        EditorRig rig;
        auto& editor = *rig.editor;
        editor.ensureScopeColumnBuffers (8);   // 128 frames a column
        editor.addScopeFrame (onsetFrame (c.first, 9.0f), 128.0f);
        editor.addScopeFrame (onsetFrame (c.second, 2.0f), 128.0f);

        EXPECT_EQ (editor.scopeColumnAccumulator.onsetStrength, c.keptStrength) << c.name;
        EXPECT_EQ (editor.scopeColumnAccumulator.onsetAge, c.keptAge) << c.name;
    }

    // A trigger without an accepted hit carries the last accepted levels.
    EditorRig rig;
    rig.editor->ensureScopeColumnBuffers (8);
    rig.editor->addScopeFrame (onsetFrame (0.4f, 0.0f), 128.0f);
    // A trigger that is not accepted, even at the higher level 0.9, leaves lastHitLevels alone,
    // and the accumulated onset takes the last accepted level, 0.4.
    auto unaccepted = onsetFrame (0.9f, 0.0f);
    unaccepted.hitAccepted = false;
    rig.editor->addScopeFrame (unaccepted, 128.0f);
    EXPECT_EQ (rig.editor->lastHitLevels[0], 0.4f);
    EXPECT_EQ (rig.editor->scopeColumnAccumulator.onsetStrength, 0.4f);
}

// Out-of-range input is clamped: levels above 1 become 1.0, a negative onset age becomes 0, and a
// huge age becomes 1024, the history's length.
TEST (ScopeColumns, StrayValuesStayInRange)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    editor.ensureScopeColumnBuffers (16);

    auto frame = onsetFrame (7.0f, -50.0f);
    frame.levels[3] = 3.0f;
    editor.addScopeFrame (frame, 64.0f);
    EXPECT_EQ (editor.lastHitLevels[0], 1.0f);
    EXPECT_EQ (editor.scopeColumnAccumulator.onsetAge, 0.0f);
    EXPECT_EQ (editor.scopeColumnAccumulator.envelopeMax, 1.0f);

    frame.framesSinceHit = 1e9f;
    // The accumulator is reset so the second frame's age is judged on its own.
    editor.scopeColumnAccumulator = {};
    editor.addScopeFrame (frame, 64.0f);
    EXPECT_EQ (editor.scopeColumnAccumulator.onsetAge, 1024.0f);

    // With empty column arrays, pushScopeColumn must leave everything untouched.
    editor.scopeColumns = {};
    editor.pushScopeColumn (1.0f, 1, 0.0f, 1.0f, 1.0f, 1.0f);   // never sized: ignored
    EXPECT_TRUE (editor.scopeColumns.envelope.empty());
}

// End to end: a drum signal through the processor, the real refresh tick draining its frames, then the scope
// drawn from what the tick kept. Each hit gets one marker where it happened, and full-scale hits reach the top
// of the scope without going past it.
TEST (ScopeColumns, HitsThroughTheProcessorGetMarkersWhereTheyHappened)
{
    EditorRig rig;
    auto& processor = rig.processor;
    auto& editor = *rig.editor;
    ASSERT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    ProcessorRunner::prepare (processor, 48000.0, 512);
    voicetest::loadColumns (processor, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    rig.tick();

    // Exactly the scope's history: 1024 frames.
    const auto length = 1024 * Processor::scopeFrameSamples;
    juce::AudioBuffer<float> input (2, length);
    input.clear();

    struct Hit
    {
        double at;   // fraction of the signal
        float peak;
    };

    // Each hit sits at a fraction of the buffer, so hit 0 starts 0.12 of the way in; the peaks
    // include two full-scale hits for the amplitude check at the end.
    const Hit hits[] { { 0.12, 1.0f }, { 0.33, 0.5f }, { 0.52, 0.25f }, { 0.71, 1.0f }, { 0.9, 0.7f } };
    for (const auto& hit : hits)
        fixtures::mixInto (input, fixtures::makeDecayingNoiseBurst (2, 9600, 48000.0, hit.peak, 0.03, (std::int64_t) (hit.at * 100)),
                           (int) (hit.at * length));

    // A tick every fourth 512-sample block drains frames while audio runs. The two extra ticks
    // afterwards drain the rest, and equal read and write indices confirm nothing is left.
    ProcessorRunner::processInBlocks (processor, input, { 512 }, [&rig] (int block, int, int)
    {
        if (block % 4 == 0)
            rig.tick();
    });
    rig.tick();
    rig.tick();
    ASSERT_EQ (processor.scopeFrameReadIndex.load(), processor.scopeFrameWriteIndex.load());

    const auto scope = editor.scopeBounds;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    editortest::RecordingGraphics recording (image);
    {
        juce::Graphics g (recording);
        editor.drawScope (g, scope);
    }

    // A line and a pair of triangles per marker; the lines come first.
    const auto marks = recording.fillsIn (juce::Colour (0xf5e95c3f));
    // Two fills per hit are expected, and marks[2 * i] is read as hit i's line, so markers come
    // out in hit order.
    ASSERT_EQ (marks.size(), 2 * std::size (hits));

    const auto width = (int) editor.scopeColumns.envelope.size();
    ASSERT_EQ (width, scope.getWidth());
    const auto framesPerColumn = 1024.0 / width;

    for (size_t i = 0; i < std::size (hits); ++i)
    {
        // A hit's age is the frames from its start to the buffer's end: for 0.12 that is 0.88 ×
        // 1024 ≈ 901 frames. Flooring 901 / framesPerColumn gives how many columns left of the
        // rightmost column its marker sits, within 1.5 pixels.
        const auto ageFrames = (double) length * (1.0 - hits[i].at) / Processor::scopeFrameSamples;
        const auto expectedX = (double) scope.getX() + width - 1 - std::floor (ageFrames / framesPerColumn);
        EXPECT_NEAR (marks[2 * i].bounds.getCentreX(), expectedX, 1.5) << "hit " << i;
    }

    // Full-scale hits reach the top of the scope and no further.
    const auto loudest = *std::max_element (editor.scopeColumns.envelope.begin(), editor.scopeColumns.envelope.end());
    // The loudest column maps to an amplitude of exactly 1, and the upper outline's top must sit
    // on the scope's top edge.
    EXPECT_EQ (scopepaint::scopeAmplitude (loudest), 1.0f);
    juce::Path upper;
    scopepaint::buildEnvelopeOutline (upper, scope, editor.scopeColumns.envelope, true);
    EXPECT_FLOAT_EQ (upper.getBounds().getY(), (float) scope.getY());

    // Every fill in this colour starts at or below the scope's top, and the pixel row just above
    // the scope stays fully transparent.
    for (const auto& fill : recording.fillsIn (juce::Colour (0x38f6f1e2)))
        EXPECT_GE (fill.bounds.getY(), (float) scope.getY());

    for (int x = scope.getX(); x < scope.getRight(); ++x)
        EXPECT_EQ (image.getPixelAt (x, scope.getY() - 1).getAlpha(), 0) << "nothing drawn above the scope at x " << x;
}
