/*
 * Builds and tears down the plug-in's window. The constructor styles the knobs, captions, matrix
 * menu, sample browser, instance-link list and phase button, and binds knobs and toggles to the
 * processor's parameter tree through attachments. It then shows any pending status messages before
 * the 16 ms timer and the first setSize start the layout. The destructor lowers the open-editor
 * count, ends host gestures that the closing cut off, and detaches the look-and-feels before the
 * members are destroyed. The message helpers compare against the text already shown, so each held
 * message is shown, replaced or withdrawn once.
 */
#include "PluginEditor.h"
#include "AudioDeliveryWatch.h"
#include "EditorEnvironment.h"

#include "EmbeddedResources.h"
#include "KeylessButtons.h"
#include "PluginTypefaceRegistry.h"

#include <utility>

using Editor = NewProjectAudioProcessorEditor;

namespace
{
    // Tooltips for the live-mode button; which one is used depends on the button's toggle state.
    const juce::String studioModeTooltip ("Studio Mode is active.\nHigh onset precision, best for drum replacement.\n"
                                          "Click to switch to Live Mode.");
    const juce::String liveModeTooltip ("Live Mode is active.\nLow-latency detection for live performance and maximum "
                                        "responsiveness.\nOnset precision may be less accurate.\nClick to switch to "
                                        "Studio Mode.");

    void setListColours (juce::ListBox& list, juce::uint32 background, juce::uint32 outline, juce::uint32 text)
    {
        list.setColour (juce::ListBox::backgroundColourId, juce::Colour (background));
        list.setColour (juce::ListBox::outlineColourId, juce::Colour (outline));
        list.setColour (juce::ListBox::textColourId, juce::Colour (text));
    }

    void setScrollBarColours (juce::Component& target, juce::uint32 thumb, juce::uint32 background, juce::uint32 track)
    {
        target.setColour (juce::ScrollBar::thumbColourId, juce::Colour (thumb));
        target.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (background));
        target.setColour (juce::ScrollBar::trackColourId, juce::Colour (track));
    }

    // The scroll-bar colours on the list and, when asked, on both scroll bars of its viewport.
    void setListScrollBarColours (juce::ListBox& list, juce::uint32 thumb, juce::uint32 background, juce::uint32 track,
                                  bool onViewportScrollBars)
    {
        setScrollBarColours (list, thumb, background, track);

        if (! onViewportScrollBars)
            return;

        // Without a viewport, only the list's own colours are set.
        if (auto* viewport = list.getViewport())
        {
            setScrollBarColours (viewport->getVerticalScrollBar(), thumb, background, track);
            setScrollBarColours (viewport->getHorizontalScrollBar(), thumb, background, track);
        }
    }
}

