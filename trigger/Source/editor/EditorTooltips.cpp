// Tooltips of the plug-in editor: the hot spot under a point, the 1.5 s wait, and the bubble that explains it.
// Our own bubble rather than JUCE's tooltip window, so that it stays inside the editor, scales with it and can
// carry live facts about a matrix cell.
#include "PluginEditor.h"

#include "editor/EditorMetrics.h"
#include "platform/BrowserRoot.h"

#include <algorithm>
#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Packed 32-bit colour words handed to juce::Colour; the fill serves both the full background
    // and the rounded box in the bubble's paint.
    constexpr juce::uint32 bubbleFill = 0xFF171612;
    constexpr juce::uint32 bubbleOutline = 0x8CD5BF7A;
    constexpr juce::uint32 bubbleTextColour = 0xF0F6F1E2;
    // The wait is counted in calls, not clock time: each call of updateTooltipBubble on the same
    // hot spot adds tickSeconds, so about 90 calls pass before the bubble shows, and a slower
    // timer stretches the real wait to match.
    constexpr float hoverSecondsBeforeShowing = 1.5f;
    constexpr float tickSeconds = 1.0f / 60.0f;

    // The width of the glyphs' bounding box, spaces included, laid out on one unlimited line.
    float laidOutWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // Start index 0 with -1 takes every glyph, and the true flag keeps the trailing whitespace
        // in the box.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    // Rounded up so a measured width never undercounts the pixels the text needs; for example,
    // 97.2 becomes 98.
    int laidOutWidthInPixels (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (laidOutWidth (font, text));
    }

    // Only the component's own visible flag counts: a hot spot's parents are the editor itself.
    bool tooltipFromComponent (const juce::Component& component, juce::Point<int> point, const juce::String& id,
                               const juce::String& text, Editor::TooltipTarget& target)
    {
        if (! component.isVisible() || ! component.getBounds().contains (point))
            return false;

        // The whole component is the anchor the bubble is placed under or over, and its id decides
        // whether the hover wait carries on or restarts.
        target = { id, text, component.getBounds() };
        return true;
    }

    // The knob and its caption are one hot spot.
    bool tooltipFromKnob (const juce::Component& knob, juce::Rectangle<int> captionBounds, juce::Point<int> point,
                          const juce::String& id, const juce::String& text, Editor::TooltipTarget& target)
    {
        // A bound with zero width or height is left out of the hot spot; when both are unusable,
        // the area stays empty, contains no point, and the knob shows no tooltip.
        const auto usable = [] (juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() > 0; };
        const auto knobBounds = knob.getBounds();

        juce::Rectangle<int> area;
        if (usable (knobBounds) && usable (captionBounds))
            area = knobBounds.getUnion (captionBounds);
        else if (usable (knobBounds))
            area = knobBounds;
        else if (usable (captionBounds))
            area = captionBounds;

        // Only the knob's visibility is checked; a hidden caption still lends its bounds to the
        // area.
        if (! knob.isVisible() || ! area.contains (point))
            return false;

        target = { id, text, area };
        return true;
    }

    // No visibility test here: these are painted areas of the editor, live whenever the point is
    // inside them.
    bool tooltipFromRectangle (juce::Rectangle<int> area, juce::Point<int> point, const juce::String& id,
                               const juce::String& text, Editor::TooltipTarget& target)
    {
        if (! area.contains (point))
            return false;

        target = { id, text, area };
        return true;
    }

    // A null list, a hidden list, or a point outside it all count as a miss.
    bool listContains (const juce::ListBox* list, juce::Point<int> point)
    {
        return list != nullptr && list->isVisible() && list->getBounds().contains (point);
    }

    juce::String mappingSourceWord (Processor::MatrixMappingSource source)
    {
        switch (source)
        {
            case Processor::MatrixMappingSource::tag:       return "Tag";
            case Processor::MatrixMappingSource::automatic: return "Auto";
            case Processor::MatrixMappingSource::manual:    return "Manual";
            case Processor::MatrixMappingSource::none:      break;
        }
        // MatrixMappingSource::none, and any value the switch does not name, reads as "None".
        return "None";
    }
}

