// Instance-link list, name field, link button state and name editing of the plug-in editor.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"
#include "editor/EditorParameterGesture.h"

#include <algorithm>

using Editor = NewProjectAudioProcessorEditor;
using editormetrics::byScale;
using editormetrics::r;

namespace
{
    bool holdsId (const std::vector<std::uint64_t>& ids, std::uint64_t id)
    {
        return std::find (ids.begin(), ids.end(), id) != ids.end();
    }

    // Saved links to closed instances pile up over time; once they fill the selection, a new link would be cut
    // off by the processor. Dropping the oldest links to absent instances first lets a present one always join.
    void makeRoomForOneMoreLink (std::vector<std::uint64_t>& selection,
                                 const std::vector<NewProjectAudioProcessor::InstanceLinkEndpoint>& present)
    {
        const auto isPresent = [&present] (std::uint64_t id)
        {
            return std::any_of (present.begin(), present.end(), [id] (const auto& endpoint) { return endpoint.id == id; });
        };

        for (auto it = selection.begin();
             (int) selection.size() >= NewProjectAudioProcessor::maxSelectedInstanceLinkIds && it != selection.end();)
            it = isPresent (*it) ? it + 1 : selection.erase (it);
    }
}

//==============================================================================
int Editor::InstanceLinkListModel::getNumRows() { return 1 + (int) editor.instanceLinkEndpoints.size(); }

void Editor::InstanceLinkListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto& endpoints = editor.instanceLinkEndpoints;

    if (row < 0 || row > (int) endpoints.size())
        return;

    const auto s = editor.getUiScale();
    const auto t = s > 1.0f ? 2.0f : 1.0f;
    const auto highlighted = row == 0 ? editor.linkSelection.empty()
                                      : holdsId (editor.linkSelection, endpoints[(size_t) row - 1].id);

    // A faint row fill and its separator.
    g.fillAll (juce::Colour (0x08000000));
    g.setColour (juce::Colour (0x32D5BF7A));
    g.drawLine (0.0f, (float) height - t / 2.0f, (float) width, (float) height - t / 2.0f, t);

    // The marker box.
    const auto mw = juce::jmin (r (22.0f * s), width);
    const auto e = r (5.0f * s);
    const juce::Rectangle<float> box ((float) e, (float) e, (float) juce::jmax (mw - 2 * e, 0), (float) juce::jmax (height - 2 * e, 0));
    g.setColour (juce::Colour (0x88D5BF7A));
    g.drawRoundedRectangle (box, byScale (s, 2.0f, 3.0f, 4.0f), t);

    // A selected row fills its marker box.
    auto textColour = juce::Colour (0xFFCCB57B);

    if (highlighted)
    {
        g.setColour (juce::Colour (0xFFD5BF7A));
        g.fillRoundedRectangle (box.getX() + 3.0f * s, box.getY() + 3.0f * s, juce::jmax (box.getWidth() - 6.0f * s, 0.0f),
                                juce::jmax (box.getHeight() - 6.0f * s, 0.0f), 1.5f * s);
        textColour = juce::Colour (0xFFF6F1E2);
    }

    // The name; the first row is NONE.
    const auto gap = byScale (s, 2, 3, 4);
    g.setColour (textColour);
    g.setFont (makeEditorFont (byScale (s, 10.0f, 15.0f, 20.0f), juce::Font::bold));
    g.drawFittedText (row == 0 ? juce::String ("NONE") : endpoints[(size_t) row - 1].name,
                      { mw + gap, 0, juce::jmax (width - mw - 2 * gap, 0), juce::jmax (height, 0) },
                      juce::Justification::centredLeft, 1);
}

void Editor::InstanceLinkListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    auto& endpoints = editor.instanceLinkEndpoints;
    auto& processor = editor.audioProcessor;

    if (row < 0 || row > (int) endpoints.size())
        return;

    // The processor's whole selection, saved ids of absent instances included: a click changes only its own id.
    auto selection = processor.getSelectedInstanceLinkIds();

    if (row == 0)
    {
        selection.clear();
        processor.setSelectedInstanceLinkIds (selection);
    }
    else
    {
        const auto id = endpoints[(size_t) row - 1].id;

        if (const auto found = std::find (selection.begin(), selection.end(), id); found != selection.end())
        {
            selection.erase (found);
            processor.setSelectedInstanceLinkIds (selection);
        }
        else
        {
            makeRoomForOneMoreLink (selection, processor.getInstanceLinkEndpoints());
            selection.push_back (id);
            processor.setSelectedInstanceLinkIds (selection);

            // Sixteen present links leave no room; the mode then stays as it was, in step with the list.
            if (holdsId (processor.getSelectedInstanceLinkIds(), id) && setInstanceLinkParameters (processor.parameters, true))
                editor.repaint (editor.indicatorPanelBounds);
        }
    }

    editor.refreshInstanceLinkButtonState();

    if (editor.instanceLinkList != nullptr)
        editor.instanceLinkList->repaint();
}

//==============================================================================
void Editor::handleInstanceLinkButtonClicked()
{
    const auto s = getUiScale();

    if (instanceLinkOverlayOpen)
    {
        instanceLinkOverlayOpen = false;
        if (instanceLinkList != nullptr)
            instanceLinkList->setVisible (false);
    }
    else
    {
        infoPanelOpen = false;
        sampleBrowserOpen = false;
        instanceLinkOverlayOpen = true;
        setMatrixMenuVisible (infoPanelAlpha <= 0.01f);
        refreshInstanceLinkButtonState();
        updateInstanceLinkOverlayBounds();

        if (instanceLinkList != nullptr)
        {
            instanceLinkList->updateContent();
            instanceLinkList->deselectAllRows();
            instanceLinkList->setVisible (true);
            instanceLinkList->toFront (false);
        }
    }

    repaint (instanceLinkOverlayBounds.expanded (byScale (s, 2, 3, 4)).getIntersection (getLocalBounds()));
}