//==============================================================================
Editor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), audioProcessor (owner)
{
    // The tooltip bubble: never in the way of the mouse, always on top; added after the other controls.
    tooltipBubble.setInterceptsMouseClicks (false, false);
    tooltipBubble.setAlwaysOnTop (true);
    tooltipBubble.setOpaque (true);
    tooltipBubble.setBufferedToImage (true);

    // Typefaces: Inter becomes the default face when both embedded faces exist.
    makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());

    // The first editor to open starts the meters from silence.
    if (audioProcessor.openEditorCount.fetch_add (1) == 0)
    {
        // fetch_add returns the count before this editor, so only the first open editor clears the
        // meter peaks.
        audioProcessor.inputMeterPeak.store (0.0f);
        audioProcessor.outputMeterPeak.store (0.0f);
    }

    setOpaque (true);

    // The scale all instances share.
    appliedUiScalePreset = juce::jlimit (0, 2, NewProjectAudioProcessor::getSharedUiScalePresetIndex().load());

    // Pictures; one that does not decode stays empty and painting skips it.
    backgroundImage = loadEmbeddedPng ("background.png");
    logoDrawable = loadEmbeddedSvg ("logo.svg");

    // Knobs.
    AnimatedKnobSlider* const knobs[] { &inputKnob, &thresholdKnob, &depthKnob, &holdKnob, &levelingKnob, &mixKnob, &outputKnob };

    for (auto* knob : knobs)
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00FFFFFF));
        knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFD5BF7A));
        knob->setColour (juce::Slider::thumbColourId, juce::Colour (0x992A2D34));
    }

    // These are the same look-and-feels the destructor detaches, knob by knob.
    for (auto* knob : knobs)
        knob->setLookAndFeel (&knobLookAndFeel);

    // Only the leveling knob selects: clicking it while selected clears selectedKnob, and
    // otherwise it becomes the selected knob.
    levelingKnob.onClick = [this] (AnimatedKnobSlider& clicked)
    {
        selectedKnob = (selectedKnob == &clicked) ? nullptr : &clicked;
    };

    // Captions.
    juce::Label* const labels[] { &inputLabel, &thresholdLabel, &depthLabel, &holdLabel, &levelingLabel, &mixLabel, &outputLabel };
    // Captions match the labels by index.
    const char* const captions[] { "INPUT", "THRESHOLD", "DEPTH", "HOLD", "LEVELING", "MIX", "OUTPUT" };

    for (size_t i = 0; i < std::size (labels); ++i)
        configureLabel (*labels[i], captions[i]);

    for (auto* label : labels)
        addAndMakeVisible (*label);

    for (auto* knob : knobs)
        addAndMakeVisible (*knob);

    // Buttons, the name field and the browser widgets.
    addAndMakeVisible (sampleBrowserButton);
    sampleBrowserButton.setButtonText ("SAMPLES");
    sampleBrowserButton.setClickingTogglesState (false);
    sampleBrowserButton.setLookAndFeel (&controlButtonLookAndFeel);
    sampleBrowserButton.getProperties().set ("buttonCornerSize", 6.0);

    addAndMakeVisible (uiScaleButton);
    uiScaleButton.setButtonText ({});
    uiScaleButton.setComponentID ("uiScaleButton");
    uiScaleButton.setTooltip ("UI Scale");
    uiScaleButton.setClickingTogglesState (false);
    uiScaleButton.setLookAndFeel (&controlButtonLookAndFeel);
    // Each click flips the overlay's open state.
    uiScaleButton.onClick = [this] { setUiScaleOverlayOpen (! uiScaleOverlayOpen); };

    addAndMakeVisible (autoTrimButton);
    autoTrimButton.setButtonText ("TRIM");
    autoTrimButton.setComponentID ("autoTrimButton");
    autoTrimButton.setClickingTogglesState (true);
    // Starts from the processor's saved auto-trim setting without a notification, so its click
    // handler does not fire.
    autoTrimButton.setToggleState (audioProcessor.sampleAutoTrim.load(), juce::dontSendNotification);
    autoTrimButton.setLookAndFeel (&controlButtonLookAndFeel);
    {
        // Named properties carry drawing values for the button: corner size, plain text, and alpha
        // when on, off or disabled.
        auto& buttonProperties = autoTrimButton.getProperties();
        buttonProperties.set ("buttonCornerSize", 1.0);
        buttonProperties.set ("plainButtonText", true);
        buttonProperties.set ("iconOnlyToggle", false);
        buttonProperties.set ("toggleOnAlpha", 0.85);
        buttonProperties.set ("toggleOffAlpha", 0.32);
        buttonProperties.set ("disabledVisualAlpha", 0.38);
    }

    configureMatrixMenuButton (matrixModeButton, "AUTO");
    configureMatrixMenuButton (velocityPriorityButton, "V");
    velocityPriorityButton.setClickingTogglesState (true);
    configureMatrixMenuButton (roundRobinPriorityButton, "R");
    roundRobinPriorityButton.setClickingTogglesState (true);
    configureMatrixMenuButton (matrixUndoButton, "UNDO");
    matrixUndoButton.setEnabled (false);

    for (size_t i = 0; i < matrixSlotButtons.size(); ++i)
    {
        auto& button = matrixSlotButtons[i];
        // Slot buttons read 1 up, while their handlers below get the 0-based slot index.
        configureMatrixMenuButton (button, juce::String ((int) i + 1));
        button.setClickingTogglesState (true);
        button.getProperties().set ("buttonCornerSize", 1.0);
        button.getProperties().set ("matrixSlotButton", true);
    }

    addAndMakeVisible (liveModeButton);
    liveModeButton.setComponentID ("liveModeButton");
    // The tooltip is chosen from the toggle state at this point, before the liveMode attachment
    // below sets that state.
    liveModeButton.setTooltip (liveModeButton.getToggleState() ? liveModeTooltip : studioModeTooltip);
    liveModeButton.setClickingTogglesState (true);
    liveModeButton.setLookAndFeel (&controlButtonLookAndFeel);
    liveModeButton.setEdgeIndent (3);
    liveModeButton.getProperties().set ("buttonCornerSize", 6.0);
    liveModeButton.getProperties().set ("toggleOnAlpha", 0.9);
    liveModeButton.getProperties().set ("toggleOffAlpha", 0.36);
    applyLiveModeImages();

    addAndMakeVisible (instanceLinkButton);
    instanceLinkButton.setButtonText ("LINK");
    instanceLinkButton.setClickingTogglesState (false);
    instanceLinkButton.setLookAndFeel (&controlButtonLookAndFeel);
    instanceLinkButton.getProperties().set ("buttonCornerSize", 6.0);
    instanceLinkButton.onClick = [this] { handleInstanceLinkButtonClicked(); };

    // Added hidden; the name field is shown only when called for.
    addChildComponent (instanceNameEditor);
    instanceNameEditor.setTextToShowWhenEmpty ("Instance Name", juce::Colour (0x88F6F1E2));
    // Background, outlines and shadow are transparent, so only the text shows.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        instanceNameEditor.setColour (id, juce::Colours::transparentBlack);
    instanceNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFF6F1E2));
    instanceNameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x44D5BF7A));
    instanceNameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFF6F1E2));
    instanceNameEditor.setJustification (juce::Justification::centred);
    instanceNameEditor.setFont (juce::Font (13.0f, juce::Font::bold));
    instanceNameEditor.setBorder (juce::BorderSize<int> (0));
    instanceNameEditor.setIndents (0, 0);
    instanceNameEditor.setPopupMenuEnabled (false);
    instanceNameEditor.setScrollbarsShown (false);
    instanceNameEditor.setSelectAllWhenFocused (true);
    instanceNameEditor.onReturnKey = [this] { handleInstanceNameReturnKey(); };
    instanceNameEditor.onEscapeKey = [this] { handleInstanceNameEscapeKey(); };
    instanceNameEditor.onFocusLost = [this] { handleInstanceNameFocusLost(); };
    // Keeps the processor's current link name as the name shown.
    shownInstanceName = audioProcessor.getInstanceLinkName();

    addChildComponent (sampleBrowserTitleLabel);
    sampleBrowserTitleLabel.setText ("LOAD SAMPLES", juce::dontSendNotification);
    sampleBrowserTitleLabel.setJustificationType (juce::Justification::centredLeft);
    sampleBrowserTitleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFF6F1E2));
    sampleBrowserTitleLabel.setFont (juce::Font (11.0f, juce::Font::bold));

    addChildComponent (sampleBrowserPathBar);
    sampleBrowserPathBar.setInterceptsMouseClicks (true, true);
    sampleBrowserPathBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    sampleBrowserPathBar.onClick = [this] { showSampleBrowserPathMenu(); };

    // The browser's buttons: text, the BIN styling flags and the handler.
    struct BrowserButton
    {
        juce::TextButton& button;
        const char* text;
        bool binAction, primaryAction, closeAction;
        std::function<void()> onClick;
    };

    // Each entry's flags mark the button as a bin action, the primary action or the close action.
    const BrowserButton browserButtons[] {
        { loadBinButton, "LOAD BIN", true, true, false, [this] { handleLoadBinClicked(); } },
        { browserCancelButton, "", true, false, true, [this] { closeSampleBrowser(); } },
        { browserBackButton, "<", false, false, false, [this] { handleBrowserBackClicked(); } },
        { browserUpButton, "UP", false, false, false, [this] { handleBrowserUpClicked(); } },
        { browserPlacesButton, "PLACES", false, false, false, [this] { showSampleBrowserPlacesMenu(); } },
        { browserPreviewButton, "PREVIEW", false, false, false, [this] { handleBrowserPreviewClicked(); } },
        { addSelectedToBinButton, "ADD SEL", false, false, false, [this] { handleAddSelectedToBinClicked(); } },
        { addAllToBinButton, "ADD ALL", false, false, false, [this] { handleAddAllToBinClicked(); } },
        { removeFromBinButton, "REMOVE", true, false, false, [this] { handleRemoveFromBinClicked(); } },
        { clearBinButton, "CLEAR", true, false, false, [this] { handleClearBinClicked(); } },
    };

    for (const auto& entry : browserButtons)
    {
        addChildComponent (entry.button);
        entry.button.setButtonText (entry.text);
        entry.button.setLookAndFeel (&controlButtonLookAndFeel);

        if (entry.binAction)
            entry.button.getProperties().set ("browserBinAction", true);
        if (entry.primaryAction)
            entry.button.getProperties().set ("browserPrimaryAction", true);
        if (entry.closeAction)
            entry.button.getProperties().set ("browserCloseAction", true);

        // The preview button is the only browser toggle, and it starts on.
        if (&entry.button == &browserPreviewButton)
        {
            browserPreviewButton.setClickingTogglesState (true);
            browserPreviewButton.setToggleState (true, juce::dontSendNotification);
        }

        // The handler is copied out of the table, so it outlives the local array.
        entry.button.onClick = entry.onClick;
    }

    addChildComponent (binLabel);
    binLabel.setText ("BIN", juce::dontSendNotification);
    binLabel.setJustificationType (juce::Justification::centredLeft);
    binLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFC48768));
    binLabel.setFont (juce::Font (10.0f, juce::Font::bold));

    // Lists.
    for (int i = 0; i < 4; ++i)
    {
        // Each of the four columns gets its own model with its column index; the bin uses the same
        // model type with index -1.
        auto& model = browserColumnModels[(size_t) i];
        auto& list = browserColumnLists[(size_t) i];
        model = std::make_unique<SampleBrowserColumnModel> (*this, i);
        // The list box is handed the model by raw pointer and does not own it, so the model is
        // built first.
        list = std::make_unique<juce::ListBox> ("SampleBrowserColumn" + juce::String (i), model.get());
        addChildComponent (*list);
        list->setRowHeight (19);
        list->setMultipleSelectionEnabled (true);
        setListColours (*list, 0x22000000, 0x66D5BF7A, 0xFFF6F1E2);
        setListScrollBarColours (*list, 0xFFD9C186, 0x22000000, 0x33D9C186, true);
    }

    binListModel = std::make_unique<SampleBrowserColumnModel> (*this, -1);
    binList = std::make_unique<juce::ListBox> ("SampleBrowserBin", binListModel.get());
    addChildComponent (*binList);
    binList->setRowHeight (19);
    binList->setMultipleSelectionEnabled (true);
    setListColours (*binList, 0xFF06080C, 0xFF1E222A, 0xFFC48768);
    setListScrollBarColours (*binList, 0xFF8F2F2F, 0xFF06080C, 0xFF1E222A, true);

    instanceLinkListModel = std::make_unique<InstanceLinkListModel> (*this);
    instanceLinkList = std::make_unique<juce::ListBox> ("InstanceLinkList", instanceLinkListModel.get());
    addChildComponent (*instanceLinkList);
    instanceLinkList->setRowHeight (20);
    // The link list allows one selected row at a time.
    instanceLinkList->setMultipleSelectionEnabled (false);
    setListColours (*instanceLinkList, 0x33000000, 0x66D5BF7A, 0xFFF6F1E2);
    // Unlike the other lists, the viewport's own scroll bars keep their colours here.
    setListScrollBarColours (*instanceLinkList, 0xFF8F2F2F, 0xFF06080C, 0xFF1E222A, false);

    // The phase button, off until its attachment below sets it.
    addAndMakeVisible (phaseButton);
    phaseButton.setButtonText ({});
    phaseButton.setComponentID ("phaseButton");
    phaseButton.setClickingTogglesState (true);
    phaseButton.setToggleState (false, juce::dontSendNotification);
    phaseButton.setLookAndFeel (&controlButtonLookAndFeel);

    // The bubble, then the attachments, each of which sets its control from the parameter.
    addChildComponent (tooltipBubble);
    addChildComponent (messageBoxAnchor);

    auto& tree = audioProcessor.parameters;
    // Parameter IDs match the knobs by index: threshold drives "detail", depth drives
    // "sensitivity" and hold drives "retrigger".
    const char* const knobParameters[] { "inputGain", "detail", "sensitivity", "retrigger", "leveling", "mix", "output" };

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        // A knob whose parameter is absent stays unbound, but it still gets the gesture handlers
        // below, with a null parameter.
        if (tree.getParameter (knobParameters[i]) != nullptr)
            knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, knobParameters[i], *knobs[i]);

        // A drag the window's closing cuts off is ended by the destructor, as a release would.
        knobs[i]->onDragStart = [this, i, parameter = tree.getParameter (knobParameters[i])] { knobGestureParameters[i] = parameter; };
        // A finished drag clears the record, so the destructor does not end that gesture again.
        knobs[i]->onDragEnd = [this, i] { knobGestureParameters[i] = nullptr; };
    }

    if (tree.getParameter ("liveMode") != nullptr)
        liveModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "liveMode", liveModeButton);

    if (tree.getParameter ("phaseInvert") != nullptr)
        phaseInvertAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "phaseInvert", phaseButton);

    // The phase button only shows the saved "phaseInvert": opening the window changes neither the sound nor
    // the host's project.

    // Handlers of the matrix menu and the browser button.
    autoTrimButton.onClick = [this] { handleAutoTrimClicked(); };
    matrixModeButton.onClick = [this] { handleMatrixModeClicked(); };
    velocityPriorityButton.onClick = [this] { handlePriorityClicked (NewProjectAudioProcessor::MatrixAutoPriority::velocityPriority); };
    roundRobinPriorityButton.onClick = [this] { handlePriorityClicked (NewProjectAudioProcessor::MatrixAutoPriority::roundRobinPriority); };

    for (size_t i = 0; i < matrixSlotButtons.size(); ++i)
        matrixSlotButtons[i].onClick = [this, slot = (int) i] { handleMatrixSlotClicked (slot); };

    matrixUndoButton.onClick = [this] { handleMatrixUndoClicked(); };
    sampleBrowserButton.onClick = [this] { handleSampleBrowserButtonClicked(); };

    // No button takes the keyboard: a button draws no focus, so Return or Space would press the one clicked
    // last unseen (Live Mode changing the latency). Keys go to the name field and the browser's lists only.
    withEveryButton (*this, [] (juce::Button& button)
    {
        button.setWantsKeyboardFocus (false);
        button.setMouseClickGrabsKeyboardFocus (false);
    });

    // A host's window may move the editor's window without telling it: where it lies is read again before
    // anything is placed by screen position.
    addMouseListener (&embeddedWindowTracker, true);

    // The matrix menu and the LINK button start from the processor's state.
    refreshMatrixMenuButtons();
    // Runs after every control exists, so the refreshes find them.
    refreshInstanceLinkButtonState();

    // The missing-sample message (before the first layout: it shows once the timer fades it in). A settings
    // file set aside unread or not saved (by this process, before any editor), and a host's state refused, are
    // held over it until dismissed: each is said once only.
    if (const auto missing = countMissingCellsOfActiveSlot(); missing > 0)
        showSampleStatusOverlay (SampleStatusOverlayTarget::matrix, formatMissingSampleMessage (missing));

    showSettingsFileMessages();
    sayRefusedState();

    // About 60 ticks a second.
    startTimer (16);

    // The size runs the first layout.
    const auto scale = getUiScale();
    // The size scales the design size and rounds it; for example, a design width of 800 at scale
    // 1.5 would give 1200.
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));
}