//==============================================================================
juce::String Editor::formatTooltipGain (float linearLevel)
{
    // The negated comparison also sends zero, negatives and NaN to "-inf dB".
    if (! (linearLevel > 1.0e-9f))
        return "-inf dB";

    // Levels just above 1e-9 would give about -180 dB, so they are held at -120.0 dB; 0.5 gives
    // 20·log10(0.5) = -6.02, shown as "-6.0 dB".
    const auto db = std::max (-120.0, 20.0 * std::log10 ((double) linearLevel));
    return juce::String (db, 1) + " dB";
}

// A tooltip comes only when the hovered row's name is too wide to show whole. rowHit tells the
// caller that a file row was under the point even when no tooltip came, so the list's own hint
// stays hidden over it.
bool Editor::tooltipFromListRow (const juce::ListBox* list, int column, const juce::String& idPrefix,
                                 juce::Point<int> point, TooltipTarget& target, bool& rowHit) const
{
    rowHit = false;

    if (! listContains (list, point) || list->getModel() == nullptr)
        return false;

    // Turns the point into the list's own coordinates before the rows are counted.
    const auto local = point - list->getPosition();
    const auto* viewport = list->getViewport();
    const auto rowHeight = list->getRowHeight();

    if (viewport == nullptr || rowHeight <= 0)
        return false;

    // Adds the scroll offset before dividing by the row height: a point 50 px into the viewport,
    // scrolled by 40, with rows of 20 px, falls on row (50 + 40) / 20 = 4.
    const auto row = (local.y - viewport->getY() + viewport->getViewPositionY()) / rowHeight;

    if (row < 0 || row >= list->getModel()->getNumRows() || local.x < 0 || local.x >= list->getWidth())
        return false;

    // A negative column means the BIN list; any other column is clamped to 0..3 before it indexes
    // browserColumnFiles.
    const auto& files = column < 0 ? binFiles : browserColumnFiles[(size_t) juce::jlimit (0, 3, column)];

    // The model's row count and the file array are checked separately; a row past the files gives
    // neither a tooltip nor a rowHit.
    if (row >= files.size())
        return false;

    rowHit = true;
    const auto& file = files.getReference (row);
    const auto preset = juce::jlimit (0, 2, appliedUiScalePreset);
    const auto name = VastrinBrowserRoot::rowName (file);
    // Font size and reserve follow the scale preset. At preset 0, 1 and 2 the font is 10, 15 and
    // 20. Folder rows reserve 42, 63 and 84 px, and file rows reserve 18, 27 and 36 px.
    const juce::Font font ((float) (10 + 5 * preset), juce::Font::plain);
    const auto folderRow = column >= 0 && file.isDirectory();
    const auto reserve = (folderRow ? 42 : 18) * (2 + preset) / 2;
    // The width left for the name, never negative; a 200 px folder row at preset 1 leaves 137 px.
    const auto available = std::max (0, list->getVisibleRowWidth() - reserve);

    // A name that fits returns false with rowHit already set.
    if (laidOutWidth (font, name) <= (float) available)
        return false;

    // The row and the full path both go into the id, so a different file under the mouse after a
    // scroll restarts the hover wait. The row's rectangle is moved from list to parent coordinates
    // so it can serve as the anchor.
    target = { idPrefix + "." + juce::String (row) + "." + file.getFullPathName(), name,
               list->getRowPosition (row, true) + list->getPosition() };
    return true;
}

