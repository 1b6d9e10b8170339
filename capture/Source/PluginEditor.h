#pragma once

#include "BackdropCache.h"
#include "GlowCache.h"
#include "MessageBoxLook.h"
#include "RepaintTracker.h"
#include "PluginProcessor.h"
#include "platform/WindowInput.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The capture editor's two accents, shared by its painting, panels, dialogs and looks.
inline const juce::Colour optionsGold { 0xffd9c186 };
inline const juce::Colour controlBlue { 0xff0095bf };
// The accent of each capture slot, 1 to 5.
inline const std::array<juce::Colour, 5> activeColours { juce::Colour (0xffa83902), juce::Colour (0xffa87102),
                                                         juce::Colour (0xffa2a802), juce::Colour (0xff00c179),
                                                         juce::Colour (0xffef71ff) };
// Pendrel's message boxes: those over its editor, and JUCE's own (its chooser's questions) through the
// application's default look.
inline const MessageBoxLookAndFeel::Palette messageBoxPalette { juce::Colour (0xff12110e),
                                                                optionsGold.withAlpha ((juce::uint8) 0xf5), optionsGold,
                                                                juce::Colour (0xfff6f1e2), optionsGold, true };

class MinimalAudioSettingsComponent;

// The capture application's whole interface: one component on a 700 x 304 canvas drawn at 1.0, 1.5 or 2.0
// times that size. The processor outlives it; the editor holds a plain reference. One class spread over files
// by concern: each group below names the file that holds its methods (PluginEditor.cpp holds construction and
// destruction). Message thread only.
class VelmoraautosamplerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                                public juce::Timer
{
public:
    static constexpr int designWidth = 700;
    static constexpr int designHeight = 304;
    static constexpr int numSlots = VelmoraautosamplerAudioProcessor::numCaptureSlots;

    enum UiScalePreset : int { scale100 = 0, scale150 = 1, scale200 = 2 };

    //==============================================================================
    // User presets (EditorPresets.cpp)
    struct UserPreset
    {
        juce::String name;
        std::unique_ptr<juce::XmlElement> stateXml;
        std::unique_ptr<juce::XmlElement> audioSetupXml;   // null for a preset read without one
    };

    //==============================================================================
    // Header look-and-feel (EditorHeaderLook.cpp)
    // The look of the header and footer buttons, the labels and the menus. It keeps no state: each control
    // chooses its variant through its properties ("uiScale", "scaleCornerWithUi", "buttonCornerSize",
    // "activeFillAlpha", "transparentFill", "borderUsesButtonColour", "hoverFillAlpha", "pressedFillAlpha",
    // "borderAlpha", "forceDimmed") and the IDs "uiScaleButton" (a magnifier) and "helpButton" (larger text).
    class HeaderControlLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        HeaderControlLookAndFeel();
        ~HeaderControlLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Font getLabelFont (juce::Label&) override;

        // The icon buttons (help, UI scale) draw inside their bounds less this padding on every side.
        static float iconPadding (float buttonHeight) noexcept;