Editor::~NewProjectAudioProcessorEditor()
{
    // Never below zero, whatever order hosts destroy editors in.
    if (audioProcessor.openEditorCount.fetch_sub (1) <= 1)
        audioProcessor.openEditorCount.store (0);

    // A press the closing cut off would leave its gesture open in the host (a knob, the filter cells, the curve).
    endOpenGestures();

    // Undoes the listener added in the constructor.
    removeMouseListener (&embeddedWindowTracker);

    // The native panel goes without calling back into this editor.
    if (nativeUiScalePopup != nullptr)
        nativeUiScalePopup->tearDown();

    // The fallback callout: its later close handler finds this editor gone.
    if (auto* box = uiScaleCalloutBox.getComponent())
    {
        // The look-and-feel is cleared before the box is dismissed, so the dismissed box does not
        // keep pointing at this editor's look-and-feel.
        box->setLookAndFeel (nullptr);
        box->dismiss();
    }

    // Look-and-feels are declared after the controls, so they die first: detach them now.
    for (auto* knob : { &inputKnob, &thresholdKnob, &depthKnob, &holdKnob, &levelingKnob, &mixKnob, &outputKnob })
        knob->setLookAndFeel (nullptr);

    // Every button that was given a look-and-feel in the constructor is reset here.
    for (auto* button : { &sampleBrowserButton, &uiScaleButton, &autoTrimButton, &matrixModeButton,
                          &velocityPriorityButton, &roundRobinPriorityButton, &matrixUndoButton })
        button->setLookAndFeel (nullptr);

    for (auto& button : matrixSlotButtons)
        button.setLookAndFeel (nullptr);

    liveModeButton.setLookAndFeel (nullptr);
    instanceLinkButton.setLookAndFeel (nullptr);

    for (auto* button : { &loadBinButton, &browserCancelButton, &browserBackButton, &browserUpButton,
                          &browserPlacesButton, &browserPreviewButton, &addSelectedToBinButton, &addAllToBinButton,
                          &removeFromBinButton, &clearBinButton, &phaseButton })
        button->setLookAndFeel (nullptr);

    // The members go in reverse order, then the timer base stops the timer.
}