// v is the velocity column and rr the round-robin row, both zero-based in the id and one-based in
// the text; id is written for both the empty and the occupied case.
juce::String Editor::describeMatrixCellForTooltip (int v, int rr, juce::String& id) const
{
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto cell = audioProcessor.getCellInfo (slot, v, rr);

    if (! cell.occupied)
    {
        // Empty and occupied cells use different id prefixes, so filling a hovered cell counts as
        // a new hot spot.
        id = "matrix.empty." + juce::String (v) + "." + juce::String (rr);
        return "Drop sample here: Velocity " + juce::String (v + 1) + " / RR" + juce::String (rr + 1);
    }

    id = "matrix.cell." + juce::String (v) + "." + juce::String (rr);

    juce::StringArray lines;
    lines.add ("File: " + cell.file.getFileName());
    lines.add ("Velocity: " + juce::String (v + 1));
    lines.add ("Round Robin: " + juce::String (rr + 1));
    lines.add ("Mapped: " + mappingSourceWord (cell.source));

    if (cell.missing)
        lines.add (juce::String::fromUTF8 ("State: Missing \xe2\x80\x94 double-click to locate"));
    else if (! cell.enabled)
        lines.add ("State: Disabled");

    // The figures are skipped only for a missing sample without a positive rate (NaN included); a
    // missing sample whose figures are still known shows them.
    if (! (cell.missing && ! (cell.sampleRate > 0.0)))
    {
        lines.add ("Peak: " + formatTooltipGain (cell.peak));
        lines.add ("RMS: " + formatTooltipGain (cell.rms));
        // The rate is shown in kHz with one decimal: 44100 becomes "44.1 kHz".
        lines.add ("Sample Rate: " + juce::String (cell.sampleRate / 1000.0, 1) + " kHz");
        lines.add ("Length: " + juce::String (cell.lengthSeconds, 2) + " s");
    }

    // The path line is pre-shortened to the same wrap width that wrapTooltipText will use, so the
    // wrap never has to cut it.
    lines.add (fitTooltipPath ("Path: ", cell.file, getTooltipFont (getUiScale()), getTooltipWrapWidth()));
    return lines.joinIntoString ("\n");
}

int Editor::getTooltipWrapWidth() const
{
    const auto s = getUiScale();
    // R(k) is k put through editormetrics::scaled at the editor's current scale.
    const auto R = [s] (float k) { return editormetrics::scaled (k, s); };
    const auto W = getWidth();
    // The bubble's outer width: R(108) when the editor leaves less than that after an R(12)
    // margin, otherwise the margin-limited width capped at R(208).
    const auto maxWidth = W - R (12) < R (108) ? R (108) : std::min (R (208), W - R (12));
    // The R(18) taken off is the bubble's horizontal padding (R(9) per side in paint); the result
    // is at least R(40).
    return std::max (R (40), maxWidth - R (18));
}

// A path is one long word to the wrap, which would cut it at the bubble's edge, often inside the file name: the
// folders give way in their middle instead, so the start of the path and the file name stay readable.
juce::String Editor::fitTooltipPath (const juce::String& prefix, const juce::File& file, const juce::Font& font,
                                     int maxWidth)
{
    const auto whole = prefix + file.getFullPathName();

    // A path that fits is returned whole, with no ellipsis.
    if (laidOutWidthInPixels (font, whole) <= maxWidth)
        return whole;

    // The folder without its last separator (the root's is its only character), which the ending brings back.
    auto folder = file.getParentDirectory().getFullPathName();

    // For example, "/a.wav" has the folder "/", which becomes empty, so the result is "Path:
    // …/a.wav".
    if (folder.endsWithChar (juce::File::getSeparatorChar()))
        folder = folder.dropLastCharacters (1);

    const auto separator = juce::File::getSeparatorString();
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto ending = separator + file.getFileName();
    const auto nameOnly = prefix + ellipsis + ending;

    // The first folder stays whole ("/home"); the rest gives way from its start, so the folders nearest the
    // file stay longest.
    const auto split = folder.indexOf (1, separator);

    // The search starts at index 1, so split is never 0; -1 means the folder has at most one
    // level, like "/home", and only the ellipsis and file name remain.
    if (split <= 0)
        return nameOnly;

    // For "/home/user/kits", head is "/home/…" and rest is "/user/kits"; kept characters are taken
    // from rest's end.
    const auto head = folder.substring (0, split) + separator + ellipsis;
    const auto rest = folder.substring (split);
    const auto shortened = [&] (int kept) { return prefix + head + rest.substring (rest.length() - kept) + ending; };

    // If even the head plus the file name is too wide, the head is dropped as well.
    if (laidOutWidthInPixels (font, shortened (0)) > maxWidth)
        return nameOnly;

    // The most of the rest that fits.
    int fits = 0, tooLong = rest.length();

    // This binary search needs only about log2(rest length) measurements and stops when tooLong is
    // fits + 1. Keeping 6 characters of "/user/kits" gives "/home/…r/kits/file.wav", which can cut
    // a folder name in the middle.
    while (tooLong - fits > 1)
    {
        const auto middle = (fits + tooLong) / 2;

        if (laidOutWidthInPixels (font, shortened (middle)) <= maxWidth)
            fits = middle;
        else
            tooLong = middle;
    }

    return shortened (fits);
}

