// Scope history and columns of the plug-in editor: one column per scope pixel, newest at the right, always
// covering 1024 frames of the processor's feed whatever the width.
#include "PluginEditor.h"

#include "editor/EditorMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using editormetrics::unitClamp;

void Editor::ensureScopeColumnBuffers (int width)
{
    const auto n = (size_t) (width >= 2 ? width : 1);

    if (scopeColumns.envelope.size() == n)
        return;

    // A new width starts an empty history; the last accepted hit's levels carry on.
    scopeColumns.envelope.assign (n, 0.0f);
    scopeColumns.hitLevels[0].assign (n, 0.0f);
    scopeColumns.hitLevels[1].assign (n, 0.0f);
    scopeColumns.onsets.assign (n, 0);
    scopeColumnAccumulator = ScopeColumnAccumulator {};
}

// One drained frame into the column being built. The trace is the display peak follower (levels[3]), the
// envelope the detector keeps for display.
void Editor::addScopeFrame (const NewProjectAudioProcessor::ScopeFrame& frame, float framesPerColumn)
{
    auto& column = scopeColumnAccumulator;

    // A pending onset ages by one frame.
    if (column.onsetPending)
        column.onsetAge += 1.0f;

    // The last accepted hit's levels hold until the next.
    if (frame.hitAccepted)
        for (size_t i = 0; i < 2; ++i)
            lastHitLevels[i] = unitClamp (frame.hitLevels[i]);

    // The column keeps the peaks of the envelope and the hit levels.
    column.envelopeMax = std::max (column.envelopeMax, unitClamp (frame.levels[3]));
    for (size_t i = 0; i < 2; ++i)
        column.hitLevelMax[i] = std::max (column.hitLevelMax[i], lastHitLevels[i]);

    // Of two onsets in a column the later wins only at an equal or higher level.
    if (frame.hitInFrame && (! column.onsetPending || lastHitLevels[0] >= column.onsetStrength))
    {
        column.onsetPending = true;
        column.onsetAge = frame.framesSinceHit == frame.framesSinceHit ? juce::jlimit (0.0f, 1024.0f, frame.framesSinceHit) : 0.0f;
        column.onsetStrength = lastHitLevels[0];
    }

    // A scope wider than 1024 pixels gets empty columns between the frames. They carry the last hit's levels:
    // those are held values, and zeros between them would make the LEVELING lines saw-tooth at 150 % and 200 %.
    column.frameCount += 1.0f;

    if (column.frameCount >= framesPerColumn)
    {
        pushScopeColumn (column.envelopeMax, column.onsetPending ? 1 : 0, column.onsetAge, framesPerColumn,
                         column.hitLevelMax[0], column.hitLevelMax[1]);

        const auto remainder = column.frameCount - framesPerColumn;
        column = ScopeColumnAccumulator {};
        column.frameCount = remainder;

        while (column.frameCount >= framesPerColumn)
        {
            pushScopeColumn (0.0f, 0, 0.0f, framesPerColumn, lastHitLevels[0], lastHitLevels[1]);
            column.frameCount -= framesPerColumn;
        }
    }
}

void Editor::pushScopeColumn (float envelope, std::uint8_t onset, float onsetAge, float framesPerColumn,
                              float hitLevel0, float hitLevel1)
{
    const auto n = scopeColumns.envelope.size();

    if (n == 0)
        return;

    // Scroll one column toward the oldest.
    const auto scroll = [] (auto& values) { std::rotate (values.begin(), values.begin() + 1, values.end()); };
    scroll (scopeColumns.envelope);
    scroll (scopeColumns.hitLevels[0]);
    scroll (scopeColumns.hitLevels[1]);
    scroll (scopeColumns.onsets);

    // The newest column.
    const auto levels = std::array<float, 2> { unitClamp (hitLevel0), unitClamp (hitLevel1) };
    scopeColumns.envelope[n - 1] = unitClamp (envelope);
    scopeColumns.onsets[n - 1] = 0;
    scopeColumns.hitLevels[0][n - 1] = levels[0];
    scopeColumns.hitLevels[1][n - 1] = levels[1];

    // The onset lands in the column holding its moment; one older than the history is dropped.
    if (onset == 0)
        return;

    const auto age = std::floor (onsetAge / std::max (framesPerColumn, 0.001f));
    const auto k = age == age && age > 0.0f ? (double) age : 0.0;
    const auto column = (double) n - 1.0 - k;

    if (column < 0.0)
        return;

    const auto index = (size_t) column;
    scopeColumns.onsets[index] = 1;

    for (size_t i = 0; i < 2; ++i)
        scopeColumns.hitLevels[i][index] = std::max (scopeColumns.hitLevels[i][index], levels[i]);
}