        // The help button's text box and font height.
        struct HelpTextLayout
        {
            juce::Rectangle<int> box;
            float fontHeight = 0.0f;
        };
        static HelpTextLayout helpTextLayout (int buttonWidth, int buttonHeight) noexcept;
    };

    //==============================================================================
    // About overlay (EditorAbout.cpp)
    class AboutOverlayComponent : public juce::Component
    {
    public:
        explicit AboutOverlayComponent (VelmoraautosamplerAudioProcessorEditor& owner) : editor (owner) {}
        ~AboutOverlayComponent() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        VelmoraautosamplerAudioProcessorEditor& editor;
    };

    //==============================================================================
    // Dialogs (EditorDialogs.cpp)

    // The editor's own question box, laid over the whole editor: a title, a message and two or three buttons
    // whose actions the caller supplies. It swallows clicks outside its buttons and never closes itself: its owner
    // shows, lays out (`resized` of the editor) and removes it.
    class ChoiceDialogComponent : public juce::Component
    {
    public:
        ChoiceDialogComponent (juce::String title, juce::String message, juce::String button1Text,
                               juce::String button2Text, std::function<void()> action1, std::function<void()> action2,
                               juce::String button3Text, std::function<void()> action3);
        ~ChoiceDialogComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        // Return presses the button that leaves things as they are (the leftmost: CANCEL, CLOSE, OK), which is
        // marked with the Return sign; every other key does nothing. Keys never reach the editor under the box.
        bool keyPressed (const juce::KeyPress&) override;

        // The button Return presses, or null when the box shows none (the EXPORTING notice).
        juce::TextButton* getReturnButton();
        // The component property that marks the button Return presses.
        static constexpr const char* returnKeyProperty = "pressedByReturn";

        // The whole look of the dialog buttons: their own colour settings play no part.
        class ButtonLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            ~ButtonLookAndFeel() override = default;

            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                                       bool down) override;
            juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        };

        // The dialog's scale: its width over 700, limited to 1 .. 2 (the editor gives it its full bounds).
        float getDialogScale() const;
        // The centred box, in the dialog's own coordinates.
        juce::Rectangle<int> getBoxBounds() const;

        // Shared with the name dialog: the scale of a dialog `width` wide, a design length at a scale (halves to
        // the even neighbour), a centred box, and the dimmed editor with the box's fill (laid on black over another
        // box), sheen, outline and title.
        static float dialogScaleFor (int width) noexcept;
        static int scaledLength (float length, float scale) noexcept;
        static juce::Rectangle<int> centredBox (juce::Rectangle<int> dialogBounds, float width, float height, float scale);
        static void paintFrame (juce::Graphics&, juce::Rectangle<int> box, float scale, const juce::String& title,
                                juce::Rectangle<int> titleArea, bool overAnotherBox);

        juce::String title;
        juce::String message;
        std::function<void()> action1, action2, action3;
        ButtonLookAndFeel buttonLookAndFeel;
        juce::TextButton button1, button2, button3;   // button1 rightmost; button3 only when it has a text
    };

    // The editor's own box for one line of text: a title, a short message, the field, CANCEL and OK. It shares
    // the choice dialog's frame, scale and button look. OK and Return hand on the field's text as typed;
    // CANCEL, Escape and a press outside the box cancel. Its owner removes it.
    class TextInputDialogComponent : public juce::Component,
                                     private juce::FocusChangeListener
    {
    public:
        TextInputDialogComponent (VelmoraautosamplerAudioProcessorEditor& editor, juce::String title,
                                  juce::String message, juce::String initialText,
                                  std::function<void (juce::String)> onAccept, std::function<void()> onCancel);
        ~TextInputDialogComponent() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        using ButtonLookAndFeel = ChoiceDialogComponent::ButtonLookAndFeel;

        float getDialogScale() const;
        juce::Rectangle<int> getBoxBounds() const;
        void accept();
        void cancel();

        VelmoraautosamplerAudioProcessorEditor& editor;
        juce::String title;
        juce::String message;
        std::function<void (juce::String)> onAccept;
        std::function<void()> onCancel;
        ButtonLookAndFeel buttonLookAndFeel;
        juce::TextEditor textEditor;
        juce::TextButton cancelButton { "CANCEL" };
        juce::TextButton okButton { "OK" };

    private:
        // The window can get the focus back after the dialog asked for it (a menu chosen with the mouse hands
        // it to the control that had it before): the field takes it back from any control under the dialog.
        void globalFocusChanged (juce::Component* focused) override;
    };

    //==============================================================================
    // Construction and destruction (PluginEditor.cpp)
    explicit VelmoraautosamplerAudioProcessorEditor (VelmoraautosamplerAudioProcessor&);
    ~VelmoraautosamplerAudioProcessorEditor() override;

    // Keys: no control under an open box takes them. The box in front gets the focus whenever the editor gets it
    // (the window given the focus back hands it to the component that had it), and a key that reaches the editor
    // goes to that box; with no box open the editor takes the keys a clicked button would have taken, and does
    // nothing with them.
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    // The front-most open box over the editor (a question, the name dialog, the settings panel), or null.
    juce::Component* getFrontBox();
    // Whether an open box lies under `box` (a child of this editor): a box's fill lets the editor show faintly
    // through it, never another box's texts and buttons.
    bool hasBoxUnder (const juce::Component& box) const;
    // An open box that waits for an answer (not a summary or a report), or null: no export starts under one.
    juce::Component* getOpenQuestion();

    void configureButton (juce::TextButton&);
    void configureStepper (juce::Slider&, juce::Label&, const juce::String& title);
    // The stored preset as a preset in force: 1 stays 1, below 1 gives 0, above 1 gives 2.
    static UiScalePreset mapStoredUiScalePreset (int stored) noexcept;

    //==============================================================================
    // Layout and UI scale (EditorLayout.cpp)
    static float scaleForPreset (int preset) noexcept;   // 1.0, 1.5, 2.0; anything else 1.0
    void resized() override;
    void applyUiScalePreset (UiScalePreset, bool persist);
    // The three scale items, ticked by the preset in force.
    juce::PopupMenu createUiScaleMenu();
    // Shows that menu from uiScaleButton through the editor environment; a choice applies and stores it.
    void showUiScaleMenu();
    // A logical rectangle of the canvas in pixels at the scale in force.
    juce::Rectangle<int> toScaled (juce::Rectangle<int> logical) const noexcept;
    juce::Point<float> toLogical (juce::Point<float> editorPoint) const noexcept;
    // Repaints a logical rectangle at the scale in force, kept within the editor.
    void repaintLogical (juce::Rectangle<int> logical);

    //==============================================================================
    // Refresh timer, control state and device sync (EditorTimer.cpp)
    void timerCallback() override;
    // Buttons and the status line from the processor's statistics.
    void updateControlState();
    // Reloads the steppers, LISTEN, the scale and the name field after the processor state was replaced.
    void syncEditorControlsFromProcessor();
    // The tick's one copy of the processor's waveform ring and its flags, which the header display draws.
    void copyWaveformFromProcessor();
    // The tick's repaint: each painted region whose state moved since the last tick, nothing else
    // (EditorRepaints.cpp).
    void repaintChangedRegions();
    // Opens the device inputs that the slots need and passes the active inputs to the processor; a setup the
    // device refuses shows "AUDIO FALLBACK". Does nothing without a standalone holder.
    void applyCurrentSlotInputsToAudioDevice();
    // Passes the active inputs to the processor and compares the device with the one seen last; with `notify`,
    // a change forgets the learned floors (listening stops) and flashes the learn hint. The first call only
    // records the device. Does nothing without a standalone holder.
    void syncStandaloneAudioDeviceState (bool notify);
    // An open device that delivers no audio, or a device that did not open (AudioDeliveryWatch), is said once in a
    // "NO AUDIO" message box, and the footer's line (paintNoAudioLine) and the status line read "NO AUDIO" with the
    // device's name until it delivers again or another device is chosen. Nothing without the standalone
    // application's watch.
    void sayAudioDelivery();
    // LISTEN switched on and LEARN: while the watch finds the device silent or not open, says so in the "NO AUDIO"
    // box again (nothing would come to listen to or learn from) and returns true; the caller then starts nothing.
    bool sayNoAudioForRequest();
    // Takes the processor dropped because the device lost input during them, said in a "TAKE DROPPED" box naming the
    // device, with what helps (a larger buffer).
    void sayTakesLostToTheDevice();
    // A level for the status line and the cells: limited to -60..+12 dB, one decimal, "+" above 0.
    static juce::String formatMeterDb (float dB);

    //==============================================================================
    // Listening, steppers and slot names (EditorListening.cpp; LISTEN and learn are in PluginEditor.cpp)
    // The LISTEN toggle's rule: arm only with every active floor learned, a free cell and a routed slot.
    void handleListenClicked();
    // Posts a noise-floor learn request for the selected slot.
    void requestNoiseFloorLearn();
    // VELOCITY and ROUND ROBIN: both values to the processor's matrix size.
    void handleMatrixStepperChanged();
    void handleRetriggerStepperChanged();
    void selectCaptureSlot (int slot);
    void beginSlotNameEdit (int slot);
    void updateSelectedSlotNameEditorText();
    void commitSlotNameEdit();
    void cancelSlotNameEdit();

    //==============================================================================
    // Main panel painting: background and header display (EditorPaintHeader.cpp), slot rows and input meter
    // (EditorPaintSlots.cpp), take matrix and steppers (EditorPaintMatrix.cpp)
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    // The help bubble's logical box beside the mouse, kept 6 px inside the canvas.
    juce::Rectangle<int> getHelpBubbleBounds() const;
    juce::Colour getSlotColour (int slot) const;
    void drawSlotContent (juce::Graphics&, int slot, bool selected);
    void drawSlotSoloMuteButton (juce::Graphics&, juce::Rectangle<int> area, juce::StringRef label, juce::Colour colour,
                                 bool on, float alpha);
    juce::Path createActiveSlotPath (int slot, float amount) const;
    // The header display's layout in logical pixels, from displayBounds and learnButtonBounds.
    struct HeaderDisplayGeometry
    {
        float plotWidth = 0, plotHeight = 0, plotLeft = 0, centre = 0, amplitudeScale = 0;
        float notchStart = 0, notchWidth = 0, notchEnd = 0, panelTop = 0, panelHeight = 0, edgeFade = 0;
        juce::Rectangle<float> iconBox;
        juce::Rectangle<int> shhhBox;
    };
    HeaderDisplayGeometry getHeaderDisplayGeometry() const;
    // The waveform's upper and lower lines from the tick's copy of the ring, oldest point first; the learn
    // panel's notch breaks both.
    struct WaveformPaths
    {
        juce::Path upper, lower;
    };
    WaveformPaths createWaveformPaths (const HeaderDisplayGeometry&) const;
    // The steps of the paint pass.
    void paintBackground (juce::Graphics&);
    void paintBackdrop (juce::Graphics&);
    void paintHeaderDisplay (juce::Graphics&);
    void paintSlotRows (juce::Graphics&);
    void drawInputMeter (juce::Graphics&, int slot);
    void paintSteppers (juce::Graphics&);
    void paintTakeMatrix (juce::Graphics&);
    // While the device delivers no audio (silentDeviceSaid): NO AUDIO and the device's name in the footer.
    void paintNoAudioLine (juce::Graphics&);
    juce::Rectangle<float> getCellBounds (juce::Rectangle<int> area, int column, int row) const;
    juce::Colour matrixCellColour (int slot, float gainDb, float position) const;
    void drawStepperPanel (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title, int value, bool hovered);
    // The text boxes of a stepper panel, sized by its height (s = height / 33).
    struct StepperLayout
    {
        float scale = 1.0f;
        juce::Rectangle<int> title, minus, plus, value;
    };
    static StepperLayout getStepperLayout (juce::Rectangle<int> area);

    //==============================================================================
    // Mouse, hover and help hints (EditorMouse.cpp)
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void handleHelpButtonClicked();
    // The help hint for a logical mouse position; the refresh feeds it the mouse every tick in help mode.
    void updateHelpTooltip (juce::Point<float> logicalPosition);
    // The hint text for a logical point (help mode aside): the first matching area of the hint table.
    juce::String helpHintAt (juce::Point<float> logicalPosition) const;
    // The slot whose gain bar (grown by 2) is under the point; false and -1 when none.
    bool hitTestSlotGain (juce::Point<float> logicalPosition, int& slot) const;
    // The slot whose lead star (grown by 3) is under the point, -1 none.
    int hitTestLeadStar (juce::Point<float> logicalPosition) const;
    void updateManualControlHover (juce::Point<float> logicalPosition);
    void clearManualControlHover();
    // Steps a stepper down in its left 32 %, up in its right 32 %; the middle consumes the click. False when the
    // point is outside `area` or the slider is disabled.
    bool handleStepperClick (juce::Point<float> logicalPosition, juce::Rectangle<int> area, juce::Slider&);
    // The clicks on a slot's painted controls; a slot without input ignores them all.
    void handleSoloMuteClick (int slot, bool solo);
    void handleGainClick (int slot, juce::Point<float> logicalPosition);
    void handleLeadStarClick (int slot);
    void handleRowClick (int slot, juce::Point<float> logicalPosition);
    // The selected row joined to the meter column, as clicks and hints see it.
    bool selectedSlotOutlineContains (juce::Point<float> logicalPosition) const;

    //==============================================================================
    // Take matrix hit test and cell preview (PluginEditor.cpp)
    // The matrix cell under a logical point of the 700 x 304 canvas.
    bool hitTestCell (juce::Point<float> logicalPoint, int& column, int& row) const;
    // Auditions the take in the cell under a logical point; true when a preview started, or when a drag stayed
    // on the cell it already auditions.
    bool previewMatrixCellAt (juce::Point<float> logicalPoint, bool isClick);

    //==============================================================================
    // Audio settings panel (EditorAudioSettings.cpp)
    void showStandaloneAudioSettings();
    void closeStandaloneAudioSettings();

    //==============================================================================
    // Quit prompt (EditorDialogs.cpp), export flow (EditorExportFlow.cpp), clear flow (EditorClearFlow.cpp),
    // presets (EditorPresets.cpp), About (EditorAbout.cpp)

    // The quit prompt for unexported takes: EXPORT, CLOSE (quit without exporting) or CANCEL. Each button closes
    // the prompt on a later message-loop turn, calls `onFinished`, then exports or calls `onQuit`. A second call
    // while the prompt is open only brings it to the front.
    void showStandaloneUnexportedSamplesDialog (std::function<void()> onQuit, std::function<void()> onFinished);

    // EXPORT: the question about takes in disabled slots when there are such takes, then the folder chooser.
    void handleExportClicked();
    void showSaveDisabledSlotsDialog();
    void beginSave (bool includeDisabledSlots);
    // The chosen folder exists: OVERWRITE exports into it, CANCEL changes nothing.
    void askToOverwrite (const juce::File& folder, bool includeDisabledSlots);
    // The chosen folder's export: the window says EXPORTING at once, the chooser and its questions gone from the
    // screen, and the export runs once the chooser's callback has returned, blocking the message loop until the kit
    // is written.
    void startExport (const juce::File& folder, bool includeDisabledSlots);
    // After the export: the outcome is painted with the EXPORTING box still over it, undrawn, and the input made
    // until then is delivered to the box (it does nothing), then the box goes and the outcome takes what comes.
    void dropInputMadeWhileExporting();
    // The chooser's answer: exports into `folder`, shows the outcome as the status word and, when files were
    // attempted, the summary. The empty file (a cancelled chooser) changes nothing.
    void finishSave (const juce::File& folder, bool includeDisabledSlots);
    void showExportCompleteDialog (const VelmoraautosamplerAudioProcessor::ExportSummary&, const juce::File& folder,
                                   bool ok, bool includeDisabledSlots);

    // CLEAR: CLEAR ALL, CURRENT SLOT or CANCEL.
    void handleClearClicked();
    void showClearDialog();
    // CURRENT SLOT's work on the takes: silences the selected slot in every take, drops takes left without a
    // slot, re-sorts the matrix, stops any preview and recomputes the flags.
    void clearSelectedSlotSamples();

    // User presets: the file (EditorPresets.cpp), the menu and its actions (EditorPresetMenu.cpp), loading one
    // (EditorPresetLoad.cpp).
    juce::File getUserPresetsFile() const;
    // How a change of the list went: written, written after the unreadable file found at start-up was kept as a
    // backup, refused by what the file holds (nothing written, `presetsSaveProblem` says why), or not written (the
    // file on disk is unchanged).
    enum class PresetsSaveResult { saved, savedAfterBackup, refused, failed };
    // A change of the list as the file holds it; returns why it cannot be made (nothing is then written), or empty.
    using PresetsChange = std::function<juce::String (juce::XmlElement& list)>;
    // Applies `change` to the list as the file holds it at this moment and writes it; the menu then offers what
    // the file holds, refused or not. Entries this version does not show are written back as they were.
    // Every Pendrel of the user makes such a change under one lock (a file beside the file the write replaces, so
    // every link to it shares it); one that cannot have it within two seconds writes nothing and fails, saying why.
    PresetsSaveResult saveUserPresets (const PresetsChange& change);
    // Test seam: runs under the lock just before the new list replaces the file. A test holds a save there while
    // another one runs.
    static std::function<void()>& presetsReplaceSeam();
    // The changes the menu makes, to a list element as the file holds it. `putPreset` replaces the state and
    // device setup of the first shown preset of the name (exactly or ignoring case, taking the new spelling),
    // keeping what a later version wrote inside them (PresetLaterParts.h), or adds one; a blank name or no state
    // changes nothing. `renamePreset` renames the first shown preset named
    // `from` exactly, refused when there is none or another preset holds `to` (ignoring case, as the menu tells
    // names apart); `removePreset` removes the first shown preset named `name` exactly, refused when there is none.
    // Both return the refusal's text, or empty.
    static void putPreset (juce::XmlElement& list, const juce::String& name, std::unique_ptr<juce::XmlElement> state,
                           std::unique_ptr<juce::XmlElement> audioSetup, bool matchIgnoringCase);
    // `replacePreset` is putPreset on the preset named `name` exactly, refused when there is none.
    static juce::String replacePreset (juce::XmlElement& list, const juce::String& name, std::unique_ptr<juce::XmlElement> state,
                                       std::unique_ptr<juce::XmlElement> audioSetup);
    static juce::String renamePreset (juce::XmlElement& list, const juce::String& from, const juce::String& to);
    static juce::String removePreset (juce::XmlElement& list, const juce::String& name);
    static juce::String presetGoneProblem (const juce::String& name);
    // Reads the list again when the file changed since this window last read or wrote it (another Pendrel saved).
    void refreshUserPresetsIfChanged();
    // The list as the file holds it now (refreshUserPresetsIfChanged), and the name in force shown as saved only
    // while the file holds a preset of exactly that name: otherwise the settings are marked changed, as after a
    // deletion, until the next load or save. The menu runs it as it opens, the refresh timer with its check.
    void followUserPresetsFile();
    void markPresetInForceUnsavedUnlessListed();
    // A failed write or a backup in a message box: the status line is not on screen.
    void reportPresetsSave (PresetsSaveResult, const juce::String& refusedTitle = "PRESETS NOT CHANGED");
    // Reads the list; a file that cannot be read is said in a message box and leaves the list empty.
    void readUserPresets();
    // A settings file that was set aside at start, unread (settingsfiles), in a message box, once.
    void reportRefusedSettingsFiles();
    // A settings file that could not be written (settingsfiles), in a message box, once per run of failures.
    void reportSettingsSaveFailures();
    // The most user presets the file keeps: the reader's bounds for the file admit this many at their largest.
    static constexpr int maxUserPresets = 10000;
    // The presets file as this version writes it, for the reader of outside XML.
    static const xmlreader::Schema& userPresetsSchema();
    // The longest preset name the name field takes: it fits the preset menu at 100 %.
    static constexpr int maxPresetNameLength = 48;
    // The built-in preset's name, also a name no user preset may take.
    static constexpr const char* defaultPresetName = "DEFAULT";
    std::unique_ptr<juce::XmlElement> createCurrentAudioSetupXml() const;
    juce::String createCurrentPresetSnapshotXml() const;
    void updatePresetButtonText();
    // The status word of a list change: `done` when written, otherwise what became of the file.
    static juce::String presetsSaveWord (PresetsSaveResult, const juce::String& done,
                                         const juce::String& refused = "PRESETS NOT CHANGED");
    juce::PopupMenu createPresetMenu();
    void showPresetMenu();
    void handlePresetMenuResult (int result);
    void runPresetChangeWithSampleCheck (std::function<void()> change);
    void applyDefaultPreset();
    void saveCurrentPreset();
    void showSavePresetAsDialog();
    void showRenamePresetDialog();
    void deleteCurrentPreset();
    void showPresetNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                               std::function<void (juce::String)> onAccept);
    void loadUserPreset (int position);
    void showPresetFallbackDialog (const juce::StringArray& messages);

    // The logo's click: opens the About overlay, which the refresh timer then fades in; nothing while it is open.
    void openAboutOverlay();

    //==============================================================================
    // Members, in declaration order.
    VelmoraautosamplerAudioProcessor& captureProcessor;
    AboutOverlayComponent aboutOverlay { *this };
    juce::TextButton listenButton { "LISTEN" };
    juce::TextButton clearButton { "CLEAR" };
    juce::TextButton exportButton { "EXPORT" };
    juce::TextButton helpButton { "?" };
    juce::TextButton uiScaleButton;
    juce::TextButton settingsButton { "SETTINGS" };
    juce::TextButton presetButton { "DEFAULT" };
    juce::String lastDeviceSignature;
    int deviceSyncTicks = 0;
    juce::StringArray silentDeviceSaid;   // the device said to deliver nothing, while it still does not
    int takesLostSaid = 0;                // the processor's takesLostToTheDevice when last said
    juce::TextEditor slotNameEditor;
    juce::Slider velocitySlider, roundRobinSlider, retriggerSlider;
    juce::Label velocityLabel, roundRobinLabel, retriggerLabel;
    juce::Label statusLabel;

    // Logical layout of the 700 x 304 canvas (EditorLayout.cpp)
    juce::Rectangle<int> matrixBounds, bodyBounds, logoBounds, displayBounds, learnButtonBounds;
    juce::Rectangle<int> helpButtonBounds, uiScaleButtonBounds;
    std::array<juce::Rectangle<int>, numSlots> slotRowBounds, slotNameBounds, leadStarBounds, soloButtonBounds,
                                               muteButtonBounds, slotGainBounds, slotMeterBounds;
    juce::Rectangle<int> velocityStepperBounds, roundRobinStepperBounds, retriggerStepperBounds;
    // The footer's line that says the device delivers no audio, left of the preset button.
    juce::Rectangle<int> noAudioLineBounds;

    HeaderControlLookAndFeel headerLookAndFeel;
    juce::Image backgroundImage;
    // The black canvas with the background picture, resampled once per scale.
    BackdropCache backdrop;
    // Blurred glows kept while their shape stays: the waveform's on every frame, the learn hint's through its flash.
    GlowCache waveformGlow, learnHintGlow;
    std::unique_ptr<juce::Drawable> logoDrawable;
    std::unique_ptr<juce::Drawable> displayIconDrawable;
    float learnOverlayAmount = 0.0f;
    float learnOverlayContentAmount = 0.0f;
    float noiseFloorFlash = 0.0f;
    float learnHintFlash = 0.0f;
    // The waveform ring as the last tick copied it (copyWaveformFromProcessor).
    std::array<float, VelmoraautosamplerAudioProcessor::displayRingLength> waveformPoints {};
    int waveformLastIndex = -1;
    int waveformSlot = 0;
    bool waveformValid = false;
    bool waveformShowsPreview = false;
    int noiseFloorFlashSlot = -1;
    int noiseFloorFlashValue = -9999;   // -9999: not learned

    std::unique_ptr<juce::FileChooser> exportChooser;
    std::unique_ptr<ChoiceDialogComponent> clearDialog;
    std::unique_ptr<ChoiceDialogComponent> saveDisabledSlotsDialog;
    // The question about a chosen folder that exists.
    std::unique_ptr<ChoiceDialogComponent> overwriteQuestion;
    std::unique_ptr<ChoiceDialogComponent> exportCompleteDialog;
    // The box that says an export is running, without buttons; gone once the export has answered.
    std::unique_ptr<ChoiceDialogComponent> exportRunningNotice;
    std::unique_ptr<ChoiceDialogComponent> unexportedSamplesDialog;
    std::unique_ptr<ChoiceDialogComponent> presetConfirmDialog;
    std::unique_ptr<ChoiceDialogComponent> presetFallbackDialog;
    std::unique_ptr<TextInputDialogComponent> presetNameDialog;
    std::unique_ptr<MinimalAudioSettingsComponent> audioSettingsPanel;
    // The look of the message boxes shown over this editor (export and audio-settings failures).
    MessageBoxAnchor messageBoxAnchor { messageBoxPalette, designWidth };

    std::vector<UserPreset> userPresets;
    juce::String currentPresetName { "DEFAULT" };
    juce::String presetBaselineSnapshot;
    bool presetModified = false;
    int presetCheckTicks = 0;
    // The presets file found at start-up could not be read as a presets list: the next write keeps it as a backup.
    juce::File presetsBackupFile;   // the copy the last backing-up write made
    juce::String presetsSaveProblem;   // why the last write failed or was refused, when it is known
    juce::String presetsFileStamp;     // the file as this window last read or wrote it (identity, size, times)
    // The list the file held at that stamp, when it was read whole; a change under the lock starts from it while
    // the file is unchanged, and reads the file otherwise. Null after a change that was not written.
    std::unique_ptr<juce::XmlElement> presetsFileList;
    juce::String flashMessage { "READY" };
    float statusInputDb = -60.0f;
    std::array<float, numSlots> slotMeterDb { -60.0f, -60.0f, -60.0f, -60.0f, -60.0f };
    std::array<float, numSlots> slotPeakHoldDb { -60.0f, -60.0f, -60.0f, -60.0f, -60.0f };
    std::array<int, numSlots> slotPeakHoldTicks {};
    float aboutOverlayAlpha = 0.0f;
    int statusInputHoldTicks = 0;
    // The cell previewed last, column then row (-1, -1: none).
    int lastPreviewedColumn = -1;
    int lastPreviewedRow = -1;
    int nextCaptureColumn = -1, nextCaptureRow = -1;
    int selectedSlot = 0;
    int previousSelectedSlot = 0;
    int gainDragSlot = -1;
    int slotNameEditIndex = -1;
    float gainDragStartDb = 0.0f;
    float gainDragStartX = 0.0f;
    float slotSlideProgress = 1.0f;
    double slotSlideStartMs = 0.0;
    double lastSlotClickTime = 0.0;
    int lastSlotClickSlot = -1;
    std::array<float, numSlots> slotSelectAmount { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    UiScalePreset appliedUiScalePreset = scale100;
    bool aboutOverlayOpen = false;
    bool velocityStepperHovered = false, roundRobinStepperHovered = false, retriggerStepperHovered = false;
    bool captureHitActive = false;
    bool captureReady = false;
    bool helpModeEnabled = false;
    juce::String helpHintText;
    juce::Point<float> helpHintPosition;
    std::array<float, VelmoraautosamplerAudioProcessor::maxMatrixRows * VelmoraautosamplerAudioProcessor::maxMatrixColumns> cellFlash {};
    // Each cell's flash glow, which fades without changing its shape.
    std::array<GlowCache, VelmoraautosamplerAudioProcessor::maxMatrixRows * VelmoraautosamplerAudioProcessor::maxMatrixColumns> cellFlashGlows;
    // What each painted region showed at the last tick.
    RepaintTracker repaints { *this };
    // Clicks and keys that JUCE's wait for a paint read along with it (its box's OK, Escape) are handed on at once,
    // not left until the next traffic on the connection.
    platform::StrandedInputWatch strandedInputWatch;

private:
    // A visible question, name dialog or settings panel among the children.
    bool isOpenBox (const juce::Component& child) const;
    void showChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member, std::unique_ptr<ChoiceDialogComponent> dialog);
    void removeChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member);
    // A button action of the dialog held in `member`: runs `work`, sets the status word, removes the dialog and
    // refreshes the controls; without a status word it only removes the dialog. It holds the editor through a
    // safe pointer and does nothing once the editor is gone.
    using DialogMember = std::unique_ptr<ChoiceDialogComponent> VelmoraautosamplerAudioProcessorEditor::*;
    std::function<void()> makeDialogAction (DialogMember member, juce::String statusWord = {},
                                            std::function<void (VelmoraautosamplerAudioProcessorEditor&)> work = {});
    // A preset dialog's button action: on a later turn of the message loop it removes the dialog held in `member`,
    // repaints, then runs `work`; nothing once the editor is gone.
    std::function<void()> makePostedDialogAction (DialogMember member,
                                                  std::function<void (VelmoraautosamplerAudioProcessorEditor&)> work = {});

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraautosamplerAudioProcessorEditor)
};
