// Layout and UI scaling of the plug-in editor.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;
using editormetrics::r;

float Editor::scaleForPreset (int preset) noexcept
{
    return preset == 1 ? 1.5f : (preset == 2 ? 2.0f : 1.0f);
}

//==============================================================================
// Everything follows appliedUiScalePreset alone: a size imposed from outside lays out as the preset's size.
void Editor::resized()
{
    // Children take the new scale first.
    refreshScaledComponentMetrics();

    const auto s = getUiScale();
    const auto sc = [s] (float base) { return editormetrics::scaled (base, s); };
    const auto W = sc ((float) designWidth);
    const auto H = sc ((float) designHeight);

    // The matrix, the VEL CURVE panel and the indicator cells beside it.
    matrixBounds = { 0, sc (70), W, sc (66) };

    const auto L = computeMatrixLayout (matrixBounds, s);
    const auto gridRight = r (L.originX + L.gridWidth - L.gap);

    velocityCurveBounds = { gridRight + 2 * sc (5) + sc (31), matrixBounds.getY() + sc (6),
                            juce::jmax (sc (116), sc (40)), juce::jmax (matrixBounds.getHeight() - sc (12), sc (40)) };

    const auto curveRight = velocityCurveBounds.getRight();
    indicatorPanelBounds = { curveRight + sc (5), velocityCurveBounds.getY(),
                             juce::jmax (W - (curveRight + sc (16)), sc (120)), sc (54) };

    const auto g = sc (4);
    const auto cellWidth = juce::jmax ((indicatorPanelBounds.getWidth() - 3 * g) / 4, sc (30));
    const auto cellHeight = juce::jmax ((indicatorPanelBounds.getHeight() - g) / 2, sc (16));
    const auto indicatorCell = [&] (int column, int row) -> juce::Rectangle<int>
    {
        return { indicatorPanelBounds.getX() + column * (cellWidth + g), indicatorPanelBounds.getY() + row * (cellHeight + g),
                 cellWidth, cellHeight };
    };

    rrModeCellBounds = indicatorCell (0, 0);
    rrResetCellBounds = indicatorCell (1, 0);
    phaseCellBounds = indicatorCell (2, 0);
    linkCellBounds = indicatorCell (3, 0);
    hpfCellBounds = indicatorCell (0, 1);
    lpfCellBounds = indicatorCell (1, 1);
    waveCellBounds = indicatorCell (2, 1);
    nameCellBounds = indicatorCell (3, 1);

    // The header row, right to left; the PHASE indicator cell stands in for the phase button.
    const auto headerY = sc (24);
    const auto headerHeight = sc (23);
    sampleBrowserButton.setBounds (W - sc (38) - cellWidth, headerY, cellWidth, headerHeight);
    const auto linkX = sampleBrowserButton.getX() - cellWidth - g;
    const auto liveX = linkX - g - headerHeight;
    liveModeButton.setBounds (liveX, headerY, headerHeight, headerHeight);
    liveModeButton.toFront (false);
    instanceLinkButton.setBounds (linkX, headerY, cellWidth, headerHeight);
    instanceLinkButton.toFront (false);
    phaseButton.setBounds (liveX - sc (6) - headerHeight, headerY, headerHeight, headerHeight);
    phaseButton.setVisible (false);

    // The matrix menu column: its five rows line up with the matrix rows.
    const auto menuX = gridRight + sc (5);
    const auto menuWidth = juce::jmax (sc (31), 0);
    const auto menuRowHeight = r (L.cellHeight);
    const auto menuRowY = [&L] (int row) { return r (L.originY + L.gap + (float) row * (L.cellHeight + L.gap)); };
    const auto separator = sc (1);

    autoTrimButton.setBounds (menuX, menuRowY (0), menuWidth, menuRowHeight);
    matrixUndoButton.setBounds (menuX, menuRowY (1), menuWidth, menuRowHeight);
    matrixModeButton.setBounds (menuX, menuRowY (2), menuWidth, menuRowHeight);

    const auto leftPart = juce::jmin (menuWidth, (menuWidth - separator) / 2);
    const auto priorityGap = juce::jmin (menuWidth - leftPart, separator);
    velocityPriorityButton.setBounds (menuX, menuRowY (3), leftPart, menuRowHeight);
    roundRobinPriorityButton.setBounds (menuX + leftPart + priorityGap, menuRowY (3), menuWidth - leftPart - priorityGap, menuRowHeight);

    const auto slotWidth = juce::jmax ((menuWidth - 3 * separator) / 4, 1);
    auto slotX = 0;

    for (size_t i = 0; i < matrixSlotButtons.size(); ++i)
    {
        if (i > 0)
            slotX += juce::jmin (menuWidth - slotX, separator);

        const auto width = juce::jmin (menuWidth - slotX, slotWidth);
        matrixSlotButtons[i].setBounds (menuX + slotX, menuRowY (4), width, menuRowHeight);
        slotX += width;
    }

    // The scope strip under the matrix.
    scopeBounds = { 0, matrixBounds.getBottom(), W, juce::jmax (H - sc (128) - matrixBounds.getBottom(), 1) };
    ensureScopeColumnBuffers (W);

    // The browser and the information panel cover the matrix and the scope.
    if (scopeBounds.isEmpty())
        contentAreaBounds = matrixBounds;
    else if (matrixBounds.isEmpty())
        contentAreaBounds = scopeBounds;
    else
        contentAreaBounds = matrixBounds.getUnion (scopeBounds);

    browserPanelBounds = contentAreaBounds;

    // The browser and the link overlay follow the content area.
    updateSampleBrowserBounds();
    updateInstanceLinkOverlayBounds();

    // Seven knobs spread from the first of seven columns to the meters, each caption under its knob.
    const auto pad = sc (24);
    const auto knobSize = sc (73);
    const auto firstCentre = juce::jmax (W - 2 * pad, 0) / 14 + pad;
    const auto lastCentre = W - sc (6) - sc (46) - sc (16) - knobSize + knobSize / 2;
    const auto spacing = (float) (lastCentre - firstCentre) / 6.0f;
    const auto knobY = H - knobSize / 2 - sc (68);
    const auto captionWidth = r (spacing);
    const auto captionHeight = sc (24);
    const auto captionY = H - sc (15) - captionHeight;

    AnimatedKnobSlider* const knobs[] { &inputKnob, &thresholdKnob, &depthKnob, &holdKnob, &levelingKnob, &mixKnob, &outputKnob };
    juce::Label* const captions[] { &inputLabel, &thresholdLabel, &depthLabel, &holdLabel, &levelingLabel, &mixLabel, &outputLabel };

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        const auto centre = r ((float) firstCentre + (float) i * spacing);
        knobs[i]->setBounds (centre - knobSize / 2, knobY, knobSize, knobSize);
        captions[i]->setBounds (centre - captionWidth / 2, captionY, captionWidth, captionHeight);
    }

    // The meters beside the output knob, the scale button in the corner, the name field in the NAME cell
    // under its caption.
    const auto meterHeight = sc (108);
    meterBounds = { W - sc (6) - sc (46) - sc (9), outputKnob.getY() + outputKnob.getHeight() / 2 - meterHeight / 2,
                    sc (46), meterHeight };

    uiScaleButton.setBounds (W - sc (10), H - sc (10), sc (8), sc (8));

    const auto inset = sc (4);
    const auto innerHeight = juce::jmax (nameCellBounds.getHeight() - 2 * inset, 0);
    const auto captionSpace = juce::jmin (innerHeight, sc (8));
    instanceNameEditor.setBounds (nameCellBounds.getX() + inset, nameCellBounds.getY() + inset + captionSpace,
                                  juce::jmax (nameCellBounds.getWidth() - 2 * inset, 0), innerHeight - captionSpace);

    // Message boxes stand over the whole editor, sized by its scale.
    messageBoxAnchor.setBounds (getLocalBounds());
}