// A host's wrapper puts the editor into a component of its own that fills the host's window: keys the editor
// leaves unused reach that one last.
void Editor::parentHierarchyChanged()
{
    // The base handling runs first; then the key forwarding follows the new parent, which may
    // change each time the hierarchy does.
    juce::AudioProcessorEditor::parentHierarchyChanged();
    unusedKeysToHost.follow (*this);
}

void Editor::endOpenGestures()
{
    // std::exchange clears each entry before ending it, so a second call ends nothing twice.
    for (auto& parameter : knobGestureParameters)
        if (auto* open = std::exchange (parameter, nullptr))
            open->endChangeGesture();

    endPointerGestures();
}

void Editor::endPointerGestures()
{
    auto& tree = audioProcessor.parameters;
    // Drag mode 1 ends the high-pass gesture and any other nonzero mode ends the low-pass one; the
    // mode then returns to 0.
    if (filterDragMode != 0)
        if (auto* filter = tree.getParameter (filterDragMode == 1 ? VastrinParameters::inputHPF : VastrinParameters::inputLPF))
            filter->endChangeGesture();
    filterDragMode = 0;

    // The flag is cleared whether or not the curve parameter exists.
    if (std::exchange (velocityCurveDragActive, false))
        if (auto* curve = tree.getParameter (VastrinParameters::velocityCurve))
            curve->endChangeGesture();
}

