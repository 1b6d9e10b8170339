/*
 * Lets tests drive real windows on an X display. Mouse, key and drag events go straight into a
 * window's ComponentPeer (the peer namespace), real server input comes from the xdotool command,
 * and a private libX11 connection, loaded at run time, checks focus, sends JUCE's windows messages
 * (XEventPump) and catches keys in a bare window of its own (HostWindow). Most steps end by
 * running the message queue, so what handlers posted has run before the test looks. Screenshots
 * taken with the import command go to StepRecorder's folder or to screenWhileBusy's file and are
 * compared with changedShare.
 */
#include "RealWindow.h"

#include "MessageQueue.h"

#include <dlfcn.h>

namespace realwindow
{
    // A DISPLAY that is unset, empty or equal to VELMORA_NO_DISPLAY counts as none.
    bool hasDisplay()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        return display.isNotEmpty() && display != VELMORA_NO_DISPLAY;
    }

    void ignoreXErrorsAsAStandaloneApplicationDoes()
    {
        using ErrorHandler = int (*) (void*, void*);
        // Loaded once through the static; if the library or XSetErrorHandler cannot be found
        // nothing changes, and otherwise the handler returns 0 for every error, so X errors are
        // ignored instead of reaching Xlib's default handler.
        static void* library = dlopen ("libX11.so.6", RTLD_LAZY);

        if (library != nullptr)
            if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (dlsym (library, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    void waitMs (int milliseconds)
    {
        // A condition that never holds makes runUntil run the queue for the whole span, so windows
        // keep handling events while the test waits.
        messagequeue::runUntil ([] { return false; }, milliseconds);
    }

    // Runs a child process while the message queue keeps running, so a tool acting on this
    // process's windows has its events handled; -1 when the child does not start, or outlives
    // limitMs and is killed.
    int runWhilePumping (const juce::StringArray& command, int limitMs)
    {
        juce::ChildProcess process;

        if (! process.start (command, 0))
            return -1;

        if (! messagequeue::runUntil ([&process] { return ! process.isRunning(); }, limitMs))
        {
            process.kill();
            return -1;
        }

        return (int) process.getExitCode();
    }

    //==============================================================================
    namespace peer
    {
        namespace
        {
            // One pointer position in each frame the event path needs: the peer's own component
            // for handleMouseEvent, and the screen for the X pointer.
            struct Target
            {
                juce::ComponentPeer* peer;
                juce::Point<float> inPeer;
                juce::Point<int> onScreen;
            };

            Target locate (juce::Component& target, juce::Point<float> position)
            {
                auto* windowPeer = target.getPeer();
                jassert (windowPeer != nullptr);
                auto& top = windowPeer->getComponent();
                return { windowPeer, top.getLocalPoint (&target, position),
                         target.localPointToGlobal (position).roundToInt() };
            }

            // The server answers a pointer move with events of its own (enter, leave, motion), which carry no
            // buttons. JUCE reads them whenever it next reads the connection: on a slow machine that was between the
            // press and the release of the click that followed, and the click was lost (a menu saw the button go up
            // off its item). So a move waits until the window has had the server's events for it, before any event
            // of ours; those arrive in order, after every earlier one. JUCE's own position of the mouse is the live
            // pointer, so the events themselves are watched.
            struct ServerPointerEvents : juce::MouseListener
            {
                explicit ServerPointerEvents (juce::Component& windowToWatch) : window (&windowToWatch)
                {
                    // Also listens to every child (the true), since the server's event goes to
                    // whichever component is under the pointer.
                    window->addMouseListener (this, true);
                }

                ~ServerPointerEvents() override
                {
                    // The SafePointer is null once the window has been deleted, and then there is
                    // no listener left to remove.
                    if (window != nullptr)
                        window->removeMouseListener (this);
                }

                void mouseEnter (const juce::MouseEvent& e) override { seen (e); }
                void mouseMove (const juce::MouseEvent& e) override  { seen (e); }
                void mouseDrag (const juce::MouseEvent& e) override  { seen (e); }

                // Rounded to whole pixels, like the position movePointer compares against.
                void seen (const juce::MouseEvent& e) { last = e.getScreenPosition().roundToInt(); }

                juce::Component::SafePointer<juce::Component> window;
                // Far off any screen, so no position can match before a real event has arrived.
                juce::Point<int> last { -1000000, -1000000 };
            };

            void movePointer (juce::Component& window, juce::Point<int> onScreen)
            {
                // Already there, the server would send no event, and the wait below would only run
                // out its bound.
                if (juce::Desktop::getMousePosition() == onScreen)
                    return;

                ServerPointerEvents events (window);
                juce::Desktop::setMousePosition (onScreen);
                // Within one pixel allows for rounding; the result is not checked, so an event
                // that never comes costs only the bound of 1 s, stretched in a sanitizer build.
                messagequeue::runUntil ([&] { return events.last.getDistanceFrom (onScreen) <= 1; },
                                        1000 * sanitizerbuild::slowdown);
            }

            // One event, as the native layer hands it to the peer; what it posts is not yet run.
            void deliver (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
            {
                const auto where = locate (target, position);

                if (where.peer == nullptr)
                    return;

                // The X pointer goes there too: JUCE asks the server for it (menus, hover checks).
                movePointer (where.peer->getComponent(), where.onScreen);
                // Set before the event, so code reading the current modifiers while handling it
                // sees the same buttons the event carries; it stays set afterwards.
                juce::ModifierKeys::currentModifiers = modifiers;
                where.peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where.inPeer, modifiers,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
            }

            void send (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
            {
                deliver (target, position, modifiers);
                // Running the queue after each event means what its handlers posted has already
                // run when the call returns.
                messagequeue::runPendingMessages();
            }
        }

        void moveTo (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            // Any button in `modifiers` is dropped and the keys are kept, so a move is never a
            // drag.
            send (target, position, modifiers.withoutMouseButtons());
        }

        void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            // Adds the left button to whatever keys are given: shift becomes shift with the left
            // button down.
            send (target, position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
        }

        void release (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            // The button goes up through the same event form as a move, with no button flags.
            send (target, position, modifiers.withoutMouseButtons());
        }

        void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            // The press or release may run a handler that deletes the target; the SafePointer lets
            // the later steps skip instead of touching freed memory.
            juce::Component::SafePointer<juce::Component> safe (&target);
            moveTo (target, position, modifiers);
            // The pauses keep the queue running, giving the server's answers to each step time to
            // arrive before the next one.
            waitMs (30);

            if (safe != nullptr)
                press (*safe, position, modifiers);

            waitMs (30);

            if (safe != nullptr)
                release (*safe, position, modifiers);

            waitMs (50);
        }

        void click (juce::Component& target)
        {
            // Clicks the middle of the component: a 100 by 40 button is clicked at (50, 20).
            click (target, target.getLocalBounds().toFloat().getCentre());
        }

        void doubleClick (juce::Component& target, juce::Point<float> position)
        {
            juce::Component::SafePointer<juce::Component> safe (&target);
            // Moving first leaves the X pointer in place, so the four deliveries below skip
            // movePointer's wait; even passes press the left button and odd ones release it,
            // giving down, up, down, up.
            moveTo (target, position);

            // The four arrive together, as the server's queue hands them over: whatever their handlers post runs
            // after them, so a slow repaint cannot stretch the pair past a double-click time.
            for (int i = 0; i < 4 && safe != nullptr; ++i)
                deliver (*safe, position, i % 2 == 0 ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                     : juce::ModifierKeys());

            messagequeue::runPendingMessages();
            waitMs (50);
        }

        bool typeKey (juce::Component& anyComponentOfWindow, const juce::KeyPress& key)
        {
            auto* windowPeer = anyComponentOfWindow.getPeer();

            if (windowPeer == nullptr)
                return false;

            // Modifiers are set for this key alone and cleared right after, so later events do not
            // inherit them; the result says whether some component used the key.
            juce::ModifierKeys::currentModifiers = key.getModifiers();
            const auto used = windowPeer->handleKeyPress (key);
            juce::ModifierKeys::currentModifiers = {};
            messagequeue::runPendingMessages();
            return used;
        }

        // What X's drag-and-drop protocol hands the peer: the files and where the pointer is in the window.
        static bool deliverDrag (juce::Component& target, juce::Point<float> position, const juce::StringArray& files, bool drop)
        {
            const auto where = locate (target, position);
            juce::ComponentPeer::DragInfo info;
            info.files = files;
            info.position = where.inPeer.roundToInt();
            // A null peer gives false without calling either handler; the queue still runs.
            const auto taken = where.peer != nullptr
                            && (drop ? where.peer->handleDragDrop (info) : where.peer->handleDragMove (info));
            messagequeue::runPendingMessages();
            return taken;
        }

        bool dragFilesOver (juce::Component& target, juce::Point<float> position, const juce::StringArray& files)
        {
            return deliverDrag (target, position, files, false);
        }

        bool dropFiles (juce::Component& target, juce::Point<float> position, const juce::StringArray& files)
        {
            // A drop always follows moves over the window.
            deliverDrag (target, position, files, false);
            // Only the drop's answer is returned; the move before it gives the window the position
            // first.
            return deliverDrag (target, position, files, true);
        }

        void dragFilesAway (juce::Component& target, const juce::StringArray& files)
        {
            // The exit carries no position; a window without a peer is skipped and only the queue
            // runs.
            if (auto* windowPeer = target.getPeer())
            {
                juce::ComponentPeer::DragInfo info;
                info.files = files;
                windowPeer->handleDragExit (info);
            }

            messagequeue::runPendingMessages();
        }
    }

    //==============================================================================
    juce::Component* findComponent (juce::Component& root, const std::function<bool (juce::Component&)>& matches)
    {
        // Depth first, each node before its children, in child order; the first match wins, and
        // `root` itself may be it.
        if (matches (root))
            return &root;

        for (auto* child : root.getChildren())
            if (auto* found = findComponent (*child, matches))
                return found;

        return nullptr;
    }

    juce::Component* otherWindow (const juce::Component& besides)
    {
        auto& desktop = juce::Desktop::getInstance();

        // The first showing desktop window other than `besides`, in the desktop's own order; null
        // when there is none.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != &besides && window->isShowing())
                return window;

        return nullptr;
    }

    juce::Array<juce::AlertWindow*> showingAlertWindows()
    {
        juce::Array<juce::AlertWindow*> boxes;
        auto& desktop = juce::Desktop::getInstance();

        // Alert windows that are not showing are left out.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); box != nullptr && box->isShowing())
                boxes.add (box);

        return boxes;
    }

    //==============================================================================
    ::testing::AssertionResult xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);

        // Runs under the queue, then 150 ms more while it keeps running, so what xdotool caused
        // has been handled before the test checks; an exit code of -1 means xdotool did not start
        // or ran out of time.
        const auto exitCode = runWhilePumping (command);
        waitMs (150);

        if (exitCode != 0)
            return ::testing::AssertionFailure() << "xdotool " << arguments.joinIntoString (" ") << " exited with " << (int) exitCode;

        return ::testing::AssertionSuccess();
    }

    namespace
    {
        juce::StringArray clickArguments (juce::Point<int> screenPosition)
        {
            // xdotool's own words: move the pointer to x y, then click button 1, the left button.
            return { "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y), "click", "1" };
        }
    }

    ::testing::AssertionResult clickAt (juce::Point<int> screenPosition)
    {
        return xdotool (clickArguments (screenPosition));
    }

    ::testing::AssertionResult pressKey (const char* name)
    {
        if (auto result = xdotool ({ "key", name }); ! result)
            return result;

        // A further 200 ms on top of xdotool's 150, for what the key sets off.
        waitMs (200);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult xdotoolWhileBusy (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        // No messages run while this waits, up to 10 s, so the click reaches the server while this
        // process's queue stands still; handling it waits until the caller runs the queue again.
        juce::ChildProcess process;

        // xdotool's connection closes only once the server has taken its events.
        if (! process.start (command, 0) || ! process.waitForProcessToFinish (10000) || process.getExitCode() != 0)
            return ::testing::AssertionFailure() << command.joinIntoString (" ") << " failed";

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult clickWhileBusy (juce::Point<int> screenPosition)
    {
        return xdotoolWhileBusy (clickArguments (screenPosition));
    }

    // Puts the component at (40, 40) as its own window, brings it to the front and waits up to the
    // default bound until it shows with a peer; 300 ms more pass either way, and the result says
    // only whether it showed.
    bool showInWindow (juce::Component& component)
    {
        component.setTopLeftPosition (40, 40);
        component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        component.setVisible (true);
        component.toFront (true);
        const auto shows = messagequeue::runUntil ([&] { return component.isShowing() && component.getPeer() != nullptr; });
        waitMs (300);
        return shows;
    }

    namespace juceChooser
    {
        juce::String whyItCannotRunHere()
        {
            if (! hasDisplay())
                return "needs a display (ctest runs this under xvfb-run)";
            // With a platform dialog available the chooser shown is the desktop's, which these
            // helpers cannot find among JUCE's components.
            if (juce::FileChooser::isPlatformDialogAvailable())
                return "zenity or kdialog is installed: the chooser is the desktop's, not JUCE's own";
            // Reached only when the test can run; it first keeps X errors from reaching Xlib's
            // default handler.
            ignoreXErrorsAsAStandaloneApplicationDoes();
            return {};
        }

        // The first chooser dialog on the desktop, shown or not; null when none is open.
        juce::FileChooserDialogBox* find()
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                    return dialog;
            return nullptr;
        }

        static juce::FileListComponent* listOf (juce::FileChooserDialogBox& dialog)
        {
            return dynamic_cast<juce::FileListComponent*> (findComponent (dialog, [] (juce::Component& c)
            {
                return dynamic_cast<juce::FileListComponent*> (&c) != nullptr;
            }));
        }

        juce::StringArray listedNames (juce::FileChooserDialogBox& dialog)
        {
            juce::StringArray names;
            // Names in the list's own order, so an index here is a row number for clickRow; empty
            // when the dialog holds no list.
            if (auto* list = listOf (dialog))
                for (int i = 0; i < list->directoryContentsList.getNumFiles(); ++i)
                    names.add (list->directoryContentsList.getFile (i).getFileName());
            return names;
        }

        juce::TextEditor* nameBox (juce::FileChooserDialogBox& dialog)
        {
            auto* browser = dynamic_cast<juce::FileBrowserComponent*> (findComponent (dialog, [] (juce::Component& c)
            {
                return dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr;
            }));
            // Only direct children of the browser are searched, and the first TextEditor among
            // them is taken.
            if (browser != nullptr)
                for (auto* child : browser->getChildren())
                    if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                        return box;
            return nullptr;
        }

        ::testing::AssertionResult clickRow (juce::FileChooserDialogBox& dialog, const juce::String& name)
        {
            auto* list = listOf (dialog);
            const auto row = listedNames (dialog).indexOf (name);
            if (list == nullptr || row < 0)
                return ::testing::AssertionFailure() << name << " is not listed";

            // Scrolling gives the row a component, then a 100 ms wait with the queue running,
            // before it is looked up and clicked at its centre with the real pointer through
            // xdotool.
            list->scrollToEnsureRowIsOnscreen (row);
            waitMs (100);
            auto* rowComponent = list->getComponentForRowNumber (row);
            if (rowComponent == nullptr)
                return ::testing::AssertionFailure() << name << " has no row on screen";
            return clickAt (rowComponent->getScreenBounds().getCentre());
        }

        ::testing::AssertionResult typeName (juce::FileChooserDialogBox& dialog, const juce::String& text)
        {
            auto* box = nameBox (dialog);
            if (box == nullptr)
                return ::testing::AssertionFailure() << "no name box";
            // Each step is real input through xdotool: a click to focus, Ctrl+A and BackSpace to
            // empty the box, then typing with 30 ms between keys; the first step that fails is
            // returned as it is.
            if (auto result = clickAt (box->getScreenBounds().getCentre()); ! result)
                return result;
            if (auto result = xdotool ({ "key", "ctrl+a", "BackSpace" }); ! result)
                return result;
            if (auto result = xdotool ({ "type", "--delay", "30", text }); ! result)
                return result;
            // The text is checked afterwards, so a lost keystroke fails here, showing what the box
            // holds.
            if (box->getText() != text)
                return ::testing::AssertionFailure() << "the name box holds \"" << box->getText() << "\"";
            return ::testing::AssertionSuccess();
        }
    }

    StepRecorder::StepRecorder (const juce::String& runName)
    {
        const auto configured = juce::SystemStats::getEnvironmentVariable ("VELMORA_WINDOW_SHOTS_DIR", {});
        // VELMORA_WINDOW_SHOTS_DIR overrides the default folder under the temporary directory.
        const auto base = configured.isNotEmpty() ? juce::File (configured)
                                                  : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-window-shots");
        shotsFolder = base.getChildFile (runName);
        // Emptied and made again, so each run keeps only its own shots.
        shotsFolder.deleteRecursively();
        shotsFolder.createDirectory();
    }

    int StepRecorder::failureCount()
    {
        // Outside a running test there is no test info, and the count is 0.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();

        if (info == nullptr)
            return 0;

        int failures = 0;

        // Every part of the current test's result that failed counts once, so two failed
        // expectations give 2.
        for (int i = 0; i < info->result()->total_part_count(); ++i)
            failures += info->result()->GetTestPartResult (i).failed() ? 1 : 0;

        return failures;
    }

    juce::File StepRecorder::capture (const juce::String& name, bool failed)
    {
        auto& desktop = juce::Desktop::getInstance();
        juce::Rectangle<int> area;

        // The union of the screen bounds of every showing window: windows at (40, 40) of 800x600
        // and at (900, 40) of 200x100 give (40, 40) of 1060x600.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                area = area.isEmpty() ? window->getScreenBounds() : area.getUnion (window->getScreenBounds());

        // Then cut to the whole area of the primary display.
        if (auto* display = desktop.getDisplays().getPrimaryDisplay())
            area = area.getIntersection (display->totalArea);

        // Numbered for order: with nextNumber at 3, a step named "menu" that failed becomes
        // 03-menu-FAILED.png; paddedLeft never cuts, so 123 stays 123.
        const auto file = shotsFolder.getChildFile (juce::String (nextNumber++).paddedLeft ('0', 2) + "-" + name
                                                    + (failed ? "-FAILED" : "") + ".png");
        juce::StringArray command { "import", "-window", "root" };

        // With no window showing the area is empty and the whole root window is captured;
        // otherwise the crop is WxH+X+Y, such as 1060x600+40+40, and +repage drops that offset
        // from the saved image.
        if (! area.isEmpty())
            command.addArray ({ "-crop", juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                             + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                "+repage" });

        command.add (file.getFullPathName());

        // A shot that fails adds a test failure, but the file name is still returned.
        if (runWhilePumping (command) != 0)
            ADD_FAILURE() << "no screenshot taken for " << name;

        return file;
    }

    juce::Image readShot (const juce::File& file)
    {
        // An unreadable file gives an invalid Image.
        return juce::ImageFileFormat::loadFrom (file);
    }

    juce::Image screenWhileBusy (juce::Rectangle<int> screenArea, const juce::File& file)
    {
        juce::ChildProcess process;
        const juce::StringArray command { "import", "-window", "root", "-crop",
                                          juce::String (screenArea.getWidth()) + "x" + juce::String (screenArea.getHeight())
                                              + "+" + juce::String (screenArea.getX()) + "+" + juce::String (screenArea.getY()),
                                          "+repage", file.getFullPathName() };

        // Standard error is captured so that import's complaint goes into the failure message.
        if (! process.start (command, juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "import did not start";
            return {};
        }

        // Reading all output blocks this thread until import closes it, with no messages run, as
        // in xdotoolWhileBusy.
        const auto said = process.readAllProcessOutput();

        if (! process.waitForProcessToFinish (20000) || process.getExitCode() != 0)
        {
            ADD_FAILURE() << "import failed for " << file.getFullPathName() << ": " << said;
            return {};
        }

        return readShot (file);
    }

    float changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // Only pixels inside both images count; an area wholly outside gives 0 rather than a
        // division by zero.
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

        if (area.isEmpty())
            return 0.0f;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = first.getPixelColour (x, y), q = second.getPixelColour (x, y);
                const auto difference = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                      + std::abs (p.getBlue() - q.getBlue());
                // A pixel counts as changed when its red, green and blue differences add up to
                // more than 24: (100, 100, 100) against (110, 108, 100) differs by 18 and does not
                // count.
                changed += difference > 24 ? 1 : 0;
            }

        // The share of changed pixels: 50 changed in a 10 by 10 area give 0.5.
        return (float) changed / (float) area.getWidth() / (float) area.getHeight();
    }
}

// Xlib's names (KeyPress, Status, None, ...) clash with JUCE's: its header comes last.
#include <X11/Xlib.h>

namespace realwindow
{
    namespace
    {
        // libX11, as JUCE uses it: loaded at run time.
        struct Xlib
        {
            // Each function is looked up by name; any that cannot be found stays null, and ready
            // and canHostWindows say which uses are possible.
            Xlib()
            {
                library = dlopen ("libX11.so.6", RTLD_LAZY);

                if (library == nullptr)
                    return;

                openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
                closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
                sendEvent = reinterpret_cast<decltype (sendEvent)> (dlsym (library, "XSendEvent"));
                flush = reinterpret_cast<decltype (flush)> (dlsym (library, "XFlush"));
                defaultRootWindow = reinterpret_cast<decltype (defaultRootWindow)> (dlsym (library, "XDefaultRootWindow"));
                createWindow = reinterpret_cast<decltype (createWindow)> (dlsym (library, "XCreateWindow"));
                mapWindow = reinterpret_cast<decltype (mapWindow)> (dlsym (library, "XMapWindow"));
                destroyWindow = reinterpret_cast<decltype (destroyWindow)> (dlsym (library, "XDestroyWindow"));
                sync = reinterpret_cast<decltype (sync)> (dlsym (library, "XSync"));
                checkTypedWindowEvent = reinterpret_cast<decltype (checkTypedWindowEvent)> (dlsym (library, "XCheckTypedWindowEvent"));
                lookupKeysym = reinterpret_cast<decltype (lookupKeysym)> (dlsym (library, "XLookupKeysym"));
                stringToKeysym = reinterpret_cast<decltype (stringToKeysym)> (dlsym (library, "XStringToKeysym"));
                getInputFocus = reinterpret_cast<decltype (getInputFocus)> (dlsym (library, "XGetInputFocus"));
            }

            // Enough for XEventPump: opening, closing, sending and flushing.
            bool ready() const { return openDisplay != nullptr && closeDisplay != nullptr && sendEvent != nullptr && flush != nullptr; }

            // Everything HostWindow needs; getInputFocus is in neither set and is checked by
            // hasTheXFocus itself.
            bool canHostWindows() const
            {
                return ready() && defaultRootWindow != nullptr && createWindow != nullptr && mapWindow != nullptr
                    && destroyWindow != nullptr && sync != nullptr && checkTypedWindowEvent != nullptr
                    && lookupKeysym != nullptr && stringToKeysym != nullptr;
            }

            void* library = nullptr;
            Display* (*openDisplay) (const char*) = nullptr;
            int (*closeDisplay) (Display*) = nullptr;
            Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
            int (*flush) (Display*) = nullptr;
            Window (*defaultRootWindow) (Display*) = nullptr;
            Window (*createWindow) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, int,
                                    unsigned int, Visual*, unsigned long, XSetWindowAttributes*) = nullptr;
            int (*mapWindow) (Display*, Window) = nullptr;
            int (*destroyWindow) (Display*, Window) = nullptr;
            int (*sync) (Display*, Bool) = nullptr;
            Bool (*checkTypedWindowEvent) (Display*, Window, int, XEvent*) = nullptr;
            KeySym (*lookupKeysym) (XKeyEvent*, int) = nullptr;
            KeySym (*stringToKeysym) (const char*) = nullptr;
            int (*getInputFocus) (Display*, Window*, int*) = nullptr;
        };

        Xlib& xlib()
        {
            // One instance per process, built on first use, so libX11 is opened once.
            static Xlib instance;
            return instance;
        }
    }

    bool hasTheXFocus (juce::Component& window)
    {
        auto* peer = window.getPeer();
        auto& x = xlib();

        if (peer == nullptr || ! hasDisplay() || ! x.ready() || x.getInputFocus == nullptr)
            return false;

        // A short-lived connection of its own, apart from JUCE's, opened and closed for this one
        // question.
        auto* display = x.openDisplay (nullptr);

        if (display == nullptr)
            return false;

        Window focus = 0;
        int revertTo = 0;
        x.getInputFocus (display, &focus, &revertTo);
        x.closeDisplay (display);
        // The peer's native handle is compared as an X window id, so focus on any other window, or
        // on none, gives false.
        return focus == (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    }

    XEventPump::XEventPump()
    {
        // Nothing runs without a display or when libX11 lacks the basics; the timer starts only
        // with a connection.
        if (hasDisplay() && xlib().ready())
            connection = xlib().openDisplay (nullptr);

        if (connection != nullptr)
            startTimer (20);
    }

    XEventPump::~XEventPump()
    {
        // The timer stops before the connection closes, so no callback uses a closed display.
        stopTimer();

        if (connection != nullptr)
            xlib().closeDisplay (static_cast<Display*> (connection));
    }

    void XEventPump::timerCallback()
    {
        auto* display = static_cast<Display*> (connection);
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);
            // Desktop components without a peer have no X window to send to.
            auto* windowPeer = window != nullptr ? window->getPeer() : nullptr;

            if (windowPeer == nullptr)
                continue;

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = (Window) (juce::pointer_sized_uint) windowPeer->getNativeHandle();
            event.xclient.message_type = 0;   // no atom: JUCE ignores it after reading it
            event.xclient.format = 32;
            // With an empty event mask X gives a sent event to the client that created the window,
            // here JUCE's own connection, every 20 ms for each window.
            xlib().sendEvent (display, event.xclient.window, False, NoEventMask, &event);
        }

        // One flush sends the whole round to the server.
        xlib().flush (display);
    }

    HostWindow::HostWindow (juce::Rectangle<int> screenBounds)
    {
        if (! hasDisplay() || ! xlib().canHostWindows())
            return;

        auto* display = xlib().openDisplay (nullptr);

        if (display == nullptr)
            return;

        connection = display;
        XSetWindowAttributes attributes {};
        // override_redirect keeps the window manager from placing or decorating the window, so it
        // appears at exactly screenBounds.
        attributes.override_redirect = True;
        window = xlib().createWindow (display, xlib().defaultRootWindow (display), screenBounds.getX(), screenBounds.getY(),
                                      (unsigned int) screenBounds.getWidth(), (unsigned int) screenBounds.getHeight(), 0,
                                      CopyFromParent, InputOutput, nullptr, CWOverrideRedirect, &attributes);
        xlib().mapWindow (display, (Window) window);
        // XSync waits until the server has handled the map, so the window exists when the
        // constructor returns.
        xlib().sync (display, False);
    }

    HostWindow::~HostWindow()
    {
        auto* display = static_cast<Display*> (connection);

        if (display == nullptr)
            return;

        // The window is destroyed before its connection closes.
        if (window != 0)
            xlib().destroyWindow (display, (Window) window);

        xlib().closeDisplay (display);
    }

    HostWindow::Key HostWindow::nextKey (int limitMs, void* handBackTo)
    {
        auto* display = static_cast<Display*> (connection);

        // Without a connection or a window, as when the constructor gave up, the key is empty.
        if (display == nullptr || window == 0)
            return {};

        // Taken once: runUntil asks its condition again before it returns.
        XEvent event {};
        // `taken` holds the type already taken, so a repeated check of the same type reports it
        // again without removing a second event, and a release check still starts after the press.
        int taken = 0;
        const auto take = [&] (int type)
        {
            // XSync first, so events the server holds for this window are in the local queue
            // before it is searched.
            xlib().sync (display, False);

            // Removes the first event of that type for this window, leaving any others queued.
            if (taken != type && xlib().checkTypedWindowEvent (display, (Window) window, type, &event) != False)
            {
                taken = type;

                if (handBackTo != nullptr)
                {
                    auto handed = event;
                    // A copy of the event addressed to `handBackTo`, subwindow cleared, so that
                    // window still gets the key.
                    handed.xkey.window = (Window) handBackTo;
                    handed.xkey.subwindow = 0;
                    xlib().sendEvent (display, (Window) handBackTo, False, NoEventMask, &handed);
                    xlib().flush (display);
                }
            }

            return taken == type;
        };

        // No press within limitMs gives an empty key; a press and then its release may take up to
        // twice limitMs in all.
        if (! messagequeue::runUntil ([&] { return take (KeyPress); }, limitMs))
            return {};

        // The keysym at index 0, the unshifted one; the modifier state is kept apart for the test
        // to check.
        Key key { (unsigned long) xlib().lookupKeysym (&event.xkey, 0), event.xkey.state, false };
        // released is false when no release arrived in time, but the pressed key is still
        // returned.
        key.released = messagequeue::runUntil ([&] { return take (KeyRelease); }, limitMs);
        return key;
    }

    unsigned long HostWindow::symbolOf (const char* keyName) const
    {
        // 0 when libX11 lacks the functions this class needs.
        return xlib().canHostWindows() ? (unsigned long) xlib().stringToKeysym (keyName) : 0;
    }
}