void Editor::refreshScaledComponentMetrics()
{
    const auto s = getUiScale();

    // The scale for the look-and-feels and the path bar.
    juce::Component* const scaledChildren[] {
        &inputKnob, &thresholdKnob, &depthKnob, &holdKnob, &levelingKnob, &mixKnob, &outputKnob,
        &sampleBrowserButton, &uiScaleButton, &autoTrimButton, &matrixModeButton, &velocityPriorityButton,
        &roundRobinPriorityButton, &matrixUndoButton,
        &matrixSlotButtons[0], &matrixSlotButtons[1], &matrixSlotButtons[2], &matrixSlotButtons[3],
        &liveModeButton, &instanceLinkButton, &phaseButton, &sampleBrowserPathBar,
        &loadBinButton, &browserCancelButton, &browserBackButton, &browserUpButton, &browserPlacesButton,
        &browserPreviewButton, &addSelectedToBinButton, &addAllToBinButton, &removeFromBinButton, &clearBinButton
    };

    for (auto* child : scaledChildren)
        child->getProperties().set ("uiScale", (double) s);

    // Label fonts.
    const auto labelScale = juce::jlimit (1.0f, 2.0f, s);

    for (auto* caption : { &inputLabel, &thresholdLabel, &depthLabel, &holdLabel, &levelingLabel, &mixLabel, &outputLabel })
        caption->setFont (makeEditorFont (labelScale * 10.0f, juce::Font::plain));

    sampleBrowserTitleLabel.setFont (makeEditorFont (labelScale * 11.0f, juce::Font::bold));
    binLabel.setFont (makeEditorFont (labelScale * 10.0f, juce::Font::bold));

    // Text typed from now on takes the new size.
    instanceNameEditor.setFont (makeEditorFont (13.0f * s, juce::Font::bold));

    // List rows.
    for (auto& list : browserColumnLists)
        if (list != nullptr)
            list->setRowHeight (editormetrics::scaled (19.0f, s));

    if (binList != nullptr)
        binList->setRowHeight (editormetrics::scaled (19.0f, s));

    if (instanceLinkList != nullptr)
        instanceLinkList->setRowHeight (editormetrics::scaled (20.0f, s));

    // The tooltip and the popup looks take the scale.
    tooltipBubble.uiScale = s;
    uiScaleCalloutLookAndFeel.uiScale = s;
    sampleBrowserPopupLookAndFeel.uiScale = s;
}