// The first match wins, so the order of the checks below decides which spot owns overlapping
// areas. While the browser is open, only its own controls and lists are tested.
bool Editor::getTooltipForPoint (juce::Point<int> point, TooltipTarget& target) const
{
    if (sampleBrowserOpen)
    {
        struct ComponentSpot
        {
            const juce::Component& component;
            const char* id;
            const char* text;
        };

        // The spots hold references to the editor's members and live only for this call.
        const ComponentSpot spots[] {
            { browserBackButton, "browser.back", "Go back to the previous folder." },
            { browserUpButton, "browser.up", "Move one folder up." },
            { browserPlacesButton, "browser.places", "Open quick locations and recent sample folders." },
            { browserPreviewButton, "browser.preview", "Toggle auto-preview when selecting audio files." },
            { addSelectedToBinButton, "browser.addSelected", "Add selected audio files from this column to BIN." },
            { addAllToBinButton, "browser.addAll", "Add all audio files from the current folder to BIN." },
            { removeFromBinButton, "browser.remove", "Remove selected files from BIN." },
            { clearBinButton, "browser.clear", "Clear BIN without changing loaded slots until LOAD BIN." },
            { loadBinButton, "browser.loadBin", "Load BIN into slots and run tag/RMS sorting." },
            { browserCancelButton, "browser.cancel", "Close browser." },
            { sampleBrowserPathBar, "browser.path", "Current folder path.\nClick to jump to a parent folder." },
        };

        for (const auto& spot : spots)
            if (tooltipFromComponent (spot.component, point, spot.id, spot.text, target))
                return true;

        // A row that holds a file speaks for itself, or, when its name fits, says nothing.
        bool rowHit = false;

        // The BIN list is tested before the folder columns. Over a file row whose name fits, the
        // result is no tooltip at all rather than the list's general hint.
        if (listContains (binList.get(), point))
        {
            if (tooltipFromListRow (binList.get(), -1, "browser.bin.file", point, target, rowHit))
                return true;
            if (rowHit)
                return false;

            target = { "browser.bin", "BIN is the staged sample set.\nLOAD BIN applies sorting to plugin slots.",
                       binList->getBounds() };
            return true;
        }

        // A column list is tested only where the point lies inside it; a hit on one list ends the
        // search whether or not it yields a tooltip.
        for (int column = 0; column < (int) browserColumnLists.size(); ++column)
        {
            const auto* list = browserColumnLists[(size_t) column].get();

            if (! listContains (list, point))
                continue;

            if (tooltipFromListRow (list, column, "browser.column.file", point, target, rowHit))
                return true;
            if (rowHit)
                return false;

            target = { "browser.column" + juce::String (column),
                       "Browse folders and supported audio files.\nDouble-click audio to add it to BIN.",
                       list->getBounds() };
            return true;
        }

        return false;
    }

    // Buttons
    const auto liveText = liveModeButton.getToggleState()
        ? "Live Mode is active.\nLow-latency detection for live performance and maximum responsiveness.\n"
          "Onset precision may be less accurate.\nClick to switch to Studio Mode."
        : "Studio Mode is active.\nHigh onset precision, best for drum replacement.\nClick to switch to Live Mode.";

    // Short-circuit evaluation stops at the first button under the point.
    if (tooltipFromComponent (sampleBrowserButton, point, "button.samples", "Open or close the sample browser.", target)
        || tooltipFromComponent (liveModeButton, point, "button.live", liveText, target)
        || tooltipFromComponent (instanceLinkButton, point, "button.link",
                                 "Choose plugin instances to link for bleed control.", target)
        || tooltipFromComponent (autoTrimButton, point, "button.autoTrim",
                                 "Auto-trims silence before the transient for all samples loaded into the matrix.", target)
        || tooltipFromComponent (matrixModeButton, point, "button.matrixMode",
                                 "Switch the active matrix slot between automatic and manual mapping.", target)
        || tooltipFromComponent (velocityPriorityButton, point, "button.matrixVelocityPriority",
                                 "Velocity-priority auto placement for the active matrix slot.", target)
        || tooltipFromComponent (roundRobinPriorityButton, point, "button.matrixRoundRobinPriority",
                                 "Round-robin-priority auto placement for the active matrix slot.", target)
        || tooltipFromComponent (matrixUndoButton, point, "button.matrixUndo", "Undo the last matrix edit.", target))
        return true;

    // Each slot button gets its own id, with its slot shown one-based in the text.
    for (int slot = 0; slot < (int) matrixSlotButtons.size(); ++slot)
        if (tooltipFromComponent (matrixSlotButtons[(size_t) slot], point, "button.matrixSlot." + juce::String (slot),
                                  "Show matrix layer slot " + juce::String (slot + 1)
                                      + ".\nDouble-click to mute/unmute this slot.",
                                  target))
            return true;

    if (tooltipFromComponent (uiScaleButton, point, "button.uiScale", "Change UI scale.", target))
        return true;

    // Knobs with their captions
    struct KnobSpot
    {
        const AnimatedKnobSlider& knob;
        const juce::Label& caption;
        const char* id;
        const char* text;
    };

    // Each knob is tested together with its caption label, through tooltipFromKnob.
    const KnobSpot knobs[] {
        { inputKnob, inputLabel, "knob.input",
          "Input gain.\nTrims the incoming signal before detection, meters, scope, and dry/wet mix." },
        { thresholdKnob, thresholdLabel, "knob.threshold",
          "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal." },
        { depthKnob, depthLabel, "knob.depth", "Detection depth.\nHigher values accept weaker transient detail." },
        { holdKnob, holdLabel, "knob.hold", "Retrigger hold time.\nPrevents repeated triggers after a hit." },
        { levelingKnob, levelingLabel, "knob.leveling",
          "Levels triggered sample dynamics.\nClick the knob to show/hide the velocity overlay." },
        { mixKnob, mixLabel, "knob.mix", "Dry/wet blend between input and triggered samples." },
        { outputKnob, outputLabel, "knob.output", "Output gain after sample playback and mix." },
    };

    for (const auto& spot : knobs)
        if (tooltipFromKnob (spot.knob, spot.caption.getBounds(), point, spot.id, spot.text, target))
            return true;

    // The curve area has no component, so only its rectangle counts.
    if (tooltipFromRectangle (velocityCurveBounds, point, "velocityCurve",
                              "Velocity response curve.\nDrag up/down to reshape, double-click to reset.", target))
        return true;

    // Indicator cells
    if (juce::Rectangle<int> cell; hitTestIndicatorCell (point.toFloat(), cell))
    {
        struct CellSpot
        {
            const juce::Rectangle<int>& bounds;
            const char* id;
            const char* text;
        };

        // The hint depends on whether any LINK instance is selected.
        const auto linkText = linkSelection.empty()
            ? "Link processing mode.\nChoose at least one LINK instance first."
            : "Link processing mode.\nClick to cycle ON / OFF.";

        const CellSpot cells[] {
            { rrModeCellBounds, "indicator.rrMode", "Round-robin mode.\nClick to cycle CYCLE / RANDOM / NOREP." },
            { rrResetCellBounds, "indicator.rrReset", "Round-robin reset behavior.\nClick to choose OFF / HOST / TIMEOUT." },
            { phaseCellBounds, "indicator.phase", "Sample phase invert.\nClick to toggle polarity." },
            { hpfCellBounds, "indicator.hpf", "Input high-pass filter.\nDrag horizontally to edit, double-click to reset." },
            { lpfCellBounds, "indicator.lpf", "Input low-pass filter.\nDrag horizontally to edit, double-click to reset." },
            { linkCellBounds, "indicator.linkMode", linkText },
            { nameCellBounds, "indicator.name", "Instance display name.\nClick to edit the name shown in LINK menus." },
        };

        for (const auto& spot : cells)
        {
            // The match needs exact rectangle equality, so hitTestIndicatorCell must report the
            // very bounds stored in these fields; a cell that matches none falls through to the
            // checks below.
            if (cell == spot.bounds)
            {
                target = { spot.id, spot.text, cell };
                return true;
            }
        }
    }

    if (tooltipFromRectangle (waveCellBounds, point, "wave", "Preview of the loaded sample transient.", target))
        return true;

    // Matrix cells, with live facts about their samples
    if (int v = -1, rr = -1; hitTestMatrixCell (point.toFloat(), v, rr))
    {
        // Rebuilds the hit cell's rectangle from the layout: with originX 10, gap 2 and cellWidth
        // 30, column v = 3 starts at 10 + 2 + 32·3 = 108.
        const auto L = computeMatrixLayout (matrixBounds, getUiScale());
        const auto x = L.originX + L.gap + (L.cellWidth + L.gap) * (float) v;
        const auto y = L.originY + L.gap + (L.cellHeight + L.gap) * (float) rr;

        juce::String id;
        auto text = describeMatrixCellForTooltip (v, rr, id);
        // The anchor is the single cell, not the whole matrix, so the bubble sits right under the
        // hovered cell.
        target = { id, std::move (text),
                   { editormetrics::r (x), editormetrics::r (y), editormetrics::r (L.cellWidth),
                     editormetrics::r (L.cellHeight) } };
        return true;
    }

    if (tooltipFromRectangle (meterBounds, point, "meters", "Input and output meters with peak hold.", target))
        return true;

    // The logo's 156×46 design area, passed through scaledRect, is the last fallback.
    return tooltipFromRectangle (scaledRect ({ logoPosition.x, logoPosition.y, 156, 46 }), point, "logo",
                                 "Open plugin information.", target);
}