//==============================================================================
void Editor::configureLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFC9C9C9));
    const auto font = label.getFont();
    // The font height becomes two thirds, rounded; for example, 15 becomes 10.
    label.setFont (font.withHeight ((float) juce::roundToInt (font.getHeight() / 1.5f)));
}

void Editor::configureMatrixMenuButton (juce::TextButton& button, const juce::String& text)
{
    // Adds the button as visible itself, so callers only set the differences.
    addAndMakeVisible (button);
    button.setButtonText (text);
    button.setClickingTogglesState (false);
    button.setLookAndFeel (&controlButtonLookAndFeel);

    auto& buttonProperties = button.getProperties();
    buttonProperties.set ("buttonCornerSize", 1.0);
    buttonProperties.set ("plainButtonText", true);
    buttonProperties.set ("toggleOnAlpha", 0.85);
    buttonProperties.set ("toggleOffAlpha", 0.32);
    buttonProperties.set ("disabledVisualAlpha", 0.38);
}

void Editor::applyLiveModeImages()
{
    // Normal, over, down, disabled, normal on, over on, down on: the icon in each state's colour.
    const juce::Colour red (0xFFE75959);
    // The colours follow the setImages argument order: normal, over, down, disabled, then the
    // three on states.
    const juce::Colour colours[] { juce::Colour (0x5CD5BF7A), juce::Colour (0x8FD5BF7A), juce::Colour (0xB8D5BF7A),
                                   juce::Colour (0x33D5BF7A), juce::Colour (0xF2E75959),
                                   red.interpolatedWith (juce::Colours::white, 0.18f),
                                   red.interpolatedWith (juce::Colours::white, 0.3f) };

    std::unique_ptr<juce::Drawable> images[std::size (colours)];

    // Each state loads its own copy of the icon, and a copy that fails to decode stays null.
    for (size_t i = 0; i < std::size (colours); ++i)
        if ((images[i] = loadEmbeddedSvg ("live_mode_icon.svg")) != nullptr)
            images[i]->replaceColour (juce::Colour (0xFFD9C186), colours[i]);

    // The button keeps its own copies; the disabled image serves both disabled states.
    if (images[0] != nullptr)
        liveModeButton.setImages (images[0].get(), images[1].get(), images[2].get(), images[3].get(),
                                  images[4].get(), images[5].get(), images[6].get(), images[3].get());
}