juce::Rectangle<int> Editor::scaledRect (juce::Rectangle<int> base) const
{
    const auto s = getUiScale();
    const auto x = (int) std::floor ((float) base.getX() * s);
    const auto y = (int) std::floor ((float) base.getY() * s);
    return { x, y, (int) std::ceil ((float) base.getRight() * s) - x, (int) std::ceil ((float) base.getBottom() * s) - y };
}

// The 12 x 5 grid fills the height it is given and narrows its cells only when the width runs out.
Editor::MatrixLayout Editor::computeMatrixLayout (juce::Rectangle<int> area, float scale)
{
    constexpr auto columns = (float) NewProjectAudioProcessor::matrixVelocityColumns;
    constexpr auto rows = (float) NewProjectAudioProcessor::matrixRoundRobinRows;

    MatrixLayout layout;
    const auto k = juce::jlimit (1.0f, 2.0f, scale);
    layout.gap = 2.0f * k;
    layout.gridHeight = juce::jmax ((float) area.getHeight() - 8.0f * k, 0.0f);
    layout.cellHeight = juce::jmax ((layout.gridHeight - (rows + 1.0f) * layout.gap) / rows, 1.0f);
    layout.cellWidth = 1.62f * layout.cellHeight;
    layout.gridWidth = (layout.cellWidth + layout.gap) * columns + layout.gap;

    const auto availableWidth = juce::jmax ((float) juce::jmax (area.getWidth(), 0) - 6.0f * k, 1.0f);

    if (layout.gridWidth > availableWidth)
    {
        layout.cellWidth = juce::jmax ((availableWidth - (columns + 1.0f) * layout.gap) / columns, 1.0f);
        layout.gridWidth = (layout.cellWidth + layout.gap) * columns + layout.gap;
    }

    layout.originX = (float) area.getX() + 6.0f * k;
    layout.originY = (float) area.getY() + 4.0f * k;
    return layout;
}

float Editor::getComponentUiScale (const juce::Component& component)
{
    const auto stored = (float) (double) component.getProperties().getWithDefault ("uiScale", 1.0);
    return stored == stored ? juce::jlimit (1.0f, 2.0f, stored) : 1.0f;
}
