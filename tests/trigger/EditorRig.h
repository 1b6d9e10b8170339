#pragma once

#include "editor/EditorMetrics.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>

// A real processor with its editor laid out at a UI-scale preset, in the test's environment, and the places
// on the canvas a person would press: cells, gaps, range handles, indicator cells.
namespace editorrig
{
    using Editor = NewProjectAudioProcessorEditor;
    using Processor = NewProjectAudioProcessor;

    inline juce::ModifierKeys withLeftButton (int flags)
    {
        return juce::ModifierKeys (flags | juce::ModifierKeys::leftButtonModifier);
    }

    struct EditorRig
    {
        explicit EditorRig (int preset = 0)
        {
            Processor::getSharedUiScalePresetIndex().store (preset);
            editor = std::make_unique<Editor> (processor);
            // Ticks come from the test (tick()), not from messages a button click lets through.
            editor->stopTimer();
        }

        // One refresh tick after `ms` milliseconds of the test's clock.
        void tick (double ms = 16.0)
        {
            environment.advanceMs (ms);
            editor->timerCallback();
        }

        Editor::MatrixLayout layout() const { return Editor::computeMatrixLayout (editor->matrixBounds, editor->getUiScale()); }

        juce::Point<float> cellCentre (int column, int row) const
        {
            const auto L = layout();
            return { L.originX + L.gap + (float) column * (L.cellWidth + L.gap) + L.cellWidth / 2.0f,
                     L.originY + L.gap + (float) row * (L.cellHeight + L.gap) + L.cellHeight / 2.0f };
        }

        // The left edge of column b (b = 12: the grid's right edge plus one gap).
        float boundaryX (int b) const
        {
            const auto L = layout();
            return L.originX + L.gap + (float) b * (L.cellWidth + L.gap);
        }

        // The press band of the range handles above row 0, worked out here on its own rather than with the
        // editor's arithmetic: from the grid's top edge (rounded half away from zero) less half the line width
        // (1 px at 100 %, 2 px at 150 % and 200 %), 5 s up, 10 s high, with no further rounding (7.5 px at 150 %);
        // presses above the matrix area do not count.
        struct Band
        {
            float top, bottom;   // top <= y < bottom
        };

        Band rangeHandleBand() const
        {
            const auto s = editor->getUiScale();
            const auto lineWidth = s > 1.0f ? 2.0f : 1.0f;
            const auto top = std::round (layout().originY) - lineWidth / 2.0f - 5.0f * s;
            return { std::max (top, (float) editor->matrixBounds.getY()), top + 10.0f * s };
        }

        // Halfway down that band.
        float rangeHandleY() const
        {
            const auto band = rangeHandleBand();
            return (band.top + band.bottom) / 2.0f;
        }

        static juce::Point<float> centreOf (juce::Rectangle<int> area) { return area.toFloat().getCentre(); }

        void press (juce::Point<float> p, int modifierFlags = 0, int clicks = 1)
        {
            editortest::Press how;
            how.modifiers = withLeftButton (modifierFlags);
            how.clicks = clicks;
            editortest::mouseDown (*editor, p, how);
            lastDown = p;
        }

        void drag (juce::Point<float> to, int modifierFlags = 0)
        {
            editortest::Press how;
            how.modifiers = withLeftButton (modifierFlags);
            editortest::mouseDrag (*editor, lastDown, to, how);
        }

        void release (juce::Point<float> p, int modifierFlags = 0)
        {
            editortest::Press how;
            how.modifiers = withLeftButton (modifierFlags);
            how.downPosition = lastDown;
            editortest::mouseUp (*editor, p, how);
        }

        void click (juce::Point<float> p, int modifierFlags = 0, int clicks = 1)
        {
            press (p, modifierFlags, clicks);
            release (p, modifierFlags);
        }

        // A real button click: JUCE toggles the state where the button asks for it, then calls onClick.
        static void clickButton (juce::Button& button)
        {
            button.triggerClick();
            messagequeue::runPendingMessages();
        }

        float flash (int column, int row) const
        {
            return editor->matrixCellFlash[(size_t) (row * Processor::matrixVelocityColumns + column)];
        }

        size_t undoSteps (int slot) const
        {
            const std::lock_guard<std::mutex> lock (processor.matrixMutex);
            return processor.matrixSlots[(size_t) slot].undoStack.size();
        }

        float plainValue (const char* id) const
        {
            auto* parameter = processor.parameters.getParameter (id);
            return parameter->convertFrom0to1 (parameter->getValue());
        }

        juce::String choiceText (const char* id) const
        {
            return processor.parameters.getParameter (id)->getCurrentValueAsText();
        }

        FakeEditorEnvironment environment;   // before the editor, which reads it from its constructor on
        Processor processor;
        std::unique_ptr<Editor> editor;
        juce::Point<float> lastDown;
    };
}
