#include <gtest/gtest.h>

#include "ApplicationLookAndFeel.h"
#include "EditorTestSupport.h"
#include "MessageQueue.h"
#include "RealWindow.h"

namespace
{
    const MessageBoxLookAndFeel::Palette applicationPalette { juce::Colour (0xff12110e), juce::Colour (0xf5d9c186),
                                                              juce::Colour (0xffd9c186), juce::Colour (0xfff6f1e2),
                                                              juce::Colour (0xffd9c186), true };

    // JUCE's file chooser asks this way before replacing a file (FileChooserDialogBox::okButtonPressed), over its
    // own dialog, which wears the default look.
    juce::AlertWindow* askAsTheChooserDoes (juce::MessageBoxIconType icon, juce::Component& chooserDialog)
    {
        const auto before = realwindow::showingAlertWindows();
        juce::AlertWindow::showOkCancelBox (icon, "File already exists",
                                            "There's already a file called: /home/user/Documents/MyKit\n\n"
                                            "Are you sure you want to overwrite it?",
                                            "Overwrite", "Cancel", &chooserDialog,
                                            juce::ModalCallbackFunction::create ([] (int) {}));

        for (auto* box : realwindow::showingAlertWindows())
            if (! before.contains (box))
                return box;

        return nullptr;
    }

    // Where a box's icon lies: a box with the warning icon and the same box with the information icon differ only
    // in their icons, so the pixels that differ between their pictures are icon pixels. Empty when none differ.
    juce::Rectangle<int> iconPixelBounds (juce::Component& chooserDialog)
    {
        juce::Image pictures[2];
        int index = 0;

        for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon })
        {
            auto* box = askAsTheChooserDoes (icon, chooserDialog);

            if (box == nullptr)
                return {};

            pictures[index++] = editortest::snapshot (*box);
            box->exitModalState (0);
            messagequeue::runPendingMessages();
        }

        if (pictures[0].getBounds() != pictures[1].getBounds())
            return {};

        juce::Rectangle<int> bounds;

        for (int y = 0; y < pictures[0].getHeight(); ++y)
            for (int x = 0; x < pictures[0].getWidth(); ++x)
                if (pictures[0].getPixelAt (x, y) != pictures[1].getPixelAt (x, y))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }
}

// The application's default hands out the embedded faces, an editor made afterwards keeps it, and it is the
// default no longer once gone.
TEST (ApplicationLookAndFeel, AsTheDefaultItHandsOutTheFacesAndAnEditorKeepsIt)
{
    auto& registry = getPluginTypefaceRegistry();
    ASSERT_TRUE (registry.hasBothFaces());

    {
        ApplicationLookAndFeel look (registry, applicationPalette);
        look.makeDefault();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
        EXPECT_EQ (juce::Font (12.0f).getTypefacePtr().get(), registry.regularTypeface.get());
        EXPECT_EQ (juce::Font (12.0f, juce::Font::bold).getTypefacePtr().get(), registry.boldTypeface.get());

        // The editor's typeface step, as Pendrel's editor takes it after the application started.
        EXPECT_TRUE (makeEmbeddedInterTheDefaultFace (registry));
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
        EXPECT_EQ (look.getBoxLook().getPalette().background, applicationPalette.background);
        EXPECT_EQ (look.getBoxLook().getScale(), 1.0f);
    }

    EXPECT_EQ (dynamic_cast<ApplicationLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// The chooser's overwrite question through the application's default look (ctest runs RealWindow cases under
// xvfb-run): in the message-box look, with its two buttons and its keys, and the warning icon drawn whole inside
// the box, clear of its edge. JUCE's own look, measured the same way, draws its icon into the box's corner.
TEST (RealWindowApplicationLook, TheChoosersQuestionWearsTheMessageBoxLookWithItsIconInside)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    juce::Component chooserDialog;
    chooserDialog.setBounds (100, 100, 700, 500);
    chooserDialog.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    chooserDialog.setVisible (true);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return chooserDialog.isShowing(); }));

    {
        juce::LookAndFeel_V4 juceOwn;
        juce::LookAndFeel::setDefaultLookAndFeel (&juceOwn);
        const auto icon = iconPixelBounds (chooserDialog);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        ASSERT_FALSE (icon.isEmpty());
        EXPECT_LE (icon.getX(), 2) << "JUCE's own look draws its icon from the box's corner: " << icon.toString();
    }

    ApplicationLookAndFeel look (getPluginTypefaceRegistry(), applicationPalette);
    look.makeDefault();

    auto* box = askAsTheChooserDoes (juce::MessageBoxIconType::WarningIcon, chooserDialog);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &look.getBoxLook());
    EXPECT_EQ (box->getNumButtons(), 2);

    for (const auto* text : { "Overwrite", "Cancel" })
    {
        auto* button = realwindow::findButton (*box, text);
        ASSERT_NE (button, nullptr) << text;
        EXPECT_TRUE (box->getLocalBounds().contains (button->getBounds())) << text;
        EXPECT_EQ (button->getHeight(), 24) << text;
    }

    const auto picture = editortest::snapshot (*box);
    EXPECT_EQ (picture.getPixelAt (6, picture.getHeight() / 2), applicationPalette.background);
    box->exitModalState (0);
    messagequeue::runPendingMessages();

    const auto icon = iconPixelBounds (chooserDialog);
    ASSERT_FALSE (icon.isEmpty());
    EXPECT_TRUE (picture.getBounds().reduced (8).contains (icon)) << icon.toString() << " in " << picture.getBounds().toString();
    EXPECT_LE (icon.getHeight(), 30) << "beside the title, the title's size";
}

