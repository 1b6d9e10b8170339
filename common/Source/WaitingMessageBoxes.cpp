#include "WaitingMessageBoxes.h"
#include "CentredWindows.h"
#include "MessageBoxLook.h"

#include <memory>
#include <optional>
#include <vector>

namespace
{
    // Nothing tells a child that its window came back from being minimised, so the wait looks for a showing
    // editor a few times a second, and only while boxes wait.
    constexpr int showingCheckIntervalMs = 100;

    class WaitingBoxes final : private juce::Timer, public juce::DeletedAtShutdown
    {
    public:
        ~WaitingBoxes() override
        {
            instance() = nullptr;
        }

        static WaitingBoxes& get()
        {
            if (instance() == nullptr)
                instance() = new WaitingBoxes();

            return *instance();
        }

        static int size() { return instance() != nullptr ? (int) instance()->boxes.size() : 0; }

        void add (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer, std::function<void()> onRead = {})
        {
            boxes.push_back ({ options, std::move (onAnswer), std::move (onRead) });
            showNextIfAnEditorShows();
        }

        void addAfterAll (std::function<void()> work)
        {
            afterBoxes.push_back (std::move (work));
            showNextIfAnEditorShows();
        }

        void holdBack()
        {
            heldBack = true;
            stopTimer();

            // The box standing now goes back to the front of the queue, shown again as it was: a box taken down
            // gives no answer (JUCE's modal loop still calls back, with 0, which is dropped).
            if (boxShowing && shownBox.has_value() && ! *shownBox->takenDown)
            {
                *shownBox->takenDown = true;
                boxes.insert (boxes.begin(), shownBox->box);

                if (shownAlert != nullptr)
                    shownAlert->exitModalState (0);
            }
        }

        void resume()
        {
            heldBack = false;
            showNextIfAnEditorShows();
        }

        // The program quits: what was held back for the quit never shows, and this box shows alone.
        void replaceHeldBack (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer)
        {
            if (heldBack)
            {
                boxes.clear();
                afterBoxes.clear();
                heldBack = false;
            }

            add (options, std::move (onAnswer));
        }

    private:
        struct Box
        {
            juce::MessageBoxOptions options;
            std::function<void (int)> onAnswer;
            std::function<void()> onRead;
        };

        static WaitingBoxes*& instance()
        {
            static WaitingBoxes* boxesWaiting = nullptr;
            return boxesWaiting;
        }

        void timerCallback() override { showNextIfAnEditorShows(); }

        // One box at a time: JUCE stacks a later box under an earlier one while giving it the keyboard and the
        // first click, so a second box would close unread behind the one the user reads.
        void showNextIfAnEditorShows()
        {
            if (heldBack)
            {
                stopTimer();
                return;
            }

            if (! boxShowing && boxes.empty())
            {
                // (what it runs may ask for boxes, and work after them)
                const auto work = std::move (afterBoxes);
                afterBoxes.clear();

                for (const auto& job : work)
                    if (job)
                        job();
            }

            if (boxShowing || boxes.empty())
            {
                stopTimer();
                return;
            }

            auto* anchor = MessageBoxAnchor::findShowing();

            if (anchor == nullptr)
            {
                if (! isTimerRunning())
                    startTimer (showingCheckIntervalMs);

                return;
            }

            stopTimer();
            const auto box = boxes.front();
            boxes.erase (boxes.begin());
            boxShowing = true;
            const auto takenDown = std::make_shared<bool> (false);
            shownBox = Shown { box, takenDown };

            // The keys go back where they were (a question under the box) once it closes, however it closed:
            // nothing else gives them back where no window manager does, and the X server hands them to whatever
            // window is under the pointer meanwhile.
            const juce::Component::SafePointer<juce::Component> keysBefore (juce::Component::getCurrentlyFocusedComponent());
            // Set by the user's click or key on one of its buttons; a box the program's quit closes was not read.
            const auto pressed = std::make_shared<bool> (false);

            juce::AlertWindow::showAsync (box.options.withAssociatedComponent (anchor),
                                          juce::ModalCallbackFunction::create ([onAnswer = box.onAnswer, onRead = box.onRead,
                                                                                keysBefore, takenDown, pressed] (int answer)
                                          {
                                              if (! *takenDown)
                                              {
                                                  if (keysBefore != nullptr && keysBefore->isShowing())
                                                      keysBefore->grabKeyboardFocus();

                                                  if (*pressed && onRead)
                                                      onRead();

                                                  if (onAnswer)
                                                      onAnswer (answer);
                                              }

                                              if (auto* waiting = instance())
                                              {
                                                  waiting->boxShowing = false;
                                                  waiting->shownBox.reset();
                                                  waiting->showNextIfAnEditorShows();
                                              }
                                          }));

            // (the box JUCE just put on the desktop, the newest of its kind there)
            auto& desktop = juce::Desktop::getInstance();
            shownAlert = nullptr;

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isShowing())
                {
                    shownAlert = alert;
                    centredwindows::centreOver (*alert, *anchor);

                    // Every click and key that closes it goes through a button's onClick (Escape too, a shortcut).
                    for (auto* child : alert->getChildren())
                        if (auto* button = dynamic_cast<juce::Button*> (child))
                            button->onClick = [pressed, closeBox = button->onClick]
                            {
                                *pressed = true;
                                if (closeBox)
                                    closeBox();
                            };

                    break;
                }
        }

        // The box standing now, as it was asked for, and whether a quit took it down.
        struct Shown
        {
            Box box;
            std::shared_ptr<bool> takenDown;
        };

        bool boxShowing = false;
        bool heldBack = false;
        std::optional<Shown> shownBox;
        juce::Component::SafePointer<juce::AlertWindow> shownAlert;
        std::vector<Box> boxes;
        std::vector<std::function<void()>> afterBoxes;
    };
}

namespace
{
    // A box with a warning icon and one OK button.
    juce::MessageBoxOptions warning (const juce::String& title, const juce::String& message)
    {
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle (title)
            .withMessage (message)
            .withButton ("OK");
    }
}

namespace messageboxes
{
    void showOverEditor (const juce::String& title, const juce::String& message, std::function<void()> onRead)
    {
        WaitingBoxes::get().add (warning (title, message), nullptr, std::move (onRead));
    }

    void askOverEditor (const juce::MessageBoxOptions& question, std::function<void (int)> onAnswer)
    {
        WaitingBoxes::get().add (question, std::move (onAnswer));
    }

    void afterAll (std::function<void()> work)
    {
        WaitingBoxes::get().addAfterAll (std::move (work));
    }

    void holdBackForQuit()
    {
        WaitingBoxes::get().holdBack();
    }

    void resumeHeldBack()
    {
        WaitingBoxes::get().resume();
    }

    void showAtQuit (const juce::String& title, const juce::String& message, std::function<void()> onClosed)
    {
        WaitingBoxes::get().replaceHeldBack (warning (title, message),
                                             [onClosed = std::move (onClosed)] (int) { if (onClosed) onClosed(); });
    }

    int numWaiting()
    {
        return WaitingBoxes::size();
    }
}
