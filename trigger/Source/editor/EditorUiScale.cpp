// UI-scale chooser of the plug-in editor: the callout box, its rows and look, and the editor's steps.
#include "editor/EditorUiScale.h"
#include "PluginEditor.h"

#include "EditorEnvironment.h"
#include "EditorFont.h"
#include "platform/WindowPaint.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;

namespace
{
    const char* const rowLabels[UiScaleCalloutContent::rowCount] { "100%", "150%", "200%" };

    const juce::Colour boxFill (0xFF2B2926);
    const juce::Colour boxOutline (0x73D5BF7A);
    const juce::Colour selectedRowFill (0x24D5BF7A);
    const juce::Colour hoveredRowFill (0x1AD5BF7A);
    const juce::Colour selectedRowText (0xFFF6F1E2);
    const juce::Colour otherRowText (0xE6D5BF7A);

    float calloutFactor (float uiScale) noexcept { return juce::jlimit (1.0f, 2.0f, uiScale); }
}

//==============================================================================
UiScaleCalloutContent::~UiScaleCalloutContent()
{
    if (onClosed)
        onClosed();

    onSelect = nullptr;
    onClosed = nullptr;
}

juce::Rectangle<int> UiScaleCalloutContent::getSizeForScale (float scale)
{
    const auto c = calloutFactor (scale);
    return { juce::roundToInt (76.0f * c), juce::roundToInt (78.0f * c) };
}

juce::Rectangle<int> UiScaleCalloutContent::getRowBounds (int row) const
{
    const auto c = calloutFactor (uiScale);
    const auto pad = juce::roundToInt (8.0f * c);
    const auto rowHeight = juce::roundToInt (18.0f * c);

    // Rows are cut from the top of the inner area, each as high as what is left allows.
    auto inner = getLocalBounds().reduced (pad);

    for (int i = 0; i < rowCount; ++i)
    {
        const auto bounds = inner.removeFromTop (rowHeight);

        if (i == row)
            return bounds;
    }

    return {};
}

int UiScaleCalloutContent::getRowAt (juce::Point<float> position) const
{
    const juce::Point<int> point ((int) position.x, (int) position.y);

    for (int row = 0; row < rowCount; ++row)
        if (getRowBounds (row).contains (point))
            return row;

    return -1;
}

void UiScaleCalloutContent::mouseMove (const juce::MouseEvent& event)
{
    const auto row = getRowAt (event.position);

    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void UiScaleCalloutContent::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow != -1)
    {
        hoveredRow = -1;
        repaint();
    }
}

void UiScaleCalloutContent::mouseUp (const juce::MouseEvent& event)
{
    const auto row = getRowAt (event.position);

    if (row >= 0 && onSelect)
        onSelect (row);
}

void UiScaleCalloutContent::paint (juce::Graphics& g)
{
    const auto c = calloutFactor (uiScale);
    const auto font = makeEditorFont (10.0f * c, juce::Font::bold);

    for (int row = 0; row < rowCount; ++row)
    {
        const auto bounds = getRowBounds (row);
        const auto selected = row == selectedIndex;

        if (selected || row == hoveredRow)
        {
            g.setColour (selected ? selectedRowFill : hoveredRowFill);
            g.fillRoundedRectangle (bounds.toFloat(), 5.0f * c);
        }

        g.setColour (selected ? selectedRowText : otherRowText);
        g.setFont (font);
        g.drawFittedText (rowLabels[row], bounds, juce::Justification::centredLeft, 1, 0.0f);
    }
}

//==============================================================================
void Editor::UiScaleCalloutLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g,
                                                                  const juce::Path& path, juce::Image&)
{
    // No arrow and no cached shadow: a flat rounded box inside the outline path's bounds.
    const auto c = calloutFactor (uiScale);
    const auto thickness = (float) editormetrics::lineUnit (c);
    const auto area = path.getBounds().getSmallestIntegerContainer().toFloat().reduced (thickness * 0.5f);

    g.setColour (boxFill);
    g.fillRoundedRectangle (area, 10.0f * c);
    g.setColour (boxOutline);
    g.drawRoundedRectangle (area, 10.0f * c, thickness);
}