// JUCE's chooser builds its "New Folder" box itself, in the default look: while the application's look is the
// default, that box is drawn and sized as the message-box look draws its own, its text above its name field.
TEST (RealWindowApplicationLook, ABoxJuceBuildsItselfIsDrawnInTheMessageBoxLook)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    ApplicationLookAndFeel look (getPluginTypefaceRegistry(), applicationPalette);
    look.makeDefault();

    juce::Component chooserDialog;
    chooserDialog.setBounds (100, 100, 700, 500);
    chooserDialog.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    chooserDialog.setVisible (true);

    // As FileChooserDialogBox::createNewFolder builds it.
    juce::Component::SafePointer<juce::AlertWindow> box (new juce::AlertWindow ("New Folder", "Please enter the name for the folder",
                                                                                juce::MessageBoxIconType::NoIcon, &chooserDialog));
    box->addTextEditor ("Folder Name", {}, {}, false);
    box->addButton ("Create Folder", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->enterModalState (true, nullptr, true);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return box->isShowing(); }));
    EXPECT_EQ (&box->getLookAndFeel(), &look);

    auto* field = box->getTextEditor ("Folder Name");
    ASSERT_NE (field, nullptr);

    for (const auto* text : { "Create Folder", "Cancel" })
    {
        auto* button = realwindow::findButton (*box, text);
        ASSERT_NE (button, nullptr) << text;
        EXPECT_EQ (button->getHeight(), 24) << text;
        EXPECT_GE (button->getY(), field->getBottom()) << text;
    }

    // The field would hide text drawn under it: the picture is taken with the field see-through.
    field->setAlpha (0.0f);
    const auto picture = editortest::snapshot (*box);
    EXPECT_EQ (picture.getPixelAt (6, picture.getHeight() / 2), applicationPalette.background);

    // The title and the message in the box's colours, all of them above the field.
    int textPixelsAbove = 0, textPixelsOnTheField = 0;

    for (int y = 0; y < field->getBottom(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (const auto pixel = picture.getPixelAt (x, y); pixel == applicationPalette.title || pixel == applicationPalette.text)
                ++(y < field->getY() ? textPixelsAbove : textPixelsOnTheField);

    EXPECT_GT (textPixelsAbove, 40);
    EXPECT_EQ (textPixelsOnTheField, 0);

    box->exitModalState (0);
    EXPECT_TRUE (messagequeue::runUntil ([&] { return box == nullptr; }));
}
