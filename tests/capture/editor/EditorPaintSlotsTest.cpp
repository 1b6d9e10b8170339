#include "EditorPaintTestSupport.h"

using namespace capturepainttest;

namespace
{
    const juce::Colour firstAccent (0xffa83902);

    // The y of meter segment k of the fixed layout (3 px tall every 5 px from y 82).
    float segmentY (int k) { return 82.0f + 5.0f * (float) k; }

    // Gradient fills (the lit parts of meter segments) inside the meter column.
    std::vector<juce::Rectangle<float>> litParts (const RecordingGraphics& recording)
    {
        std::vector<juce::Rectangle<float>> parts;

        for (const auto& op : recording.operations)
            if (op.kind == Kind::rectangle && op.colour == juce::Colour()
                && juce::Rectangle<float> (145.0f, 76.0f, 10.0f, 191.0f).contains (op.bounds))
                parts.push_back (op.bounds);

        return parts;
    }
}

TEST (CaptureEditorSlotPaint, SelectedRowIsWiderAndJoinedToTheMeter)
{
    PaintRig rig;
    const auto recording = rig.paint();

    EXPECT_EQ (rig.countFills (*recording, juce::Colour (0xeb000000), { 79.5f, 76.5f, 61.0f, 34.0f }), 1);

    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (rig.countFills (*recording, juce::Colour (0xbd000000), { 79.5f, 76.5f + 39.0f * (float) i, 59.0f, 34.0f }), 1) << i;

    // The joined outline of the first slot spans the row and the box around the meter column.
    const auto joined = rig.editor->createActiveSlotPath (0, 1.0f);
    EXPECT_TRUE (nearlySame (joined.getBounds(), { 79.0f, 76.0f, 78.0f, 191.0f }));
    EXPECT_TRUE (joined.contains (150.0f, 200.0f));
    EXPECT_TRUE (joined.contains (100.0f, 90.0f));
    EXPECT_TRUE (joined.contains (142.0f, 80.0f)) << "the 2 px gap column joins row and meter box";
    EXPECT_FALSE (joined.contains (100.0f, 150.0f));

    // Any amount above 0.001 gives the same outline; at or below it, the plain row box.
    juce::Path plain;
    plain.addRoundedRectangle (79.5f, 76.5f, 61.0f, 34.0f, 3.0f);

    for (auto amount : { 0.0005f, 0.001f, 0.0f, -2.0f })
        EXPECT_EQ (rig.editor->createActiveSlotPath (0, amount), plain) << amount;

    for (auto amount : { 0.002f, 0.5f, 5.0f })
        EXPECT_EQ (rig.editor->createActiveSlotPath (0, amount), joined) << amount;

    EXPECT_TRUE (rig.editor->createActiveSlotPath (5, 1.0f).isEmpty());
    EXPECT_TRUE (rig.editor->createActiveSlotPath (-1, 1.0f).isEmpty());

    // A lower row's outline runs up the meter box above it.
    EXPECT_TRUE (nearlySame (rig.editor->createActiveSlotPath (3, 1.0f).getBounds(), { 79.0f, 76.0f, 78.0f, 191.0f }));
}

TEST (CaptureEditorSlotPaint, RowContentFollowsTheSlotState)
{
    PaintRig rig;
    auto& p = rig.processor;
    p.setCaptureSlotInput (1, 2, true);
    p.setCaptureSlotInput (2, 4, false);
    p.captureSlots[2].muted.store (true);
    p.captureSlots[1].solo.store (true);
    p.captureSlots[1].name = "Snare Top";

    const auto recording = rig.paint();
    const auto label = boldFont (7.9f);

    // Selected row at k = 1, active rows at 0.6, rows without input at 0.2.
    EXPECT_EQ (recording->findText ("SL1", label, at (firstAccent, 0.96f)).size(), 2u) << "the row's and the display's";
    EXPECT_EQ (recording->findText ("SL2", label, at (juce::Colour (0xffa87102), 0.96f * 0.6f)).size(), 1u);
    EXPECT_EQ (recording->findText ("SL5", label, at (juce::Colour (0xffef71ff), 0.96f * 0.2f)).size(), 1u);
    EXPECT_EQ (recording->findText ("Snare Top", label, at (juce::Colour (0xfff6f1e2), 0.78f * 0.6f)).size(), 1u);

    // The lead's star is filled gold; the others are outlined.
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.kind == Kind::path && op.colour == at (optionsGold, 0.95f)
            && juce::Rectangle<float> (96.0f, 79.0f, 8.0f, 8.0f).contains (op.bounds);
    }), 1);

    // S on in the accent, M on in dark red.
    EXPECT_EQ (recording->findText ("S", boldFont (5.6f), at (juce::Colour (0xffa87102), 0.6f)).size(), 1u);
    EXPECT_EQ (recording->findText ("M", boldFont (5.6f), at (juce::Colour (0xff8f2f2f), 0.6f)).size(), 1u);

    // Stereo rings are bright; mono rings go through a 24 % layer.
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.colour == juce::Colour (0xffa87102).withAlpha ((juce::uint8) 0xeb)
            && juce::Rectangle<float> (104.0f, 115.0f, 14.0f, 14.0f).contains (op.bounds);
    }), 2);
    const auto& ops = recording->operations;
    int monoLayers = 0;

    for (auto op = ops.begin(); op != ops.end(); ++op)
    {
        if (op->kind != Kind::beginLayer || std::abs (op->layerOpacity - 0.24f) > 1e-6f)
            continue;

        // Each layer covers its two rings only: a layer as large as the repainted area costs a whole-window
        // composite per row on every refresh.
        ++monoLayers;
        EXPECT_LE (op->bounds.getWidth(), 16.0f);
        EXPECT_LE (op->bounds.getHeight(), 12.0f);
        int rings = 0;

        for (auto inside = op + 1; inside != ops.end() && inside->kind != Kind::endLayer; ++inside, ++rings)
            EXPECT_TRUE (op->bounds.contains (inside->bounds)) << inside->bounds.toString() << " in " << op->bounds.toString();

        EXPECT_EQ (rings, 2);
    }

    EXPECT_EQ (monoLayers, 4);

    // The name being edited is not painted.
    rig.editor->slotNameEditIndex = 1;
    EXPECT_TRUE (rig.paint()->findText ("Snare Top", label).empty());
}