//==============================================================================
void Editor::hideTooltipBubble()
{
    // Clearing the text and the stored bounds makes the next show count as changed, so it lays the
    // bubble out again.
    if (tooltipBubble.isVisible())
        tooltipBubble.setVisible (false);

    if (tooltipBubble.text.isNotEmpty())
    {
        tooltipBubble.text.clear();
        tooltipBubble.repaint();
    }

    tooltipBubbleBounds = {};
}

// The timer calls this once per tick with the rounded mouse position; the hot spot lookup, the
// wait and the layout all happen here.
void Editor::updateTooltipBubble (juce::Point<int> mouse)
{
    const auto s = getUiScale();
    const auto R = [s] (float k) { return editormetrics::scaled (k, s); };
    const auto W = getWidth(), H = getHeight();

    // No tooltip while a panel is open, a drag or name edit runs, a mouse button is down or the mouse is outside.
    const auto buttons = juce::ModifierKeys::currentModifiers;
    // Buttons are read from the last known modifier state, not from the timer's event.
    const auto suppressed = infoPanelOpen || uiScaleOverlayOpen || instanceLinkOverlayOpen || instanceNameEditing
                         || velocityCurveDragActive || filterDragMode != 0 || rangeStartHandleDragging
                         || rangeEndHandleDragging
                         || buttons.testFlags (juce::ModifierKeys::leftButtonModifier
                                               | juce::ModifierKeys::rightButtonModifier
                                               | juce::ModifierKeys::middleButtonModifier)
                         || mouse.x < 0 || mouse.y < 0 || mouse.x >= W || mouse.y >= H
                         // A held message covers what lies under it.
                         || (sampleStatusOverlayClickArea.isVisible() && sampleStatusOverlayClickArea.getBounds().contains (mouse));

    // A still mouse over a hot spot only counts time; over nothing it keeps looking.
    if (mouse == lastTooltipMousePosition && suppressed == lastTooltipSuppressed && hoveredTooltip.id.isNotEmpty())
    {
        // With a still mouse nothing is looked up again, so changed text, such as a cell's facts
        // or the Live/Studio wording, shows only after the mouse moves or suppression changes.
        if (! suppressed)
            tooltipHoverSeconds += tickSeconds;
    }
    else
    {
        // Otherwise look for the hot spot under the mouse.
        lastTooltipMousePosition = mouse;
        lastTooltipSuppressed = suppressed;

        TooltipTarget found;

        // Suppression also clears the hovered spot, so the wait starts again from zero once it
        // ends.
        if (suppressed || ! getTooltipForPoint (mouse, found))
        {
            hoveredTooltip = {};
            tooltipHoverSeconds = 0.0f;
        }
        else if (found.id == hoveredTooltip.id)
        {
            // Moving within the same hot spot keeps the wait running and takes its fresh text and
            // anchor.
            hoveredTooltip.text = found.text;
            hoveredTooltip.bounds = found.bounds;
            tooltipHoverSeconds += tickSeconds;
        }
        else
        {
            // A different id restarts the wait at zero.
            hoveredTooltip = found;
            tooltipHoverSeconds = 0.0f;
        }
    }

    // Nothing shows before the hover delay.
    if (hoveredTooltip.id.isEmpty() || tooltipHoverSeconds < hoverSecondsBeforeShowing)
    {
        // The shown state is cleared too, so the first show after the wait always counts as
        // changed.
        shownTooltipText.clear();
        shownTooltipTargetBounds = {};
        hideTooltipBubble();
        return;
    }

    // The shown text and target follow the hovered one.
    const auto changed = shownTooltipText != hoveredTooltip.text || shownTooltipTargetBounds != hoveredTooltip.bounds;
    shownTooltipText = hoveredTooltip.text;
    shownTooltipTargetBounds = hoveredTooltip.bounds;

    if (shownTooltipText.isEmpty())
    {
        hideTooltipBubble();
        return;
    }

    // Skips the layout when the text and anchor are unchanged and the bubble is already up with
    // real bounds.
    if (! changed && tooltipBubble.isVisible() && tooltipBubbleBounds.getWidth() > 0 && tooltipBubbleBounds.getHeight() > 0)
        return;

    // Wrap and size the bubble.
    const auto font = getTooltipFont (s);
    // The same outer-width rule as getTooltipWrapWidth, before that function takes off the R(18)
    // of padding.
    const auto maxWidth = W - R (12) < R (108) ? R (108) : std::min (R (208), W - R (12));
    const auto lines = wrapTooltipText (shownTooltipText, font, getTooltipWrapWidth());

    int longest = 0;
    for (const auto& line : lines)
        longest = std::max (longest, laidOutWidthInPixels (font, line));

    // The width is the longest line plus R(18) of padding, at least 108 and at most maxWidth; the
    // height is each line's R(12) plus R(7) on top and R(6) below, so three lines take 3·R(12) +
    // R(7) + R(6).
    const auto width = lines.isEmpty() ? 0 : (longest + R (18) < 108 ? 108 : std::min (maxWidth, longest + R (18)));
    const auto height = lines.isEmpty() ? 0 : lines.size() * R (12) + R (7) + R (6);

    // Text that wraps to no lines leaves a zero size, and the bubble is hidden.
    if (width <= 0 || height <= 0)
    {
        hideTooltipBubble();
        return;
    }

    const auto& anchor = shownTooltipTargetBounds;
    auto x = anchor.getX();
    // The bubble starts aligned with the anchor's left edge and shifts left so it ends R(6) before
    // the editor's right edge.
    if (x + width > W - R (6))
        x = W - width - R (6);

    // The bubble goes R(7) below the anchor; if it would pass the bottom margin, it goes R(7)
    // above the anchor instead.
    auto y = anchor.getBottom() + R (7);
    if (y + height > H - R (6))
        y = anchor.getY() - R (7) - height;   // no room below: above the hot spot

    // The std::max keeps each clamp's upper bound at or above its lower one; a bubble wider than
    // the editor allows is pinned at R(6).
    x = juce::jlimit (R (6), std::max (R (6), W - width - R (6)), x);
    y = juce::jlimit (R (6), std::max (R (6), H - height - R (6)), y);

    const juce::Rectangle<int> bounds (x, y, width, height);

    // setBounds is called only on a real change, so the bubble is not resized every tick.
    if (tooltipBubble.getBounds() != bounds)
        tooltipBubble.setBounds (bounds);
    tooltipBubbleBounds = bounds;

    // A new text is repainted even when the bounds stay the same.
    if (tooltipBubble.text != shownTooltipText)
    {
        tooltipBubble.text = shownTooltipText;
        tooltipBubble.repaint();
    }

    if (! tooltipBubble.isVisible())
    {
        tooltipBubble.setVisible (true);
        // toFront(false) raises the bubble over its siblings without taking keyboard focus.
        tooltipBubble.toFront (false);
    }
}

