/*
 * Exercises the plugin editor's tooltip system through an EditorRig that owns a processor and an
 * editor and can tick the editor's timer. The helpers below call getTooltipForPoint directly,
 * measure text with a GlyphArrangement, and force a hover that is already ready to show, so bubble
 * layout can be checked without waiting. The tests cover hot-spot lookup on the main view and in
 * the open sample browser, list rows that speak only when their names are cut off, matrix cell
 * descriptions with gain and path formatting, the 1.5 s hover delay and what suppresses it, bubble
 * placement and painting, and greedy line wrapping. Several tests loop over the three scale
 * presets that EditorRig takes.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "MatrixTestSupport.h"

#include <cmath>

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Target = Editor::TooltipTarget;

namespace
{
    // Returns whatever the editor writes into a target that starts out filled with sentinels. A
    // miss returns those sentinels unchanged, so callers can compare ids without a separate hit
    // flag.
    Target tooltipAt (const Editor& editor, juce::Point<int> point)
    {
        // The sentinel id, text and bounds {1, 2, 3, 4} make a lookup that clears or partly fills
        // its output on a miss visible: a false return must leave the id as "untouched".
        Target target { "untouched", "untouched", { 1, 2, 3, 4 } };
        if (! editor.getTooltipForPoint (point, target))
        {
            EXPECT_EQ (target.id, "untouched") << "a miss leaves the target alone";
        }
        return target;
    }

    // Reduces a lookup to its id, with "(none)" for a miss, so table cases can compare one string.
    // The default target's contents are never read on a miss, so its initial values do not matter.
    juce::String idAt (const Editor& editor, juce::Point<int> point)
    {
        Target target;
        return editor.getTooltipForPoint (point, target) ? target.id : juce::String ("(none)");
    }

    // Two overloads let cases mix real components, whose bounds are in the editor's coordinates,
    // with the plain rectangles the editor keeps for painted areas.
    juce::Point<int> centre (const juce::Component& component) { return component.getBounds().getCentre(); }
    juce::Point<int> centre (juce::Rectangle<int> area) { return area.getCentre(); }

    // Lays out one line at the origin and takes the bounding box over all glyphs (0 to -1),
    // including whitespace (true). Expected widths are derived this way instead of being
    // hard-coded, so they follow the platform's font metrics.
    float glyphWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    // The number of ticks after the one that finds a hot spot until 1/60 s steps add up to 1.5 s.
    int ticksUntilShown()
    {
        // The same float step is summed instead of computing 1.5 * 60, because 1/60 is not exact
        // in float and the running total may reach 1.5 a step earlier or later than 90 exact steps
        // would.
        float seconds = 0.0f;
        int ticks = 0;
        while (seconds < 1.5f)
        {
            seconds += 1.0f / 60.0f;
            ++ticks;
        }
        return ticks;
    }

    // Holds the mouse buttons as JUCE last saw them, for one scope.
    struct HeldButtons
    {
        // Writes JUCE's global currentModifiers so code that reads them sees a held button. The
        // destructor resets them to none, so a failed assertion inside the scope cannot leave a
        // pressed button behind for later ticks or tests.
        explicit HeldButtons (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        ~HeldButtons() { juce::ModifierKeys::currentModifiers = {}; }
    };

    // A hot spot hovered long enough under a still mouse, so the next tick lays out its bubble.
    void hoverLongEnough (EditorRig& rig, const juce::String& text, juce::Rectangle<int> bounds)
    {
        // Sets the hover state by hand. The mouse goes to (3, 3) so the environment agrees with
        // lastTooltipMousePosition, the target gets the given text and bounds, the hover time is
        // already at 1.5 s and suppression is cleared. One updateTooltipBubble call at that same
        // still point then lays out and shows the bubble. The bubble anchors on the given bounds,
        // not on the mouse point.
        auto& editor = *rig.editor;
        const juce::Point<int> mouse { 3, 3 };
        rig.environment.moveMouseTo (editor, mouse.toFloat());
        editor.hoveredTooltip = { "test.spot", text, bounds };
        editor.tooltipHoverSeconds = 1.5f;
        editor.lastTooltipMousePosition = mouse;
        editor.lastTooltipSuppressed = false;
        editor.updateTooltipBubble (mouse);
    }

    void openBrowser (EditorRig& rig)
    {
        // ASSERT_TRUE in a void helper only returns from the helper, so the calling test carries
        // on after a failure and reports its own follow-up errors.
        EditorRig::clickButton (rig.editor->sampleBrowserButton);
        ASSERT_TRUE (rig.editor->sampleBrowserOpen);
    }
}

//==============================================================================
TEST (TooltipHotSpots, BrowserClosedAtScaleOne)
{
    // Fixed coordinates are valid only at the default scale with the browser closed. Each point is
    // streamed with its check so a failure names the point that missed.
    EditorRig rig;
    const auto& editor = *rig.editor;

    struct Case
    {
        juce::Point<int> point;
        const char* id;
    };

    // Each point must resolve to exactly the named id. The texts and anchor rectangles are checked
    // separately below.
    for (const auto& c : { Case { { 600, 30 }, "button.samples" }, Case { { 694, 394 }, "button.uiScale" },
                           Case { { 20, 15 }, "logo" }, Case { { 380, 90 }, "indicator.rrMode" } })
        EXPECT_EQ (idAt (editor, c.point), c.id) << c.point.toString();

    EXPECT_EQ (tooltipAt (editor, { 600, 30 }).text, "Open or close the sample browser.");
    EXPECT_EQ (tooltipAt (editor, { 694, 394 }).text, "Change UI scale.");
    EXPECT_EQ (tooltipAt (editor, { 20, 15 }).text, "Open plugin information.");
    // The logo's area is a fixed rectangle, while the round-robin cell below anchors on the
    // rectangle the editor stores for that painted cell.
    EXPECT_EQ (tooltipAt (editor, { 20, 15 }).bounds, juce::Rectangle<int> (17, 11, 156, 46));
    EXPECT_EQ (tooltipAt (editor, { 380, 90 }).text, "Round-robin mode.\nClick to cycle CYCLE / RANDOM / NOREP.");
    EXPECT_EQ (tooltipAt (editor, { 380, 90 }).bounds, editor.rrModeCellBounds);
}

TEST (TooltipHotSpots, EveryControlOfTheMainView)
{
    EditorRig rig;
    const auto& editor = *rig.editor;

    struct Case
    {
        juce::Point<int> point;
        const char* id;
        const char* text;
    };

    // Points are taken from each control's current centre, so the cases follow the layout instead
    // of fixed pixels. Threshold and output are probed through their captions, which checks that a
    // caption belongs to its knob's hot spot.
    const Case cases[] {
        { centre (editor.instanceLinkButton), "button.link", "Choose plugin instances to link for bleed control." },
        { centre (editor.autoTrimButton), "button.autoTrim",
          "Auto-trims silence before the transient for all samples loaded into the matrix." },
        { centre (editor.matrixModeButton), "button.matrixMode",
          "Switch the active matrix slot between automatic and manual mapping." },
        { centre (editor.velocityPriorityButton), "button.matrixVelocityPriority",
          "Velocity-priority auto placement for the active matrix slot." },
        { centre (editor.roundRobinPriorityButton), "button.matrixRoundRobinPriority",
          "Round-robin-priority auto placement for the active matrix slot." },
        { centre (editor.matrixUndoButton), "button.matrixUndo", "Undo the last matrix edit." },
        { centre (editor.matrixSlotButtons[0]), "button.matrixSlot.0",
          "Show matrix layer slot 1.\nDouble-click to mute/unmute this slot." },
        { centre (editor.matrixSlotButtons[3]), "button.matrixSlot.3",
          "Show matrix layer slot 4.\nDouble-click to mute/unmute this slot." },
        { centre (editor.inputKnob), "knob.input",
          "Input gain.\nTrims the incoming signal before detection, meters, scope, and dry/wet mix." },
        { centre (editor.thresholdLabel), "knob.threshold",
          "Trigger threshold.\nSets the level (threshold) below which the plugin will not trigger from the incoming signal." },
        { centre (editor.depthKnob), "knob.depth", "Detection depth.\nHigher values accept weaker transient detail." },
        { centre (editor.holdKnob), "knob.hold", "Retrigger hold time.\nPrevents repeated triggers after a hit." },
        { centre (editor.levelingKnob), "knob.leveling",
          "Levels triggered sample dynamics.\nClick the knob to show/hide the velocity overlay." },
        { centre (editor.mixKnob), "knob.mix", "Dry/wet blend between input and triggered samples." },
        { centre (editor.outputLabel), "knob.output", "Output gain after sample playback and mix." },
        { centre (editor.velocityCurveBounds), "velocityCurve",
          "Velocity response curve.\nDrag up/down to reshape, double-click to reset." },
        { centre (editor.rrResetCellBounds), "indicator.rrReset",
          "Round-robin reset behavior.\nClick to choose OFF / HOST / TIMEOUT." },
        { centre (editor.phaseCellBounds), "indicator.phase", "Sample phase invert.\nClick to toggle polarity." },
        { centre (editor.hpfCellBounds), "indicator.hpf",
          "Input high-pass filter.\nDrag horizontally to edit, double-click to reset." },
        { centre (editor.lpfCellBounds), "indicator.lpf",
          "Input low-pass filter.\nDrag horizontally to edit, double-click to reset." },
        { centre (editor.nameCellBounds), "indicator.name",
          "Instance display name.\nClick to edit the name shown in LINK menus." },
        { centre (editor.waveCellBounds), "wave", "Preview of the loaded sample transient." },
        { centre (editor.meterBounds), "meters", "Input and output meters with peak hold." },
    };

    // Only containment is checked for the anchors here, because some areas are unions of a knob
    // and its caption rather than one component's bounds.
    for (const auto& c : cases)
    {
        const auto target = tooltipAt (editor, c.point);
        EXPECT_EQ (target.id, c.id) << c.point.toString();
        EXPECT_EQ (target.text, c.text) << c.id;
        EXPECT_TRUE (target.bounds.contains (c.point)) << c.id;
    }

    // A knob and its caption are one area.
    EXPECT_EQ (tooltipAt (editor, centre (editor.mixKnob)).bounds,
               editor.mixKnob.getBounds().getUnion (editor.mixLabel.getBounds()));
    // A hidden component is no hot spot.
    rig.editor->autoTrimButton.setVisible (false);
    // Once the button is hidden, its centre may still fall into some other area behind it, so only
    // "not the button" is required.
    EXPECT_NE (idAt (editor, centre (editor.autoTrimButton)), "button.autoTrim");
}

TEST (TooltipHotSpots, LiveModeAndLinkCellTextsFollowTheirState)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    const auto live = centre (editor.liveModeButton);

    // The toggle is set without notification so no listener runs. The expected texts show that the
    // live-mode text is built from the button's current state at each lookup.
    editor.liveModeButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (tooltipAt (editor, live).text,
               "Studio Mode is active.\nHigh onset precision, best for drum replacement.\nClick to switch to Live Mode.");
    editor.liveModeButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (tooltipAt (editor, live).text,
               "Live Mode is active.\nLow-latency detection for live performance and maximum responsiveness.\n"
               "Onset precision may be less accurate.\nClick to switch to Studio Mode.");
    EXPECT_EQ (tooltipAt (editor, live).id, "button.live");

    const auto link = centre (editor.linkCellBounds);
    // An empty linkSelection gives the hint to pick an instance first. Any entry, here id 42,
    // switches to the ON / OFF text, while the id stays the same in both states.
    editor.linkSelection.clear();
    EXPECT_EQ (tooltipAt (editor, link).text, "Link processing mode.\nChoose at least one LINK instance first.");
    editor.linkSelection = { 42 };
    EXPECT_EQ (tooltipAt (editor, link).text, "Link processing mode.\nClick to cycle ON / OFF.");
    EXPECT_EQ (tooltipAt (editor, link).id, "indicator.linkMode");
}

TEST (TooltipHotSpots, BrowserOpenOnlyItsOwnWidgets)
{
    EditorRig rig;
    openBrowser (rig);
    auto& editor = *rig.editor;

    struct Case
    {
        // A reference is held, not a copy, so isVisible and getBounds read the live widget.
        const juce::Component& component;
        const char* id;
        const char* text;
    };

    const Case cases[] {
        { editor.browserBackButton, "browser.back", "Go back to the previous folder." },
        { editor.browserUpButton, "browser.up", "Move one folder up." },
        { editor.browserPlacesButton, "browser.places", "Open quick locations and recent sample folders." },
        { editor.browserPreviewButton, "browser.preview", "Toggle auto-preview when selecting audio files." },
        { editor.addSelectedToBinButton, "browser.addSelected", "Add selected audio files from this column to BIN." },
        { editor.addAllToBinButton, "browser.addAll", "Add all audio files from the current folder to BIN." },
        { editor.removeFromBinButton, "browser.remove", "Remove selected files from BIN." },
        { editor.clearBinButton, "browser.clear", "Clear BIN without changing loaded slots until LOAD BIN." },
        { editor.loadBinButton, "browser.loadBin", "Load BIN into slots and run tag/RMS sorting." },
        { editor.browserCancelButton, "browser.cancel", "Close browser." },
        { editor.sampleBrowserPathBar, "browser.path", "Current folder path.\nClick to jump to a parent folder." },
    };

    for (const auto& c : cases)
    {
        // A hidden widget would send its centre to some unrelated area, so the loop stops here
        // instead of reporting misleading id mismatches.
        ASSERT_TRUE (c.component.isVisible()) << c.id;
        const auto target = tooltipAt (editor, centre (c.component));
        EXPECT_EQ (target.id, c.id);
        EXPECT_EQ (target.text, c.text) << c.id;
        // Browser widgets anchor on exactly their own bounds, unlike the main view's
        // knob-and-caption unions.
        EXPECT_EQ (target.bounds, c.component.getBounds()) << c.id;
    }

    // Empty lists speak as a whole.
    for (auto& files : editor.browserColumnFiles)
        files.clear();
    // With every list emptied, the centre of each list hits no row, so the list-wide text answers
    // for the whole list.
    editor.binFiles.clear();

    const auto bin = tooltipAt (editor, centre (*editor.binList));
    EXPECT_EQ (bin.id, "browser.bin");
    EXPECT_EQ (bin.text, "BIN is the staged sample set.\nLOAD BIN applies sorting to plugin slots.");
    EXPECT_EQ (bin.bounds, editor.binList->getBounds());

    // The editor has four browser columns, and each gets the same text with its index in the id,
    // from browser.column0 to browser.column3.
    for (int column = 0; column < 4; ++column)
    {
        const auto& list = *editor.browserColumnLists[(size_t) column];
        ASSERT_TRUE (list.isVisible());
        const auto target = tooltipAt (editor, centre (list));
        EXPECT_EQ (target.id, "browser.column" + juce::String (column));
        EXPECT_EQ (target.text, "Browse folders and supported audio files.\nDouble-click audio to add it to BIN.");
        EXPECT_EQ (target.bounds, list.getBounds());
    }

    // What the browser leaves uncovered of the main view explains nothing while it is open.
    for (const auto& p : { juce::Point<int> (20, 15), centre (editor.inputKnob), centre (editor.rrModeCellBounds),
                           centre (editor.matrixBounds), centre (editor.meterBounds) })
    {
        // Points the panel itself covers belong to the browser and are skipped. Every remaining
        // main-view point must yield no tooltip, so an open browser silences the whole main view
        // around it.
        if (editor.browserPanelBounds.contains (p))
            continue;
        EXPECT_EQ (idAt (editor, p), "(none)") << p.toString();
    }
}

//==============================================================================
TEST (TooltipListRows, OnlyCutOffNamesSpeakAndFittingOnesSilenceTheList)
{
    // The font size 10 + 5 * preset gives 10, 15 and 20. With integer division the reserves are
    // 18, 27 and 36 for files and 42, 63 and 84 for folders: the width the test counts a row as
    // keeping beside the name.
    for (int preset = 0; preset < 3; ++preset)
    {
        SCOPED_TRACE (preset);
        EditorRig rig (preset);
        openBrowser (rig);
        auto& editor = *rig.editor;
        fixtures::TempFolder folder;

        auto& list = *editor.browserColumnLists[1];
        const juce::Font font ((float) (10 + 5 * preset), juce::Font::plain);
        const auto visibleWidth = list.getVisibleRowWidth();
        const auto fileReserve = (float) (18 * (2 + preset) / 2), folderReserve = (float) (42 * (2 + preset) / 2);

        // A name that fits a file row but not a folder row: grown until it passes the folder row's limit.
        juce::String between = "k";
        // The name grows one "k" at a time until it just passes the folder limit. The ASSERT then
        // checks that it still fits the file limit, which holds as long as one "k" is narrower
        // than the gap between the two reserves.
        while (glyphWidth (font, between) <= (float) visibleWidth - folderReserve)
            between << "k";
        ASSERT_LE (glyphWidth (font, between), (float) visibleWidth - fileReserve);

        const auto shortFile = folder / "kick.wav";
        // The subfolder "files" is never created, so this path is not a directory and its row
        // takes the file reserve even though the name is the same as the folder's.
        const auto betweenFile = (folder / "files").getChildFile (between);   // never made: a file row
        const auto betweenFolder = folder / between;
        const auto longFile = folder / (juce::String::repeatedString ("snare_", 20) + ".wav");
        // The folder must really exist on disk for its row to count as a folder and take the
        // larger reserve.
        ASSERT_TRUE (betweenFolder.createDirectory());
        editor.browserColumnFiles[1] = { shortFile, betweenFile, betweenFolder, longFile };
        // updateContent makes the list pick up the new array, so the row indices below map to
        // these four entries.
        list.updateContent();

        const auto rowPoint = [&list] (int row)
        {
            // Five pixels in from the left edge and halfway down the row, shifted into editor
            // coordinates by the list's position. This only holds while the list is not scrolled.
            return list.getPosition() + juce::Point<int> (5, list.getRowHeight() * row + list.getRowHeight() / 2);
        };

        EXPECT_EQ (idAt (editor, rowPoint (0)), "(none)") << "a fitting name says nothing, not even the list's text";
        EXPECT_EQ (idAt (editor, rowPoint (1)), "(none)") << "a file row keeps the smaller reserve";

        const auto folderTip = tooltipAt (editor, rowPoint (2));
        // The id carries the row index and the full path, so two rows with the same file name
        // still give different ids and a change of row restarts the hover.
        EXPECT_EQ (folderTip.id, "browser.column.file.2." + betweenFolder.getFullPathName());
        EXPECT_EQ (folderTip.text, betweenFolder.getFileName());

        const auto longTip = tooltipAt (editor, rowPoint (3));
        EXPECT_EQ (longTip.id, "browser.column.file.3." + longFile.getFullPathName());
        EXPECT_EQ (longTip.text, longFile.getFileName());
        // A row's bubble anchors on the whole row, taken relative to the list and shifted by the
        // list's position.
        EXPECT_EQ (longTip.bounds, list.getRowPosition (3, true) + list.getPosition());

        // Below the last row: the list itself.
        EXPECT_EQ (idAt (editor, rowPoint (5)), "browser.column1");

        // BIN rows keep the file reserve even for folders.
        editor.binFiles = { betweenFolder, longFile };
        // The BIN list is refreshed separately from the columns, because its rows come from
        // binFiles, not browserColumnFiles.
        editor.binList->updateContent();
        const auto binRow = [&editor] (int row)
        {
            return editor.binList->getPosition()
                 + juce::Point<int> (5, editor.binList->getRowHeight() * row + editor.binList->getRowHeight() / 2);
        };
        // The BIN list's visible width may differ from a column's, so whether the folder name fits
        // against the file reserve is worked out at run time and the expected id follows from it.
        const auto binReserveFits = glyphWidth (font, betweenFolder.getFileName())
                                 <= (float) (editor.binList->getVisibleRowWidth()) - fileReserve;
        EXPECT_EQ (idAt (editor, binRow (0)), binReserveFits ? juce::String ("(none)")
                                                             : "browser.bin.file.0." + betweenFolder.getFullPathName());
        EXPECT_EQ (idAt (editor, binRow (1)), "browser.bin.file.1." + longFile.getFullPathName());
        // Row 3 lies past the two BIN entries, so the lookup falls back to the list's own hot
        // spot.
        EXPECT_EQ (idAt (editor, binRow (3)), "browser.bin");
    }
}

TEST (TooltipListRows, ScrolledListsCountFromTheFirstRow)
{
    EditorRig rig;
    openBrowser (rig);
    auto& editor = *rig.editor;

    auto& list = *editor.browserColumnLists[0];
    editor.browserColumnFiles[0].clear();
    for (int i = 0; i < 60; ++i)
        editor.browserColumnFiles[0].add (juce::File ("/samples/" + juce::String (i) + "_" + juce::String::repeatedString ("long_name_", 8) + ".wav"));
    list.updateContent();
    // Scrolled by ten and a half rows: the top of the list shows the lower half of row 10.
    const auto rowHeight = list.getRowHeight();
    // With a row height of 21, the view starts 10 * 21 + 10 = 220 px down, so 11 pixels of row 10
    // remain visible at the top.
    list.getViewport()->setViewPosition (0, 10 * rowHeight + rowHeight / 2);
    // The top of the visible rows in editor coordinates: the list's y plus the viewport's offset
    // inside the list.
    const auto top = list.getY() + list.getViewport()->getY();

    // One pixel below the visible top still lies in row 10. The row count starts from the first
    // row of the list, not from the first row on screen.
    const auto first = tooltipAt (editor, { list.getX() + 4, top + 1 });
    EXPECT_EQ (first.id, "browser.column.file.10." + editor.browserColumnFiles[0][10].getFullPathName());
    EXPECT_EQ (first.text, editor.browserColumnFiles[0][10].getFileName());
    // The anchor starts half a row above the visible top, where row 10 really begins, and spans
    // the viewed component's width instead of the viewport's.
    EXPECT_EQ (first.bounds, juce::Rectangle<int> (list.getX(), top - rowHeight / 2, list.getViewport()->getViewedComponent()->getWidth(), rowHeight));

    // rowHeight - rowHeight / 2 is the visible height left of row 10 (11 when the height is 21),
    // so this point is the first pixel of row 11.
    const auto next = tooltipAt (editor, { list.getX() + 4, top + rowHeight - rowHeight / 2 });
    EXPECT_TRUE (next.id.startsWith ("browser.column.file.11.")) << next.id;
}

//==============================================================================
TEST (TooltipMatrixCells, EmptyAndOccupiedCellsTellTheirFacts)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;

    // A tagged cell with known statistics: a peak of 0.5 prints as -6.0 dB, an RMS of 0.1 as -20.0
    // dB, 44100 Hz as 44.1 kHz and 1.236 s as 1.24 s, as the expected text below shows.
    Processor::MatrixState state;
    matrixtest::LayerSpec spec;
    spec.path = "/samples/snare_v1_rr1.wav";
    spec.peak = 0.5f;
    spec.rms = 0.1f;
    state.at (0, 0) = matrixtest::makeCell (spec, Processor::MatrixMappingSource::tag);
    state.at (0, 0).sampleRate = 44100.0;
    state.at (0, 0).lengthSeconds = 1.236;
    // The expected text below shows that makeCell's defaults supply the RMS of -20.0 dB, the 48.0
    // kHz rate and the zero length. A disabled cell adds a State line, and a peak of zero prints
    // as -inf.
    state.at (1, 0) = matrixtest::makeCell ("/samples/disabled.wav");
    state.at (1, 0).enabled = false;
    state.at (1, 0).source = Processor::MatrixMappingSource::manual;
    state.at (1, 0).peak = 0.0f;
    // One missing cell has no statistics, so its text jumps from the State line to the Path line.
    // The other keeps its values, so the statistics follow the State line, and its tiny RMS shows
    // the -120 dB floor.
    state.at (4, 2) = matrixtest::makeMissingCell ("/samples/moved/gone.wav");
    state.at (5, 2) = matrixtest::makeMissingCell ("/samples/moved/known.wav");
    state.at (5, 2).sampleRate = 96000.0;
    state.at (5, 2).peak = 1.0f;
    state.at (5, 2).rms = 2.0e-9f;
    state.at (5, 2).lengthSeconds = 0.5;
    // The state is committed to slot 0 in manual mode. The lookups below read only the slot the
    // processor marks active.
    processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);

    // cellCentre gives a float point, rounded to the nearest pixel for the lookup.
    const auto at = [&] (int v, int rr) { return tooltipAt (editor, rig.cellCentre (v, rr).roundToInt()); };

    const auto empty = at (2, 1);
    EXPECT_EQ (empty.id, "matrix.empty.2.1");
    // Indices are zero-based in the id but one-based in the text: velocity index 2 becomes
    // Velocity 3 and round-robin index 1 becomes RR2.
    EXPECT_EQ (empty.text, "Drop sample here: Velocity 3 / RR2");

    const auto L = rig.layout();
    // Each edge is rounded with nearbyint. The x edge is originX + gap + (cellWidth + gap) *
    // column, and the y edge follows the same pattern with rows.
    const auto r = [] (float x) { return (int) std::nearbyint (x); };
    EXPECT_EQ (empty.bounds, juce::Rectangle<int> (r (L.originX + L.gap + (L.cellWidth + L.gap) * 2.0f),
                                                   r (L.originY + L.gap + (L.cellHeight + L.gap) * 1.0f),
                                                   r (L.cellWidth), r (L.cellHeight)));

    const auto tagged = at (0, 0);
    EXPECT_EQ (tagged.id, "matrix.cell.0.0");
    EXPECT_EQ (tagged.text, "File: snare_v1_rr1.wav\nVelocity: 1\nRound Robin: 1\nMapped: Tag\nPeak: -6.0 dB\n"
                            "RMS: -20.0 dB\nSample Rate: 44.1 kHz\nLength: 1.24 s\nPath: /samples/snare_v1_rr1.wav");

    EXPECT_EQ (at (1, 0).text, "File: disabled.wav\nVelocity: 2\nRound Robin: 1\nMapped: Manual\nState: Disabled\n"
                               "Peak: -inf dB\nRMS: -20.0 dB\nSample Rate: 48.0 kHz\nLength: 0.00 s\nPath: /samples/disabled.wav");

    EXPECT_EQ (at (4, 2).text, juce::String::fromUTF8 ("File: gone.wav\nVelocity: 5\nRound Robin: 3\nMapped: Manual\n"
                                                      "State: Missing \xe2\x80\x94 double-click to locate\n"
                                                      "Path: /samples/moved/gone.wav"));
    EXPECT_EQ (at (5, 2).text, juce::String::fromUTF8 ("File: known.wav\nVelocity: 6\nRound Robin: 3\nMapped: Manual\n"
                                                      "State: Missing \xe2\x80\x94 double-click to locate\n"
                                                      "Peak: 0.0 dB\nRMS: -120.0 dB\nSample Rate: 96.0 kHz\nLength: 0.50 s\n"
                                                      "Path: /samples/moved/known.wav"));

    // The cells of the active slot: another slot's cell is empty there.
    processor.activeSlot.store (1);
    EXPECT_EQ (at (0, 0).id, "matrix.empty.0.0");
    processor.activeSlot.store (9);   // read as slot 3
    EXPECT_EQ (at (0, 0).id, "matrix.empty.0.0");
}

// A path too long for the bubble gives way in its folders: the line fits, its start and the file name stay whole,
// and the bubble shows it on one line, at every scale.
TEST (TooltipMatrixCells, ALongPathKeepsTheFileNameWhole)
{
    // At every preset this folder is too long for the bubble's wrap width with the "Path: "
    // prefix, so the path line has to be shortened.
    const juce::String folder = "/home/drummer/Sample Libraries/Acoustic Kits/Studio B Session 2026-12/Close Mics/Kick In";
    const juce::String name = "kick_in_hard_v12_rr3.wav";

    for (int preset = 0; preset <= 2; ++preset)
    {
        SCOPED_TRACE (preset);
        EditorRig rig (preset);
        auto& editor = *rig.editor;

        Processor::MatrixState state;
        state.at (0, 0) = matrixtest::makeCell (folder + "/" + name);
        state.at (1, 0) = matrixtest::makeCell ("/samples/snare.wav");
        rig.processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);

        const auto text = tooltipAt (editor, rig.cellCentre (0, 0).roundToInt()).text;
        // The Path line comes last in a cell's text, so everything after the last line break is
        // the line under test.
        const auto pathLine = text.fromLastOccurrenceOf ("\n", false, false);
        // The same font the bubble uses at the editor's scale, so the measured widths match the
        // layout.
        const auto font = Editor::getTooltipFont (editor.getUiScale());

        EXPECT_TRUE (pathLine.startsWith ("Path: /home/")) << pathLine;
        EXPECT_TRUE (pathLine.endsWith ("/" + name)) << pathLine;
        EXPECT_TRUE (pathLine.contains (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << pathLine;
        // The width is rounded up because the layout measures in whole pixels. A fractional
        // overhang would otherwise wrap the line.
        EXPECT_LE (std::ceil (glyphWidth (font, pathLine)), (float) editor.getTooltipWrapWidth()) << pathLine;
        // The shortened line must come within 12 * scale px of the limit, so folders are not cut
        // away more than needed.
        EXPECT_GT (glyphWidth (font, pathLine), (float) editor.getTooltipWrapWidth() - 12.0f * editor.getUiScale())
            << "the room left is used: " << pathLine;

        // Wrapping the full text must leave the path line whole as the last line, so the bubble
        // shows it unbroken.
        const auto wrapped = Editor::wrapTooltipText (text, font, editor.getTooltipWrapWidth());
        EXPECT_EQ (wrapped[wrapped.size() - 1], pathLine);

        // A path that fits is left whole.
        EXPECT_TRUE (tooltipAt (editor, rig.cellCentre (1, 0).roundToInt()).text.endsWith ("\nPath: /samples/snare.wav"));
    }
}

TEST (TooltipMatrixCells, PathShorteningCases)
{
    // fitTooltipPath takes the prefix, the file, the font and the maximum line width, and returns
    // the whole line with the prefix included.
    const auto font = Editor::getTooltipFont (1.0f);
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // This name alone is wider than 160 px, so no folder part can be kept. Even the root case
    // keeps the single separator between the ellipsis and the name.
    const juce::String longName = "a_file_name_much_longer_than_any_bubble_could_ever_show_on_one_line_of_text.wav";

    // A file name wider than the line: nothing of the folders is left, the name stays whole behind the ellipsis.
    EXPECT_EQ (Editor::fitTooltipPath ("Path: ", juce::File ("/samples/kits/" + longName), font, 160),
               "Path: " + ellipsis + "/" + longName);

    // A file at the root keeps its one separator.
    EXPECT_EQ (Editor::fitTooltipPath ("Path: ", juce::File ("/" + longName), font, 160), "Path: " + ellipsis + "/" + longName);

    // Shortened lines fit exactly as wide as asked, whatever the width.
    const juce::File file ("/home/drummer/Sample Libraries/Acoustic Kits/Close Mics/Kick In/kick_v1_rr1.wav");

    // Across widths from 150 to 300 px every result fits when rounded up and still ends with the
    // whole file name, whatever share of the folders survives.
    for (int width : { 150, 190, 230, 300 })
    {
        const auto line = Editor::fitTooltipPath ("Path: ", file, font, width);
        EXPECT_LE (std::ceil (glyphWidth (font, line)), (float) width) << line;
        EXPECT_TRUE (line.endsWith ("/kick_v1_rr1.wav")) << line;
    }
}

TEST (TooltipMatrixCells, GainFormatting)
{
    struct Case
    {
        float level;
        const char* text;
    };

    // A level of 1.0e-9 or less, including zero and negative values, reads -inf, while 2.0e-9
    // already prints -120.0 dB although 20 * log10 of it is about -174. Between those, values
    // follow 20 * log10, so 0.5 gives -6.0 and 2 gives 6.0.
    for (const auto& c : { Case { 0.0f, "-inf dB" }, Case { 1.0e-9f, "-inf dB" }, Case { -0.5f, "-inf dB" },
                           Case { 2.0e-9f, "-120.0 dB" }, Case { 0.5f, "-6.0 dB" }, Case { 1.0f, "0.0 dB" },
                           Case { 2.0f, "6.0 dB" } })
        EXPECT_EQ (Editor::formatTooltipGain (c.level), c.text) << c.level;

    // NaN also reads -inf instead of producing a "nan" string.
    EXPECT_EQ (Editor::formatTooltipGain (std::nanf ("")), "-inf dB");
}

//==============================================================================
TEST (TooltipTiming, ShownAfterOneAndAHalfSecondsOfTicks)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    const auto knob = editor.inputKnob.getBounds();

    rig.environment.moveMouseTo (editor, knob.getCentre().toFloat());
    // The tick that finds the hot spot sets the hover time to zero and does not count toward the
    // wait.
    rig.tick();
    EXPECT_EQ (editor.hoveredTooltip.id, "knob.input");
    EXPECT_EQ (editor.tooltipHoverSeconds, 0.0f);

    const auto needed = ticksUntilShown();
    // After the finding tick, needed - 1 further ticks keep the bubble hidden. The needed-th tick
    // shows it.
    for (int i = 1; i < needed; ++i)
    {
        // Moving inside the hot spot keeps the wait going.
        if (i == needed / 2)
            rig.environment.moveMouseTo (editor, knob.getCentre().toFloat() + juce::Point<float> (2.0f, 3.0f));
        rig.tick();
        ASSERT_FALSE (editor.tooltipBubble.isVisible()) << i;
    }

    // This is the needed-th tick after the finding tick, so the accumulated time reaches 1.5 s
    // here.
    rig.tick();
    EXPECT_TRUE (editor.tooltipBubble.isVisible());
    // The bubble's text, the remembered shown text and the stored layout bounds must all agree
    // with the hovered target.
    EXPECT_EQ (editor.tooltipBubble.text, editor.hoveredTooltip.text);
    EXPECT_EQ (editor.shownTooltipText, editor.hoveredTooltip.text);
    EXPECT_EQ (editor.tooltipBubble.getBounds(), editor.tooltipBubbleBounds);

    // Another hot spot hides it at once and the wait starts over.
    rig.environment.moveMouseTo (editor, editor.mixKnob.getBounds().getCentre().toFloat());
    // Moving to a different id hides the bubble on the same tick, resets the wait and clears the
    // stored bubble bounds.
    rig.tick();
    EXPECT_FALSE (editor.tooltipBubble.isVisible());
    EXPECT_EQ (editor.hoveredTooltip.id, "knob.mix");
    EXPECT_EQ (editor.tooltipHoverSeconds, 0.0f);
    EXPECT_TRUE (editor.tooltipBubbleBounds.isEmpty());

    // The finding tick already happened above, so exactly needed ticks show the bubble again.
    for (int i = 0; i < needed; ++i)
        rig.tick();
    EXPECT_TRUE (editor.tooltipBubble.isVisible());

    // A pressed button hides it and forgets the hot spot.
    {
        // Any held mouse button counts, here the right one. While it is held the tick clears the
        // hovered target and the bubble text, not just the visibility.
        HeldButtons held (juce::ModifierKeys::rightButtonModifier);
        rig.tick();
        EXPECT_FALSE (editor.tooltipBubble.isVisible());
        EXPECT_TRUE (editor.hoveredTooltip.id.isEmpty());
        EXPECT_TRUE (editor.tooltipBubble.text.isEmpty());
    }

    // Once the button is released, the next tick finds the knob again from scratch, so the wait
    // starts over at zero.
    rig.tick();
    EXPECT_EQ (editor.hoveredTooltip.id, "knob.mix");
    EXPECT_EQ (editor.tooltipHoverSeconds, 0.0f);
}

TEST (TooltipTiming, OpenPanelsDragsAndTheOutsideSuppress)
{
    // Each entry flips one editor flag that must suppress tooltips. The filter drag is an int
    // mode, where 2 stands for any non-zero mode.
    const std::vector<std::pair<const char*, std::function<void (Editor&, bool)>>> suppressors {
        { "info panel", [] (Editor& e, bool on) { e.infoPanelOpen = on; } },
        { "scale overlay", [] (Editor& e, bool on) { e.uiScaleOverlayOpen = on; } },
        { "link overlay", [] (Editor& e, bool on) { e.instanceLinkOverlayOpen = on; } },
        { "name editing", [] (Editor& e, bool on) { e.instanceNameEditing = on; } },
        { "curve drag", [] (Editor& e, bool on) { e.velocityCurveDragActive = on; } },
        { "filter drag", [] (Editor& e, bool on) { e.filterDragMode = on ? 2 : 0; } },
        { "range start drag", [] (Editor& e, bool on) { e.rangeStartHandleDragging = on; } },
        { "range end drag", [] (Editor& e, bool on) { e.rangeEndHandleDragging = on; } },
    };

    for (const auto& [name, set] : suppressors)
    {
        SCOPED_TRACE (name);
        EditorRig rig;
        auto& editor = *rig.editor;
        rig.environment.moveMouseTo (editor, editor.outputKnob.getBounds().getCentre().toFloat());
        // The loop runs one finding tick plus ticksUntilShown() ticks, the count the timing test
        // shows is enough to show the bubble.
        for (int i = 0; i <= ticksUntilShown(); ++i)
            rig.tick();
        ASSERT_TRUE (editor.tooltipBubble.isVisible());

        set (editor, true);
        rig.tick();
        EXPECT_FALSE (editor.tooltipBubble.isVisible());
        EXPECT_TRUE (editor.hoveredTooltip.id.isEmpty());
        // Two hundred direct updates at a hot spot must neither show the bubble nor add hover time
        // while the flag is set.
        for (int i = 0; i < 200; ++i)
            editor.updateTooltipBubble (editor.outputKnob.getBounds().getCentre());
        EXPECT_FALSE (editor.tooltipBubble.isVisible());
        EXPECT_EQ (editor.tooltipHoverSeconds, 0.0f);

        // After the flag is cleared, one tick finds the output knob again under the still mouse.
        set (editor, false);
        rig.tick();
        EXPECT_EQ (editor.hoveredTooltip.id, "knob.output");
    }

    // Outside the editor, even over a point a child would cover if it were bigger.
    EditorRig rig;
    auto& editor = *rig.editor;
    // The editor is 700 by 400, so -1 on either axis and x = 700 or y = 400 are each one pixel
    // outside it. Each must clear the target and mark the update as suppressed.
    for (const auto& p : { juce::Point<int> (-1, 10), juce::Point<int> (10, -1), juce::Point<int> (700, 10),
                           juce::Point<int> (10, 400) })
    {
        editor.updateTooltipBubble (p);
        EXPECT_TRUE (editor.hoveredTooltip.id.isEmpty()) << p.toString();
        EXPECT_TRUE (editor.lastTooltipSuppressed);
    }
}

TEST (TooltipTiming, AStillMouseFindsAHotSpotThatAppearsUnderIt)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // The centre is taken while the button is visible, because hiding it first could change what
    // its bounds report.
    const auto p = centre (editor.autoTrimButton);
    editor.autoTrimButton.setVisible (false);
    rig.environment.moveMouseTo (editor, p.toFloat());
    rig.tick();
    const auto before = editor.hoveredTooltip.id;
    ASSERT_NE (before, "button.autoTrim");

    editor.autoTrimButton.setVisible (true);
    rig.tick();
    // Depending on the layout, something else may already be hovered at that point. In that case
    // the still mouse keeps it, and the button is expected only when nothing was hovered.
    EXPECT_EQ (editor.hoveredTooltip.id, before.isEmpty() ? "button.autoTrim" : before)
        << "a still mouse searches again only while nothing is hovered";
}

//==============================================================================
TEST (TooltipBubbleGeometry, OneLineBelowTheHotSpot)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // The spot's bottom edge is 120, so the bubble starts at y = 127, seven pixels below. Its
    // height of 25 is 12 + 7 + 6 at scale one.
    const juce::Rectangle<int> spot (100, 100, 40, 20);

    hoverLongEnough (rig, "Change UI scale.", spot);
    ASSERT_TRUE (editor.tooltipBubble.isVisible());
    const auto bubble = editor.tooltipBubbleBounds;
    EXPECT_EQ (bubble.getHeight(), 25);
    EXPECT_EQ (bubble.getPosition(), juce::Point<int> (100, 127));
    const auto text = (int) std::ceil (glyphWidth (Editor::getTooltipFont (1.0f), "Change UI scale."));
    // The width is the text's rounded-up width plus 18, but never less than 108.
    EXPECT_EQ (bubble.getWidth(), std::max (108, text + 18));
    EXPECT_EQ (editor.tooltipBubble.getBounds(), bubble);
}

TEST (TooltipBubbleGeometry, MinimumWidthIs108PixelsAtEveryScale)
{
    for (int preset = 0; preset < 3; ++preset)
    {
        EditorRig rig (preset);
        // A one-letter text is always narrower than the minimum, so the width must stay at 108 at
        // every scale, while the height and the gap scale with R.
        hoverLongEnough (rig, "a", { 50, 50, 10, 10 });
        EXPECT_EQ (rig.editor->tooltipBubbleBounds.getWidth(), 108) << preset;
        const auto s = rig.editor->getUiScale();
        const auto R = [s] (float k) { return editormetrics::scaled (k, s); };
        EXPECT_EQ (rig.editor->tooltipBubbleBounds.getHeight(), R (12) + R (7) + R (6)) << preset;
        // The spot's bottom edge is 50 + 10 = 60, and the bubble starts R(7) below it.
        EXPECT_EQ (rig.editor->tooltipBubbleBounds.getY(), 60 + R (7)) << preset;
    }
}

TEST (TooltipBubbleGeometry, ShiftsLeftFlipsAboveAndIsPinnedWhenTooBig)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    const auto text = juce::String ("Input gain.\nTrims the incoming signal before detection, meters, scope, and dry/wet mix.");

    // Near the right edge: 6 px of margin.
    hoverLongEnough (rig, text, { 690, 100, 8, 8 });
    // A bubble that would run past the 700 px edge shifts left to end 6 px short of it, while y
    // stays at the spot's bottom 108 plus 7.
    auto bubble = editor.tooltipBubbleBounds;
    EXPECT_EQ (bubble.getRight(), 700 - 6);
    EXPECT_EQ (bubble.getY(), 108 + 7);

    // Near the bottom: above the hot spot.
    hoverLongEnough (rig, text, { 100, 380, 20, 15 });
    // Without room below, the bubble sits 7 px above the spot's top edge and keeps the spot's left
    // edge.
    bubble = editor.tooltipBubbleBounds;
    EXPECT_EQ (bubble.getBottom(), 380 - 7);
    EXPECT_EQ (bubble.getX(), 100);

    // A word longer than the wrap width takes the maximum width on a line of its own.
    hoverLongEnough (rig, "short " + juce::String::repeatedString ("W", 80), { 10, 10, 5, 5 });
    // The 80 Ws cannot be split, so they take a line of their own and the bubble's full width of
    // 208 px. The height is two 12 px lines plus 13.
    bubble = editor.tooltipBubbleBounds;
    EXPECT_EQ (bubble.getWidth(), 208);
    EXPECT_EQ (bubble.getHeight(), 2 * 12 + 13);

    // Taller than the editor: pinned 6 px from the top left.
    hoverLongEnough (rig, juce::String::repeatedString ("line\n", 40) + "end", { 300, 200, 5, 5 });
    bubble = editor.tooltipBubbleBounds;
    // Forty-one lines give 41 * 12 + 13 = 505 px, taller than the 400 px editor, so y is pinned at
    // 6 while x stays at the spot's left edge.
    EXPECT_EQ (bubble.getPosition(), juce::Point<int> (300, 6));
    EXPECT_EQ (bubble.getHeight(), 41 * 12 + 13);

    // A trailing line break adds a line.
    hoverLongEnough (rig, "one\n", { 10, 10, 5, 5 });
    // "one\n" wraps to "one" and an empty line, so the height is that of two lines.
    EXPECT_EQ (editor.tooltipBubbleBounds.getHeight(), 2 * 12 + 13);
}

TEST (TooltipBubbleGeometry, AnUnchangedShownBubbleIsLeftAlone)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    hoverLongEnough (rig, "text", { 10, 10, 5, 5 });
    ASSERT_TRUE (editor.tooltipBubble.isVisible());

    // Moved by hand: an unchanged target does not lay it out again.
    editor.tooltipBubble.setTopLeftPosition (200, 200);
    // The target is unchanged, so the update keeps the hand-set position. A shown bubble is not
    // laid out again on every call.
    editor.updateTooltipBubble (editor.lastTooltipMousePosition);
    EXPECT_EQ (editor.tooltipBubble.getPosition(), juce::Point<int> (200, 200));

    // A new area for the same id moves it without a new wait.
    editor.hoveredTooltip.bounds = { 40, 40, 5, 5 };
    // New bounds with the same id move the bubble at once, to x 40 and y 45 + 7 = 52, without
    // hiding it or restarting the wait.
    editor.updateTooltipBubble (editor.lastTooltipMousePosition);
    EXPECT_EQ (editor.tooltipBubble.getPosition(), juce::Point<int> (40, 52));
    EXPECT_TRUE (editor.tooltipBubble.isVisible());
}

TEST (TooltipBubbleGeometry, PaintsTheDarkBoxWithItsText)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    hoverLongEnough (rig, "Change UI scale.", { 100, 100, 40, 20 });

    auto& bubble = editor.tooltipBubble;
    const auto image = editortest::snapshot (bubble);
    const auto fill = juce::Colour (0xFF171612);
    // A pixel 20 px in from the right at mid-height must be plain fill, away from the text and the
    // outline.
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 20, image.getHeight() / 2), fill);
    // The text area {9, 7, 80, 12} must hold more than 20 pixels that differ from the fill by more
    // than 40, which shows the text was drawn.
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { 9, 7, 80, 12 }, fill, 40), 20) << "the text";
    // The top pixel row must differ from the fill at more than 30 points, which shows an outline
    // there.
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { 20, 0, 60, 1 }, fill, 10), 30) << "the outline";

    // With the text cleared, the same helper, given an empty area and its default tolerance, must
    // find no pixel other than the fill.
    bubble.text.clear();
    const auto blank = editortest::snapshot (bubble);
    EXPECT_EQ (editortest::countPixelsDifferentFrom (blank, {}, fill), 0);
}

//==============================================================================
TEST (TooltipWrap, BreaksLinesAndPacksWordsGreedily)
{
    // The font heights are 9 at scale one and 18 at scale three, so the font does not grow in
    // direct proportion to the scale.
    const auto font = Editor::getTooltipFont (1.0f);
    EXPECT_EQ (font.getHeight(), 9.0f);
    EXPECT_EQ (Editor::getTooltipFont (3.0f).getHeight(), 18.0f);
    EXPECT_FALSE (font.isBold());

    const auto widthOf = [&font] (const juce::String& text) { return (int) std::ceil (glyphWidth (font, text)); };

    struct Case
    {
        const char* name;
        juce::String text;
        int maxWidth;
        juce::StringArray lines;
    };

    // The limit is the rounded-up width of "alpha beta", so a maxWidth equal to it keeps both
    // words on one line, and one pixel less splits every word onto its own line.
    const auto twoWords = widthOf ("alpha beta");
    // The cases fix the rules: all kinds of line break split lines, a final break or a line of
    // spaces gives an empty line, outer spaces are trimmed but inner runs kept, tabs join words
    // with a single space, and a word wider than the limit stands alone unsplit.
    const Case cases[] {
        { "empty", {}, 100, {} },
        { "breaks of every kind", "a\r\nb\rc\nd", 1000, { "a", "b", "c", "d" } },
        { "a final break gives an empty line", "a\n", 1000, { "a", "" } },
        { "blank line", "a\n   \nb", 1000, { "a", "", "b" } },
        { "trimmed, inner runs of spaces kept", "  alpha   beta  ", 1000, { "alpha   beta" } },
        { "exactly fits", "alpha beta gamma", twoWords, { "alpha beta", "gamma" } },
        { "one pixel short", "alpha beta gamma", twoWords - 1, { "alpha", "beta", "gamma" } },
        { "a long word stands alone, unsplit", "a extraordinarilylongword b", 20, { "a", "extraordinarilylongword", "b" } },
        { "tabs separate words", "alpha\tbeta", 1000, { "alpha beta" } },
    };

    // The case name is streamed so a failing row of the table can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ (Editor::wrapTooltipText (c.text, font, c.maxWidth), c.lines) << c.name;
}