int Editor::countMissingCellsOfActiveSlot() const
{
    // The slot index is limited to the valid range before it indexes matrixSlots, and the matrix
    // mutex is held while the cells are read.
    const auto slot = NewProjectAudioProcessor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    int missing = 0;

    const std::lock_guard<std::mutex> lock (audioProcessor.matrixMutex);

    for (const auto& cell : audioProcessor.matrixSlots[(size_t) slot].playingState().cells)
        missing += NewProjectAudioProcessor::isMissingCell (cell) ? 1 : 0;

    return missing;
}

juce::String Editor::formatRefusedSettingsMessage (const std::vector<settingsfiles::Refused>& refused)
{
    // Files without a backup count toward "file"/"files" but are not listed; each folder is listed
    // once.
    juce::StringArray kept, folders;
    for (const auto& file : refused)
    {
        if (file.backup != juce::File())
        {
            kept.add (file.backup.getFileName());
            folders.addIfNotAlreadyThere (file.backup.getParentDirectory().getFullPathName());
        }
    }

    // The dash is U+2014.
    auto text = juce::String (refused.size() == 1 ? "Settings file" : "Settings files")
              + juce::String (juce::CharPointer_UTF8 (" unreadable \xe2\x80\x94 defaults in use"));

    // With no backup kept, for example "Settings file unreadable — defaults in use, not saved".
    if (kept.isEmpty())
        return text + ", not saved";

    // The folder on a line of its own, so the box shows it whole.
    return text + (kept.size() == 1 ? "; old file kept as " : "; old files kept as ") + kept.joinIntoString (", ") + " in\n"
         + folders.joinIntoString ("\n");
}