int Editor::UiScaleCalloutLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return juce::roundToInt (8.0f * calloutFactor (uiScale));
}

float Editor::UiScaleCalloutLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&)
{
    return 10.0f * calloutFactor (uiScale);
}

//==============================================================================
namespace
{
    // The margin around the UI Scale button for repaints and the callout's target: 4 times the preset's scale.
    int uiScaleGrowMargin (int preset) noexcept { return preset == 1 ? 6 : (preset == 2 ? 8 : 4); }
}

void Editor::setUiScaleOverlayOpen (bool open)
{
    // The native popup is made on first use.
    if (nativeUiScalePopup == nullptr)
        nativeUiScalePopup = std::make_unique<NativeUiScalePopup> (*this);

    if (! open)
    {
        nativeUiScalePopup->dismiss();
        return;
    }

    // A native panel where the platform has one; else the callout, unless it is open already.
    if (nativeUiScalePopup->show() || uiScaleOverlayOpen)
        return;

    // The callout: a row per preset, the current one selected; a choice applies it and closes.
    const auto s = getUiScale();
    const auto margin = uiScaleGrowMargin (appliedUiScalePreset);

    auto content = std::make_unique<UiScaleCalloutContent>();
    content->selectedIndex = UiScaleCalloutContent::rowForPreset (appliedUiScalePreset);
    content->hoveredRow = -1;
    content->uiScale = s;

    juce::Component::SafePointer<Editor> safeEditor (this);
    content->onSelect = [safeEditor] (int row)
    {
        if (auto* editor = safeEditor.getComponent())
        {
            editor->chooseUiScalePreset (row);
            editor->setUiScaleOverlayOpen (false);
        }
    };
    content->onClosed = [safeEditor]
    {
        if (auto* editor = safeEditor.getComponent())
            editor->markUiScaleOverlayClosed();
    };

    content->setBounds (UiScaleCalloutContent::getSizeForScale (s));
    content->setInterceptsMouseClicks (true, true);

    const auto button = uiScaleButton.getScreenBounds();
    const juce::Rectangle<int> target (button.getRight() + margin, button.getBottom() + margin, 1, 1);

    // The callout at the button's lower right corner, with no arrow.
    auto& box = EditorEnvironment::current().launchCallOutBox (std::move (content), target);
    box.setLookAndFeel (&uiScaleCalloutLookAndFeel);
    box.setArrowSize (0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);

    // Open; the button repaints in its open look.
    uiScaleCalloutBox = &box;
    uiScaleOverlayOpen = true;
    repaint (uiScaleButton.getBounds().expanded (margin).getIntersection (getLocalBounds()));
}

void Editor::chooseUiScalePreset (int row)
{
    // The chosen preset applies at once.
    const auto preset = UiScaleCalloutContent::rowForPreset (row);
    appliedUiScalePreset = preset;

    audioProcessor.setUiScalePreset (preset);

    // Same position, new size: resized lays everything out again.
    const auto s = scaleForPreset (preset);
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

void Editor::markUiScaleOverlayClosed()
{
    auto* box = uiScaleCalloutBox.getComponent();

    if (! uiScaleOverlayOpen && box == nullptr)
        return;

    // The box closes on a later turn of the message loop.
    if (box != nullptr)
        box->dismiss();

    uiScaleCalloutBox = nullptr;

    // Closed; the button repaints.
    uiScaleOverlayOpen = false;
    repaint (uiScaleButton.getBounds().expanded (uiScaleGrowMargin (appliedUiScalePreset)).getIntersection (getLocalBounds()));

    // The box's own window lies over the editor's until the box is deleted, after this call. A click outside
    // the host's window closes it with no paint of the editor to follow (the window system's note that the
    // area is bare can come while the box still covers it): once the box's window is gone, the editor's window
    // is painted whole.
    juce::Component::SafePointer<Editor> safeEditor (this);
    EditorEnvironment::current().post ([safeEditor]
    {
        if (auto* editor = safeEditor.getComponent())
            platform::paintWindowNow (*editor);
    });
}
