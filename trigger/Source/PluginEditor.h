#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "BackdropCache.h"
#include "MessageBoxLook.h"
#include "RepaintTracker.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"
#include "platform/BrowserPlaces.h"
#include "platform/EmbeddedWindow.h"
#include "platform/HostKeys.h"
#include "platform/WindowInput.h"
#include "platform/NativeUiScalePopup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A timed message over the matrix or the BIN list (EditorStatusOverlays.cpp), or a held one that stays until a
// click on it dismisses it.
struct SampleStatusOverlay
{
    juce::String text;
    float alpha = 0.0f;
    float secondsLeft = 0.0f;
    bool visible = false;
    bool held = false;            // the message shown is heldTexts[0], counting no time
    juce::StringArray heldTexts;  // held messages not yet dismissed, oldest first; a timed one shows over them
};

// Takes the click that dismisses a held status message, above the controls under its box.
struct SampleStatusOverlayClickArea final : juce::Component
{
    std::function<void()> onClick;
    void mouseUp (const juce::MouseEvent& event) override
    {
        if (onClick && ! event.mouseWasDraggedSinceMouseDown())
            onClick();
    }
};

// The plug-in's editor: one per open view; the processor outlives it. One class spread over files by concern:
// each group below names the file that holds its methods, in the order of the member list (PluginEditor.cpp
// holds construction and destruction). Everything runs on the message thread.
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::FileDragAndDropTarget,
                                       public juce::Timer
{
public:
    static constexpr int designWidth = 700;
    static constexpr int designHeight = 400;

    //==============================================================================
    // Knob and live-mode button components (EditorKnobs.cpp)
    class AnimatedKnobSlider : public juce::Slider
    {
    public:
        AnimatedKnobSlider() = default;
        ~AnimatedKnobSlider() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        float hoverAmount = 0.0f;      // eased by the editor's timer
        float selectedAmount = 0.0f;   // eased by the editor's timer
        std::function<void (AnimatedKnobSlider&)> onClick;
        bool clickArmed = false;
    };

    class LiveModeDrawableButton : public juce::DrawableButton
    {
    public:
        using juce::DrawableButton::DrawableButton;
        ~LiveModeDrawableButton() override = default;

        juce::Rectangle<float> getImageBounds() const override;
    };

    //==============================================================================
    // Tooltips (EditorTooltips.cpp)
    struct TooltipTarget
    {
        juce::String id;
        juce::String text;
        juce::Rectangle<int> bounds;
    };

    class TooltipBubble : public juce::Component
    {
    public:
        ~TooltipBubble() override = default;
        void paint (juce::Graphics&) override;

        float uiScale = 1.0f;
        juce::String text;
    };

    //==============================================================================
    // Status overlays (EditorStatusOverlays.cpp)
    enum class SampleStatusOverlayTarget { matrix, bin };

    //==============================================================================
    // Look-and-feels: knobs (EditorKnobLook.cpp), buttons (EditorButtonLook.cpp), the UI-scale callout
    // (EditorUiScale.cpp) and the browser's menus (EditorBrowserLook.cpp)
    class KnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~KnobLookAndFeel() override = default;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    class ControlButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~ControlButtonLookAndFeel() override = default;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    class UiScaleCalloutLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~UiScaleCalloutLookAndFeel() override = default;
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
        float getCallOutBoxCornerSize (const juce::CallOutBox&) override;

        float uiScale = 1.0f;
    };

    class SampleBrowserPopupLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SampleBrowserPopupLookAndFeel();
        ~SampleBrowserPopupLookAndFeel() override = default;

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        juce::Font getPopupMenuFont() override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
        int getPopupMenuBorderSize() override;

        float uiScale = 1.0f;   // drawn as 1..2
    };

    //==============================================================================
    // Instance-link list (EditorInstanceLink.cpp)
    class InstanceLinkListModel : public juce::ListBoxModel
    {
    public:
        explicit InstanceLinkListModel (NewProjectAudioProcessorEditor& owner) : editor (owner) {}
        ~InstanceLinkListModel() override = default;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        NewProjectAudioProcessorEditor& editor;
    };

    //==============================================================================
    // Sample browser lists and path bar (EditorBrowserColumns.cpp, EditorBrowserPlaces.cpp)
    class SampleBrowserColumnModel : public juce::ListBoxModel
    {
    public:
        // columnIndex 0..3 for the browser columns, -1 for the BIN.
        SampleBrowserColumnModel (NewProjectAudioProcessorEditor& owner, int column) : editor (owner), columnIndex (column) {}
        ~SampleBrowserColumnModel() override = default;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;
        bool isOnFavoriteStar (const juce::MouseEvent&) const;

        NewProjectAudioProcessorEditor& editor;
        const int columnIndex;
    };

    class SampleBrowserPathBar : public juce::Component
    {
    public:
        ~SampleBrowserPathBar() override = default;

        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void setPathText (const juce::String& text);

        std::function<void()> onClick;
        juce::String pathText;
    };

    //==============================================================================
    // Construction and destruction (PluginEditor.cpp)
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor&);
    ~NewProjectAudioProcessorEditor() override;

    // The knob captions' set-up.
    static void configureLabel (juce::Label&, const juce::String& text);
    // The matrix menu buttons' shared set-up.
    void configureMatrixMenuButton (juce::TextButton&, const juce::String& text);
    // The live-mode button's eight state images from the embedded icon.
    void applyLiveModeImages();
    // Missing cells of the active slot's playing matrix: occupied, and flagged missing or without a decoded sample.
    int countMissingCellsOfActiveSlot() const;
    static juce::String formatMissingSampleMessage (int missingCount);
    // Settings files set aside unread at start (SettingsFiles.h), as the status overlay says it.
    static juce::String formatRefusedSettingsMessage (const std::vector<settingsfiles::Refused>&);
    static juce::String formatSettingsSaveFailureMessage (const settingsfiles::SaveFailure&);
    // The line for a host's state the processor refused, `reason` being the reader's.
    static juce::String formatRefusedStateMessage (const juce::String& reason);
    // Says a refusal the processor made since the last one said (the constructor, each tick); true when it did.
    bool sayRefusedState();
    // The held line for a standalone program's device that delivers no audio (AudioDeliveryWatch).
    static juce::String formatSilentDeviceMessage (const juce::StringArray& silentDevice);
    // Holds that line over the matrix while the standalone program's open device delivers no audio, and takes it
    // back once it delivers or another device is chosen; looks every `deliveryLookMs` (each tick calls it).
    // Nothing in a plug-in, where no watch is installed.
    void sayAudioDelivery();
    static constexpr double deliveryLookMs = 250.0;

    //==============================================================================
    // Matrix menu buttons (EditorMatrixMenu.cpp)
    void refreshMatrixMenuButtons();
    void setMatrixMenuVisible (bool visible);
    void updateMatrixMenuVisibility();
    void handleAutoTrimClicked();
    void handleMatrixUndoClicked();
    void handleMatrixModeClicked();
    void handlePriorityClicked (NewProjectAudioProcessor::MatrixAutoPriority);
    void handleMatrixSlotClicked (int slot);
    // The WAVE cell's envelope emptied; the timer fills it again.
    void clearWavePreview();
    // Repaints `area` grown by `margin` on every side, clipped to the editor.
    void repaintGrown (juce::Rectangle<int> area, int margin);

    //==============================================================================
    // Instance-link list and name field (EditorInstanceLink.cpp)
    void handleInstanceLinkButtonClicked();
    void updateInstanceLinkOverlayBounds();
    void handleInstanceNameReturnKey();
    void handleInstanceNameEscapeKey();
    void handleInstanceNameFocusLost();

    //==============================================================================
    // UI-scale chooser (EditorUiScale.cpp; the native panel is platform/NativeUiScalePopup)
    void setUiScaleOverlayOpen (bool open);
    void chooseUiScalePreset (int row);
    void markUiScaleOverlayClosed();

    //==============================================================================
    // Layout and UI scaling (EditorLayout.cpp)
    struct MatrixLayout
    {
        float originX = 0.0f, originY = 0.0f, gridWidth = 0.0f, gridHeight = 0.0f;
        float cellWidth = 0.0f, cellHeight = 0.0f, gap = 0.0f;
    };

    static float scaleForPreset (int preset) noexcept;   // 1.0, 1.5, 2.0 for 0, 1, 2; anything else 1.0
    float getUiScale() const noexcept { return scaleForPreset (appliedUiScalePreset); }
    void resized() override;
    void parentHierarchyChanged() override;
    void refreshScaledComponentMetrics();
    juce::Rectangle<int> scaledRect (juce::Rectangle<int> base) const;
    static MatrixLayout computeMatrixLayout (juce::Rectangle<int> area, float scale);
    static float getComponentUiScale (const juce::Component&);

    //==============================================================================
    // Matrix view painting (EditorMatrixPaint.cpp)
    void paint (juce::Graphics&) override;
    juce::Colour getMatrixSlotColour (int slot, bool active) const;
    void drawMatrix (juce::Graphics&);
    void drawVelocityCurvePanel (juce::Graphics&) const;
    void drawInformationPanel (juce::Graphics&, float alpha) const;
    void drawBrowserBackdrop (juce::Graphics&, float alpha) const;
    void drawInstanceLinkBackdrop (juce::Graphics&) const;
    // Everything the panels' fade changes: the content drawn under their opacity (matrix, curve, indicators,
    // scope and the I/O meters, which sit outside the content area) and the panels with their borders.
    juce::Rectangle<int> getContentFadeArea() const;
    // The velocity curve's shape of t in 0..1 for a curve of -1..1 (the cell colours and the VEL CURVE panel).
    static float shapeVelocityCurve (float t, float curve) noexcept;

    // A blurred rectangle made once per size and radius; every cell's glow or flash is this mask in its colour.
    struct GlowStamp
    {
        juce::Image mask;   // single channel
        float width = 0.0f, height = 0.0f;
        int radius = 0;
    };

    //==============================================================================
    // Scope, meters and indicator painting (EditorScopePaint.cpp)
    void drawStatusIndicators (juce::Graphics&, juce::Rectangle<int> area);
    void drawScope (juce::Graphics&, juce::Rectangle<int> area);
    void drawGainMeters (juce::Graphics&, juce::Rectangle<int> area);

    //==============================================================================
    // Refresh timer (EditorTimer.cpp)
    void timerCallback() override;
    void updateMeterBallistics();
    // Drains the scope ring into the columns and flashes the cells of started voices; true when one flashed.
    bool drainScopeFrames (int shapeColumns);
    int buildWavePreviewEnvelope();
    bool updateSampleBrowserFade();

    //==============================================================================
    // Mouse handling (EditorMouse.cpp)
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTestIndicatorCell (juce::Point<float>, juce::Rectangle<int>& cellBounds) const;
    bool hitTestMatrixCell (juce::Point<float>, int& velocityStep, int& roundRobinRow) const;
    bool hitTestMatrixRangeHandle (juce::Point<float>, bool& isStartHandle) const;
    void ensureMatrixRangeVisibleColumns (int unused);
    void updateMatrixRangeHandleDrag (juce::Point<float>);
    bool previewMatrixCellAt (juce::Point<float>, bool force);
    void cycleChoiceParameter (const juce::String& parameterID);
    bool forceInstanceLinkModeOff();

    //==============================================================================
    // Matrix change snapshots and cell flashes (EditorMatrixChanges.cpp)
    using MatrixFileSnapshot = std::array<juce::String, NewProjectAudioProcessor::matrixCellCount>;
    MatrixFileSnapshot captureVisibleMatrixFiles (int slot) const;
    void flashChangedMatrixCells (const MatrixFileSnapshot& before, int slot);
    bool getLoadedMatrixVelocityStepRange (int& first, int& end) const;

    //==============================================================================
    // Link button state and instance name editing (EditorInstanceLink.cpp)
    void refreshInstanceLinkButtonState();
    // What the LINK cell shows: a present instance linked and the mode "Hard".
    bool isInstanceLinkShownOn() const;
    void beginInstanceNameEdit();
    void commitInstanceNameEdit();

    //==============================================================================
    // Tooltips (EditorTooltips.cpp)
    bool getTooltipForPoint (juce::Point<int>, TooltipTarget&) const;
    void updateTooltipBubble (juce::Point<int> mouse);
    static juce::Font getTooltipFont (float scale);
    static juce::StringArray wrapTooltipText (const juce::String&, const juce::Font&, int maxWidth);
    // A row of a browser column (0..3) or of the BIN (-1) whose name is cut off; rowHit tells whether the point
    // lay on a row holding a file, cut off or not.
    bool tooltipFromListRow (const juce::ListBox*, int column, const juce::String& idPrefix, juce::Point<int>,
                             TooltipTarget&, bool& rowHit) const;
    juce::String describeMatrixCellForTooltip (int velocityStep, int roundRobinRow, juce::String& id) const;
    // The width a tooltip's lines wrap to at the editor's size and scale.
    int getTooltipWrapWidth() const;
    // prefix + the file's full path, its folders shortened after the first one ("/home/…ick In/kick.wav") until
    // the line is at most maxWidth wide in the font; the file name is kept whole.
    static juce::String fitTooltipPath (const juce::String& prefix, const juce::File&, const juce::Font&, int maxWidth);
    static juce::String formatTooltipGain (float linearLevel);
    void hideTooltipBubble();

    //==============================================================================
    // Scope history and columns (EditorScope.cpp)
    void ensureScopeColumnBuffers (int width);
    void addScopeFrame (const NewProjectAudioProcessor::ScopeFrame&, float framesPerColumn);
    void pushScopeColumn (float envelope, std::uint8_t onset, float onsetAge, float framesPerColumn,
                          float hitLevel0, float hitLevel1);

    //==============================================================================
    // Status overlays (EditorStatusOverlays.cpp)
    void showSampleStatusOverlay (SampleStatusOverlayTarget, const juce::String& text);
    // A message that stays until the user clicks on it (a failure the user must not miss). It shows at once over
    // a timed message; behind another held one it waits its turn. A timed message shows over it and it returns.
    void showHeldSampleStatusOverlay (SampleStatusOverlayTarget, const juce::String& text);
    void dismissHeldSampleStatusOverlay (SampleStatusOverlayTarget);
    // Takes a held message back that is no longer true, shown or waiting.
    void withdrawHeldSampleStatusOverlay (SampleStatusOverlayTarget, const juce::String& text);
    void updateSampleStatusOverlays();
    void paintOverChildren (juce::Graphics&) override;
    void drawSampleStatusOverlay (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, float alpha,
                                  bool held = false) const;
    SampleStatusOverlay& getSampleStatusOverlay (SampleStatusOverlayTarget);
    const SampleStatusOverlay& getSampleStatusOverlay (SampleStatusOverlayTarget) const;
    juce::Rectangle<int> getSampleStatusOverlayRepaintArea (SampleStatusOverlayTarget) const;
    // The same for the box of `text`.
    juce::Rectangle<int> getSampleStatusOverlayRepaintArea (SampleStatusOverlayTarget, const juce::String& text) const;
    // Where the BIN message is centred: the BIN list inset.
    juce::Rectangle<int> getBinStatusOverlayArea() const;
    // A message's lines and box centred in an area; an empty box when nothing is drawn.
    struct SampleStatusOverlayLayout
    {
        juce::StringArray lines;
        juce::Rectangle<int> box;
        juce::Font font;
        int pad = 0;
    };
    SampleStatusOverlayLayout layoutSampleStatusOverlay (juce::Rectangle<int> area, const juce::String& text, bool held = false) const;
    // Where the held message drawn now lies, for its click area; empty when none is drawn.
    juce::Rectangle<int> getHeldSampleStatusOverlayBox (SampleStatusOverlayTarget&) const;
    void placeSampleStatusOverlayClickArea();
    // Settings files set aside or not saved, in the held message, once each (settingsfiles).
    void showSettingsFileMessages();

    //==============================================================================
    // Sample intake rules and messages, shared by every way files come in (EditorSampleIntake.cpp)
    static constexpr int maxSampleBrowserBinFiles = 60;
    // An existing file, not a folder, with a sample extension.
    bool isSupportedSampleFile (const juce::File&) const;
    // Stable: velocity-tagged files first by tag, then round robin, then path; untagged ones keep their order.
    static void sortSampleBrowserBinFilesByTags (juce::Array<juce::File>&);
    static juce::String formatSampleBrowserBinCapacityMessage (int slotsLeft);
    // fileCount < 0 counts the report's valid files.
    juce::String formatSampleLoadReport (const NewProjectAudioProcessor::SampleLoadReport&, const juce::String& verb,
                                         int fileCount) const;
    static juce::String formatMatrixSampleAddReport (const NewProjectAudioProcessor::SampleLoadReport& validationReport,
                                                     const NewProjectAudioProcessor::SampleLoadReport& loadReport,
                                                     int addedCount, int alreadyInMatrixCount);

    //==============================================================================
    // Sample intake: drops (EditorFileDrop.cpp), the BIN (EditorBin.cpp), relinking (EditorRelink.cpp)
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    // Dropped files refused because their names are not UTF-8 (pathKeepsItsBytes, SamplePaths.h).
    static juce::String formatUnkeptNameDropMessage (int count);
    void loadDroppedFilesIntoMatrix (const juce::Array<juce::File>& files);
    void addFilesToSampleBrowserBin (const juce::Array<juce::File>& files);
    void showSlotFilesInBin (const juce::Array<juce::File>& slotFiles);
    void refreshBinListWithoutSelection();
    void finishBinAction (int focusedColumn);
    void handleLoadBinClicked();
    void handleAddSelectedToBinClicked();
    void handleAddAllToBinClicked();
    void handleRemoveFromBinClicked();
    void handleClearBinClicked();
    void locateMissingSample (int slot, int velocityColumn, int roundRobinRow);
    // The chooser's answer; an empty file when it was cancelled.
    void handleLocatedSample (int slot, int velocityColumn, int roundRobinRow, const juce::File& chosen);

    //==============================================================================
    // Sample browser panel, columns and places (EditorBrowserPanel.cpp, EditorBrowserColumns.cpp,
    // EditorBrowserPlaces.cpp)
    void handleSampleBrowserButtonClicked();
    void openSampleBrowser();
    void rebuildSampleBrowserBinFromSlot();
    void closeSampleBrowser();
    void updateSampleBrowserBounds();
    void refreshSampleBrowserControls();
    void restoreSampleBrowserListFocus();
    void openSampleBrowserDirectory (const juce::File& folder, bool addToHistory, int originColumn);
    // The folders from the file-system root down to `folder` (the home folder when it is none), root first.
    static juce::Array<juce::File> buildSampleBrowserHierarchy (juce::File folder);
    // What a folder lists in a column.
    struct SampleBrowserFolderListing
    {
        juce::Array<juce::File> rows;                    // folders, then supported files, each in the path order
        int folderCount = 0;                             // the rows before this one are the folders
        int unreadableFiles = 0, unreadableFolders = 0;  // left out: their names are not UTF-8
        bool readable = true;                            // false when the folder could not be read
    };
    // A column's rows; at the root the root's folders.
    SampleBrowserFolderListing listSampleBrowserFolder (const juce::File& folder) const;
    // The words for a folder that could not be read or had names left out; empty when there is nothing to say.
    static juce::String describeSampleBrowserListing (const SampleBrowserFolderListing&, const juce::File& folder);
    // After a wheel scroll the row under a still mouse is another: the tooltip of the row that moved away closes.
    void closeTooltipOfScrolledBrowserRow();
    void handleSampleBrowserRowSelected (int column, int row, bool addToBin, bool openFolder);
    void previewSampleBrowserFile (const juce::File& file);
    // The favourite star's zone in a folder row of this width, in row coordinates.
    juce::Rectangle<int> getSampleBrowserFavoriteStarZone (int rowWidth, int rowHeight) const;
    void toggleSampleBrowserFavorite (const juce::File& folder);
    void handleBrowserBackClicked();
    void handleBrowserUpClicked();
    void handleBrowserPreviewClicked();
    void showSampleBrowserPlacesMenu();
    void showSampleBrowserPathMenu();
    void updateSampleBrowserFavoriteHover (juce::Point<int> mouse);

    // What the PLACES menu offers, taken when it opens (EditorBrowserPlaces.cpp); only existing folders.
    struct SampleBrowserPlacesTargets
    {
        juce::File currentFolder;            // none when the current folder does not exist
        bool currentIsFavorite = false;
        juce::Array<juce::File> favorites;   // in list order, oldest first
        juce::File lastLoadedFolder;         // none when there is no such folder
        VastrinBrowserPlaces::Places places;
    };
    static constexpr int placesToggleFavoriteId = 8, placesLastLoadedId = 1, placesFirstFavoriteId = 1000;
    static constexpr int pathMenuFirstId = 100;
    SampleBrowserPlacesTargets collectSampleBrowserPlaces() const;
    juce::PopupMenu createSampleBrowserPlacesMenu (const SampleBrowserPlacesTargets&);
    void handleSampleBrowserPlacesResult (int id, const SampleBrowserPlacesTargets&);
    juce::PopupMenu createSampleBrowserPathMenu (const juce::Array<juce::File>& chain);
    void handleSampleBrowserPathResult (int id, const juce::Array<juce::File>& chain);

    //==============================================================================
    // Members, in declaration order (destroyed in reverse: the tooltip bubble first, the knobs last).

    // Processor, knobs and captions
    NewProjectAudioProcessor& audioProcessor;
    AnimatedKnobSlider inputKnob, thresholdKnob, depthKnob, holdKnob, levelingKnob, mixKnob, outputKnob;
    juce::Label inputLabel, thresholdLabel, depthLabel, holdLabel, levelingLabel, mixLabel, outputLabel;

    // Buttons and the name field of the main view
    juce::TextButton sampleBrowserButton { "Load Sample" };
    juce::TextButton uiScaleButton;
    juce::TextButton autoTrimButton { "AUTO TRIM" };
    juce::TextButton matrixModeButton { "AUTO" };
    juce::TextButton velocityPriorityButton { "V" };
    juce::TextButton roundRobinPriorityButton { "R" };
    juce::TextButton matrixUndoButton { "UNDO" };
    std::array<juce::TextButton, NewProjectAudioProcessor::matrixSlotCount> matrixSlotButtons;
    LiveModeDrawableButton liveModeButton { "Live Mode", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton instanceLinkButton { "LINK" };
    juce::TextEditor instanceNameEditor;
    juce::TextButton phaseButton;

    // Sample browser widgets
    juce::Label sampleBrowserTitleLabel;
    SampleBrowserPathBar sampleBrowserPathBar;
    juce::TextButton loadBinButton { "LOAD" };
    juce::TextButton browserCancelButton { "CANCEL" };
    juce::TextButton browserBackButton { "<" };
    juce::TextButton browserUpButton { "UP" };
    juce::TextButton browserPlacesButton { "PLACES" };
    juce::TextButton addSelectedToBinButton { "ADD >" };
    juce::TextButton addAllToBinButton { "ADD ALL" };
    juce::TextButton removeFromBinButton { "< REMOVE" };
    juce::TextButton clearBinButton { "CLEAR" };
    juce::TextButton browserPreviewButton { "PREVIEW" };
    juce::Label binLabel;

    // List models, lists and parameter attachments (made by the constructor body)
    std::array<std::unique_ptr<SampleBrowserColumnModel>, 4> browserColumnModels;
    std::array<std::unique_ptr<juce::ListBox>, 4> browserColumnLists;
    std::unique_ptr<SampleBrowserColumnModel> binListModel;
    std::unique_ptr<juce::ListBox> binList;
    std::unique_ptr<InstanceLinkListModel> instanceLinkListModel;
    std::unique_ptr<juce::ListBox> instanceLinkList;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 7> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> liveModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> phaseInvertAttachment;

    // Layout rectangles (EditorLayout.cpp)
    juce::Rectangle<int> scopeBounds, matrixBounds, velocityCurveBounds, indicatorPanelBounds;
    juce::Rectangle<int> rrModeCellBounds, rrResetCellBounds, hpfCellBounds, lpfCellBounds;
    juce::Rectangle<int> phaseCellBounds, waveCellBounds, linkCellBounds, nameCellBounds;
    juce::Rectangle<int> instanceLinkOverlayBounds, contentAreaBounds, meterBounds;

    // Matrix, scope and sample-preview state
    static constexpr int matrixFlashRows = 6;   // row 5 holds hits outside the five round-robin rows
    std::array<float, NewProjectAudioProcessor::matrixVelocityColumns * matrixFlashRows> matrixCellFlash {};
    std::array<float, 2> lastHitLevels {};

    struct ScopeColumns
    {
        std::vector<float> envelope;
        std::array<std::vector<float>, 2> hitLevels;
        std::vector<std::uint8_t> onsets;
    };
    ScopeColumns scopeColumns;

    struct ScopeColumnAccumulator
    {
        float frameCount = 0.0f;
        float envelopeMax = 0.0f;
        float hitLevelMax[2] {};
        bool onsetPending = false;
        float onsetAge = 0.0f;
        float onsetStrength = 0.0f;
    };
    ScopeColumnAccumulator scopeColumnAccumulator;

    static constexpr int maxScopeFramesPerTick = 512;
    std::array<NewProjectAudioProcessor::ScopeFrame, maxScopeFramesPerTick> scopeFrameScratch {};
    bool scopeDrainStarted = false;   // the first drain skips frames a closed editor left behind
    // What the scope showed at the last drain (silence scrolled over silence repaints nothing), and where the
    // LINK list's backdrop was, which every way of closing it leaves to be painted over.
    RepaintTracker trackedRepaints { *this };
    enum TrackedRegion { scopeRegion, instanceLinkOverlayRegion };
    static constexpr int wavePreviewPoints = 256;
    std::array<float, wavePreviewPoints> wavePreviewEnvelope {};
    int wavePreviewPointCount = 0;
    GlowStamp cellGlowStamp, cellFlashStamp;   // EditorMatrixPaint.cpp

    // Pictures, scale and look-and-feels
    juce::Image backgroundImage;
    BackdropCache backdrop;   // black under the picture stretched over the editor, resampled once per size
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::Point<int> logoPosition { 17, 11 };   // base units; the logo box is 156 x 46
    int appliedUiScalePreset = 0;
    KnobLookAndFeel knobLookAndFeel;
    ControlButtonLookAndFeel controlButtonLookAndFeel;
    UiScaleCalloutLookAndFeel uiScaleCalloutLookAndFeel;
    SampleBrowserPopupLookAndFeel sampleBrowserPopupLookAndFeel;

    // Owned helpers and interaction state
    std::unique_ptr<NativeUiScalePopup> nativeUiScalePopup;
    platform::EmbeddedWindowTracker embeddedWindowTracker;   // listens to the editor and its children
    platform::UnusedKeysToHost unusedKeysToHost;             // listens to the window's top-level component
    platform::StrandedInputWatch strandedInputWatch;         // keys JUCE read along with a paint, handed on
    std::unique_ptr<juce::FileChooser> locateFileChooser;
    AnimatedKnobSlider* selectedKnob = nullptr;
    float selectedKnobOverlayAlpha = 0.0f;
    std::pair<int, int> lastMappingShape { 0, 0 };
    bool velocityCurveDragActive = false;
    juce::Point<float> velocityCurveDragStart;
    float velocityCurveDragStartValue = 0.0f;
    float lastVelocityCurveValue = 0.0f;
    int filterDragMode = 0;   // 0 none, 1 HPF, 2 LPF
    std::array<juce::RangedAudioParameter*, 7> knobGestureParameters {};   // a knob's, from its drag's start to its end
    void endOpenGestures();
    void endPointerGestures();   // a filter cell's or the curve's drag
    juce::Point<float> filterDragStart;
    float filterDragStartValue = 0.0f;
    bool rangeStartHandleDragging = false, rangeEndHandleDragging = false;
    int rangeVisibleStartColumn = 0, rangeVisibleEndColumn = 12;
    std::pair<int, int> lastPreviewedCell { -1, -1 };   // velocity step, round-robin row
    float rangeHandleHoverAlpha = 0.0f;
    bool matrixDropHighlight = false;
    bool matrixClearModifierActive = false;
    bool cellDragActive = false;
    std::pair<int, int> cellDragSource { -1, -1 }, cellDragTarget { -1, -1 };
    bool cellDragCopies = false;
    int lastSlotButtonClickIndex = -1;
    double lastSlotButtonClickMs = 0.0;
    bool infoPanelOpen = false;
    float infoPanelAlpha = 0.0f;
    bool sampleBrowserOpen = false;
    float sampleBrowserAlpha = 0.0f;
    juce::Rectangle<int> browserPanelBounds;
    juce::Rectangle<int> binListBounds;

    // Sample browser state
    std::array<juce::Array<juce::File>, 4> browserColumnFiles;
    std::array<juce::File, 4> browserColumnDirectories;
    std::array<int, 4> browserColumnFolderCounts {};   // from the listing: the folder rows come first
    std::array<int, 5> browserListScrollOffsets {};    // the four columns and the BIN, as last seen
    int browserColumnSelectedRows[4] { -1, -1, -1, -1 };
    juce::String selectedSampleFilePath;
    juce::Array<juce::File> binFiles;   // at most 60
    int binSelectedRow = -1;
    bool autoPreviewEnabled = true;
    int focusedBrowserColumn = 0;
    int browserFirstColumnLevel = 0;
    juce::Array<juce::String> browserBackHistory;
    juce::File browserCurrentDirectory;
    int favoriteHoverColumn = -1, favoriteHoverRow = -1;
    bool favoriteHoverActive = false;
    std::uint64_t lastFavoriteRevision = 0;
    bool browserSelectionGuard = false;
    // Where PLACES looks for the user's folders and the volumes, asked each time the menu opens.
    std::function<VastrinBrowserPlaces::PlaceFolders()> sampleBrowserPlaceFolders { VastrinBrowserPlaces::systemPlaceFolders };
    bool binDropHighlight = false;

    // Overlays, link state, meters and tooltips
    SampleStatusOverlay matrixStatusOverlay;
    std::uint64_t saidRefusedStateCount = 0;
    juce::String saidRefusedStateText;   // the held message said, until the processor gives the bytes up
    juce::String saidSilentDeviceText;   // the held message said, while the device still delivers nothing
    double lastDeliveryLookMs = -deliveryLookMs;
    SampleStatusOverlay binStatusOverlay;
    SampleStatusOverlayClickArea sampleStatusOverlayClickArea;
    bool instanceLinkOverlayOpen = false;
    bool uiScaleOverlayOpen = false;
    juce::Component::SafePointer<juce::CallOutBox> uiScaleCalloutBox;
    std::vector<NewProjectAudioProcessor::InstanceLinkEndpoint> instanceLinkEndpoints;
    float inputLevelDb = -60.0f, outputLevelDb = -60.0f, inputPeakHoldDb = -60.0f, outputPeakHoldDb = -60.0f;
    float inputPeakHoldSeconds = 0.0f, outputPeakHoldSeconds = 0.0f;
    double lastMeterTickMs = 0.0;
    std::vector<std::uint64_t> linkSelection;            // shown: the processor's ids whose instances are present
    std::vector<std::uint64_t> processorLinkSelection;   // the processor's whole selection, as last read
    juce::String instanceLinkButtonText { "LINK" };
    bool shownLinkOn = false;   // what the LINK cell last showed: a restored state or the host may change it
    bool instanceNameEditing = false;
    juce::String shownInstanceName;   // the processor's name as the NAME cell last showed it
    TooltipTarget hoveredTooltip;
    juce::String shownTooltipText;
    juce::Rectangle<int> shownTooltipTargetBounds, tooltipBubbleBounds;
    juce::Point<int> lastTooltipMousePosition { -100000, -100000 };
    bool lastTooltipSuppressed = false;
    float tooltipHoverSeconds = 0.0f;
    // The look of the message boxes shown over this editor.
    MessageBoxAnchor messageBoxAnchor { { juce::Colour (0xff171612), juce::Colour (0xd9d5bf7a), juce::Colour (0xffd5bf7a),
                                          juce::Colour (0xf0f6f1e2), juce::Colour (0xffd5bf7a), false },
                                        designWidth };
    TooltipBubble tooltipBubble;   // declared last, so it is destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