void Editor::updateInstanceLinkOverlayBounds()
{
    const auto s = getUiScale();
    const auto rows = juce::jlimit (1, 12, (int) instanceLinkEndpoints.size() + 1);
    const auto rowHeight = instanceLinkList != nullptr ? instanceLinkList->getRowHeight() : byScale (s, 20, 30, 40);
    const auto b = instanceLinkButton.getBounds();

    instanceLinkOverlayBounds = { b.getX(), b.getBottom() + r (4.0f * s), b.getWidth(), 2 * r (6.0f * s) + rows * rowHeight };

    if (instanceLinkList != nullptr)
    {
        const auto p = r (3.0f * s);
        const auto& o = instanceLinkOverlayBounds;
        instanceLinkList->setBounds (o.getX() + p, o.getY() + p, juce::jmax (o.getWidth() - 2 * p, 0), juce::jmax (o.getHeight() - 2 * p, 0));
    }
}

void Editor::handleInstanceNameReturnKey() { commitInstanceNameEdit(); }

void Editor::handleInstanceNameEscapeKey()
{
    if (! instanceNameEditing)
        return;

    instanceNameEditing = false;
    instanceNameEditor.setVisible (false);
    repaint (nameCellBounds.expanded (byScale (getUiScale(), 2, 3, 4)).getIntersection (getLocalBounds()));
}

void Editor::handleInstanceNameFocusLost()
{
    if (instanceNameEditing)
        commitInstanceNameEdit();
}

//==============================================================================
// The processor's selection changes only through the list's clicks. Links to instances that are not on the bus
// (yet: a host restores instances one by one while windows may be open) are left out of what the editor shows,
// never removed from the processor's saved selection.
void Editor::refreshInstanceLinkButtonState()
{
    // Against the last selection read, so that an absent instance is not a change on every tick.
    bool changed = false;
    auto ids = audioProcessor.getSelectedInstanceLinkIds();

    if (ids != processorLinkSelection)
    {
        processorLinkSelection = ids;
        changed = true;
    }

    // The endpoints now on the bus.
    instanceLinkEndpoints.reserve ((size_t) NewProjectAudioProcessor::instanceLinkSlotCount);
    instanceLinkEndpoints = audioProcessor.getInstanceLinkEndpoints();

    // Only what is shown is pruned.
    ids.erase (std::remove_if (ids.begin(), ids.end(), [this] (std::uint64_t id)
               {
                   return std::none_of (instanceLinkEndpoints.begin(), instanceLinkEndpoints.end(),
                                        [id] (const auto& endpoint) { return endpoint.id == id; });
               }), ids.end());

    if (ids != linkSelection)
    {
        linkSelection = std::move (ids);
        changed = true;
    }

    // The mode is forced off only when the processor's own selection is empty.
    juce::String text ("LINK");

    if (processorLinkSelection.empty())
        changed = forceInstanceLinkModeOff() || changed;

    if (linkSelection.size() == 1)
    {
        for (const auto& endpoint : instanceLinkEndpoints)
            if (endpoint.id == linkSelection.front())
                text = endpoint.name;
    }
    else if (linkSelection.size() >= 2)
    {
        text = juce::String ((int) linkSelection.size()) + " LINKS";
    }

    instanceLinkButtonText = text;

    // The button's text, only when it changed.
    if (instanceLinkButton.getButtonText() != instanceLinkButtonText)
    {
        instanceLinkButton.setButtonText (instanceLinkButtonText);
        instanceLinkButton.repaint();
    }

    // An open list refreshes its rows.
    if (instanceLinkList != nullptr && instanceLinkOverlayOpen)
        instanceLinkList->updateContent();

    // A restored state (or the host) may turn linking on or off with nothing else changed.
    if (const auto linkOn = isInstanceLinkShownOn(); linkOn != shownLinkOn)
    {
        shownLinkOn = linkOn;
        changed = true;
    }

    // The indicator repaints on a change.
    if (changed)
        repaint (indicatorPanelBounds);
}

bool Editor::isInstanceLinkShownOn() const
{
    const auto* mode = audioProcessor.parameters.getRawParameterValue (VastrinParameters::instanceLinkMode);
    return ! linkSelection.empty() && mode != nullptr && r (mode->load (std::memory_order_relaxed)) == 0;
}

void Editor::beginInstanceNameEdit()
{
    const auto s = getUiScale();
    instanceNameEditing = true;

    const auto& n = nameCellBounds;
    const auto e = r (4.0f * s);
    const auto h1 = juce::jmax (n.getHeight() - 2 * e, 0);
    const auto t = juce::jmin (r (8.0f * s), h1);
    instanceNameEditor.setBounds (n.getX() + e, n.getY() + e + t, juce::jmax (n.getWidth() - 2 * e, 0), h1 - t);

    instanceNameEditor.setText (audioProcessor.getInstanceLinkName(), juce::dontSendNotification);
    instanceNameEditor.setVisible (true);
    instanceNameEditor.grabKeyboardFocus();
    instanceNameEditor.selectAll();

    repaint (nameCellBounds.expanded (byScale (s, 2, 3, 4)).getIntersection (getLocalBounds()));
}

void Editor::commitInstanceNameEdit()
{
    if (! instanceNameEditing)
        return;

    audioProcessor.setInstanceLinkName (instanceNameEditor.getText());
    instanceNameEditing = false;
    instanceNameEditor.setVisible (false);

    refreshInstanceLinkButtonState();
    repaint (indicatorPanelBounds);
}