// Reason, full path and the retry note each go on a line of their own.
juce::String Editor::formatSettingsSaveFailureMessage (const settingsfiles::SaveFailure& failure)
{
    // The dash is U+2014.
    return juce::String (juce::CharPointer_UTF8 ("Settings not saved \xe2\x80\x94 ")) + failure.reason + "\n"
         + failure.file.getFullPathName() + "\nSaved again at the next change";
}

void Editor::showSettingsFileMessages()
{
    // All refused files share one held message, while each save failure gets a held message of its
    // own.
    if (const auto refused = settingsfiles::takeRefusedFiles(); ! refused.empty())
        showHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, formatRefusedSettingsMessage (refused));

    for (const auto& failure : settingsfiles::takeSaveFailures())
        showHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, formatSettingsSaveFailureMessage (failure));
}

juce::String Editor::formatRefusedStateMessage (const juce::String& reason)
{
    // The dash is U+2014.
    return juce::String (juce::CharPointer_UTF8 ("Saved state not restored \xe2\x80\x94 ")) + reason
         + "; it is kept in the project beside the current settings, which are saved as they are";
}

juce::String Editor::formatSilentDeviceMessage (const juce::StringArray& silentDevice)
{
    // The device description comes from the watch, followed by where to pick another device.
    return AudioDeliveryWatch::describe (silentDevice) + "\nChoose another one under Options, Audio/MIDI Settings";
}