TEST (CaptureEditorSlotPaint, GainBarShowsTheOutputGain)
{
    struct Case { float gainDb; float filledWidth; const char* text; };
    const Case cases[] { { -68.0f, 0.0f, "-68" }, { 0.0f, 40.0f, "0" }, { -34.0f, 20.0f, "-34" }, { -12.4f, 40.0f * 55.6f / 68.0f, "-12" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PaintRig rig;
        capturetest::addTake (rig.processor, 0.5f, 0.1f, 0);
        rig.processor.captureSlots[0].outputGainDb.store (c.gainDb);
        const auto recording = rig.paint();

        // With takes the bar is fully available: fill at 0.78, text at 0.86.
        const auto bars = recording->countFills ([&] (const auto& op)
        {
            return op.colour == at (firstAccent, 0.78f) && op.bounds.getWidth() > 0.01f
                && nearlySame (op.bounds, { 96.0f, 100.0f, c.filledWidth, 8.0f });
        });
        EXPECT_EQ (bars, c.filledWidth > 0.0f ? 1 : 0);
        EXPECT_EQ (recording->findText (c.text, boldFont (8.0f), at (firstAccent, 0.86f)).size(), 1u);
        EXPECT_EQ (recording->findText (c.text, boldFont (8.0f), at (juce::Colours::black, 0.88f)).size(),
                   c.filledWidth > 1.0f ? 1u : 0u);
    }

    // Before any take the bar is dimmed to 0.36.
    PaintRig rig;
    EXPECT_EQ (rig.paint()->findText ("0", boldFont (8.0f), at (firstAccent, 0.86f * 0.36f)).size(), 1u);
}

TEST (CaptureEditorSlotPaint, InputMeterSegments)
{
    PaintRig rig;
    auto& editor = *rig.editor;
    const juce::Colour red (0xff9b292d), green (0xff44bf35);

    // -59 dB half-lights the lowest segment and nothing above it.
    editor.slotMeterDb[0] = -59.0f;
    {
        const auto parts = litParts (*rig.paint());
        ASSERT_EQ (parts.size(), 1u);
        EXPECT_TRUE (nearlySame (parts[0], { 146.0f, segmentY (35) + 2.25f - 0.75f, 8.0f, 0.75f }));
    }

    // +12 dB lights every segment fully; the top six are red.
    editor.slotMeterDb[0] = 12.0f;
    {
        const auto recording = rig.paint();
        EXPECT_EQ (litParts (*recording).size(), 36u);

        for (int k = 0; k < 36; ++k)
        {
            const auto outline = recording->countFills ([&] (const auto& op)
            {
                return op.colour == at (red, 0.82f) && juce::Rectangle<float> (144.5f, segmentY (k) - 0.5f, 11.0f, 4.0f).contains (op.bounds);
            });
            EXPECT_EQ (outline > 0, k <= 5) << k;
        }
    }

    // The hold marks the segment whose range holds it: -60 marks nothing, -58 the lowest segment.
    editor.slotMeterDb[0] = -60.0f;
    const juce::Rectangle<float> lowestBar { 146.0f, segmentY (35) + 0.75f, 8.0f, 1.5f };

    editor.slotPeakHoldDb[0] = -60.0f;
    EXPECT_EQ (rig.countFills (*rig.paint(), at (green, 0.92f), lowestBar), 0);

    editor.slotPeakHoldDb[0] = -58.0f;
    EXPECT_EQ (rig.countFills (*rig.paint(), at (green, 0.92f), lowestBar), 1);

    editor.slotPeakHoldDb[0] = -57.9f;
    EXPECT_EQ (rig.countFills (*rig.paint(), at (green, 0.92f), lowestBar), 0);

    // The meter follows the selected slot.
    rig.processor.setCaptureSlotInput (2, 1, false);
    editor.selectCaptureSlot (2);
    editor.slotMeterDb[2] = -59.0f;
    EXPECT_EQ (litParts (*rig.paint()).size(), 1u);
}