//==============================================================================
void Editor::TooltipBubble::paint (juce::Graphics& g)
{
    // The same 1–2 clamp that getTooltipFont applies, so padding and font scale together.
    const auto s = juce::jlimit (1.0f, 2.0f, uiScale);
    const auto R = [s] (float k) { return editormetrics::scaled (k, s); };

    // fillAll covers the whole rectangle, corners included, before anything else is drawn; an
    // empty text leaves just this fill.
    g.fillAll (juce::Colour (bubbleFill));

    if (text.isEmpty())
        return;

    const auto font = getTooltipFont (uiScale);
    // The text is re-wrapped at the bubble's inner width, with the R(18) of padding taken off as
    // when it was sized.
    const auto lines = wrapTooltipText (text, font, std::max (R (40), getWidth() - R (18)));

    if (lines.isEmpty())
        return;

    const auto box = getLocalBounds().toFloat();
    g.setColour (juce::Colour (bubbleFill));
    g.fillRoundedRectangle (box, 3.0f * s);
    g.setColour (juce::Colour (bubbleOutline));
    g.drawRoundedRectangle (box, 3.0f * s, (float) std::max (1, R (1)));

    // These insets mirror the sizing in updateTooltipBubble: R(9) per side, R(7) on top and R(6)
    // below.
    const auto textX = R (9);
    auto rowY = R (7);
    const auto textWidth = std::max (0, getWidth() - 2 * R (9));
    auto heightLeft = std::max (0, std::max (0, getHeight() - R (7)) - R (6));

    g.setFont (font);
    g.setColour (juce::Colour (bubbleTextColour));

    for (const auto& line : lines)
    {
        // Each row gets R(12) but no more than the height left, so text stays inside the bottom
        // padding.
        const auto rowHeight = std::min (R (12), heightLeft);
        g.drawText (line, textX, rowY, textWidth, rowHeight, juce::Justification::centredLeft, false);
        rowY += rowHeight;
        heightLeft -= rowHeight;
    }
}