void Editor::sayAudioDelivery()
{
    // Without an installed watch, nothing is said.
    auto* watch = AudioDeliveryWatch::getInstalled();

    if (watch == nullptr)
        return;

    const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();

    // The device is looked at no more than once every deliveryLookMs.
    if (now - lastDeliveryLookMs < deliveryLookMs)
        return;

    lastDeliveryLookMs = now;
    const auto silent = watch->findSilentDevice (now);
    const auto text = silent.isEmpty() ? juce::String() : formatSilentDeviceMessage (silent);

    // An unchanged text, including empty after empty, neither repeats nor withdraws a message.
    if (text == saidSilentDeviceText)
        return;

    // The old message is withdrawn before the new one is held; exchange leaves the remembered text
    // empty in between.
    if (saidSilentDeviceText.isNotEmpty())
        withdrawHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, std::exchange (saidSilentDeviceText, {}));

    saidSilentDeviceText = text;

    if (text.isNotEmpty())
        showHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, text);
}

bool Editor::sayRefusedState()
{
    const auto count = audioProcessor.getRefusedStateCount();

    // The same count means no new refusal; the only possible change then is that the reason has
    // cleared.
    if (count == saidRefusedStateCount)
    {
        // The host restored another state: the refused bytes are no longer carried, and the message no longer true.
        if (saidRefusedStateText.isNotEmpty() && audioProcessor.getRefusedStateReason().isEmpty())
        {
            withdrawHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, saidRefusedStateText);
            saidRefusedStateText = {};
        }

        return false;
    }

    // The count is recorded even when no message follows, so the same refusal is never handled
    // twice.
    saidRefusedStateCount = count;
    const auto reason = audioProcessor.getRefusedStateReason();

    // A later refusal's message takes the place of an earlier one's.
    if (saidRefusedStateText.isNotEmpty())
        withdrawHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, std::exchange (saidRefusedStateText, {}));

    // Replaced already (another state restored since): nothing stands to be said.
    if (reason.isEmpty())
        return false;

    saidRefusedStateText = formatRefusedStateMessage (reason);
    showHeldSampleStatusOverlay (SampleStatusOverlayTarget::matrix, saidRefusedStateText);
    return true;
}

juce::String Editor::formatMissingSampleMessage (int missingCount)
{
    // The dash is U+2014.
    const juce::String rest (juce::CharPointer_UTF8 (missingCount == 1 ? " sample missing \xe2\x80\x94 double-click to locate"
                                                                     : " samples missing \xe2\x80\x94 double-click to locate"));
    // For example, 3 gives "3 samples missing — double-click to locate".
    return juce::String (missingCount) + rest;
}