juce::Font Editor::getTooltipFont (float scale)
{
    // A 9-point base scaled by the clamped factor: a scale of 1.5 gives 13.5.
    return juce::Font (9.0f * juce::jlimit (1.0f, 2.0f, scale), juce::Font::plain);
}

// Greedy word wrap: a line breaks before the word that would make it wider than maxWidth; a word wider than
// that stands alone, unsplit. Runs of spaces inside a line survive as empty words.
juce::StringArray Editor::wrapTooltipText (const juce::String& text, const juce::Font& font, int maxWidth)
{
    juce::StringArray lines;

    if (text.isEmpty())
        return lines;

    // LF, CR or CR LF; a break at the very end leaves a final empty line.
    const auto unified = text.replace ("\r\n", "\n").replace ("\r", "\n");
    juce::StringArray sourceLines;
    // Consecutive breaks give empty tokens, which become blank lines below.
    sourceLines.addTokens (unified, "\n", {});

    for (const auto& sourceLine : sourceLines)
    {
        // A blank source line stays a blank line.
        const auto trimmed = sourceLine.trim();

        // Leading and trailing blanks are trimmed, so a line of spaces also counts as blank.
        if (trimmed.isEmpty())
        {
            lines.add ({});
            continue;
        }

        juce::StringArray words;
        // Spaces and tabs both split words; the line is later rejoined with single spaces.
        words.addTokens (trimmed, " \t", {});

        // A word goes on the next line once the line would grow too wide.
        juce::String current;

        for (const auto& word : words)
        {
            const auto candidate = current.isEmpty() ? word : current + " " + word;

            // The first word on a line is never measured, so a word wider than maxWidth still
            // takes a line of its own rather than looping or being split.
            if (current.isNotEmpty() && laidOutWidthInPixels (font, candidate) > maxWidth)
            {
                lines.add (current);
                current = word;
            }
            else
            {
                current = candidate;
            }
        }

        // Adds the last line, which no break pushed out.
        if (current.isNotEmpty())
            lines.add (current);
    }

    return lines;
}
