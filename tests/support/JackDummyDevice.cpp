/*
 * Forks a jackd with the dummy backend and polls until a JACK client can join it. That client then
 * registers output ports, which the process callback fills from the test's signal while an atomic
 * counts the frames fed. The constructor sets three JACK environment variables first, and the
 * destructor restores them last. Before that, the destructor resumes the server, drops the client
 * and ends the server. suspendServer and resumeServer keep a flag that stopFeeding and endServer
 * consult, so nothing waits on a stopped server.
 */
#include "JackDummyDevice.h"

#include <jack/jack.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to execve so jackd inherits the variables the constructor has just set.
extern char** environ;

namespace fixtures
{
    namespace
    {
        // The one server of a test at a time, in the test's own /dev/shm (support/with-own-shm.sh): a later one of
        // the same name takes the place an ended one kept in JACK's table of servers.
        const char* const serverNameOfTests = "velmora-test";
        constexpr double serverStartSeconds = 15.0;

        // Given to JACK as its error and info handler, so its messages stay out of the test
        // output.
        void silent (const char*) {}

        // Returns the first PATH folder's file named program, skipping empty entries, or an empty
        // string when no folder has one.
        juce::String findOnPath (const juce::String& program)
        {
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
                if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
                    return juce::File (folder).getChildFile (program).getFullPathName();

            return {};
        }

        // Searches /usr/lib/alsa-lib, /usr/lib64/alsa-lib, and the alsa-lib folder of each direct
        // subfolder of /usr/lib.
        bool hasAlsaJackPlugin()
        {
            juce::Array<juce::File> folders { juce::File ("/usr/lib/alsa-lib"), juce::File ("/usr/lib64/alsa-lib") };

            for (const auto& multiarch : juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false))
                folders.add (multiarch.getChildFile ("alsa-lib"));

            for (const auto& folder : folders)
                if (folder.getChildFile ("libasound_module_pcm_jack.so").existsAsFile())
                    return true;

            return false;
        }

    }

    juce::String JackDummyDevice::whyUnavailable()
    {
        if (findOnPath ("jackd").isEmpty())
            return "no jackd (Debian's jackd2) on the PATH";

        if (! hasAlsaJackPlugin())
            return "no ALSA jack plugin (Debian's libasound2-plugins)";

        if (juce::SystemStats::getEnvironmentVariable ("VELMORA_OWN_SHM", {}).isEmpty())
            return "no /dev/shm of the test's own (run through tests/support/with-own-shm.sh, which needs root or user "
                   "namespaces): a JACK server of the test would share JACK's state with the user's";

        return {};
    }

    // numChannels is clamped to 1..8, the size of ports: asking for 10 gives 8, and asking for 0
    // gives 1.
    JackDummyDevice::JackDummyDevice (int rate, int period, int channels, Signal feed)
        : signal (std::move (feed)), numChannels (juce::jlimit (1, (int) std::size (ports), channels))
    {
        jack_set_error_function (silent);
        jack_set_info_function (silent);

        serverName = serverNameOfTests;

        // Each variable's earlier value, or its absence, is recorded before it is overwritten, so
        // restoreEnvironment can undo exactly these three.
        for (const auto& [variable, value] : { std::pair<const char*, juce::String> { "JACK_DEFAULT_SERVER", serverName },
                                               { "JACK_NO_START_SERVER", "1" }, { "JACK_NO_AUDIO_RESERVATION", "1" } })
        {
            if (const auto* previous = ::getenv (variable))
                previousEnvironment.set (variable, previous);
            else
                unsetEnvironment.add (variable);

            ::setenv (variable, value.toRawUTF8(), 1);
        }

        serverLog = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-jackd", ".log");
        const auto jackd = findOnPath ("jackd");
        // A few ports: jackd's shared memory is sized for its most ports, over 100 MB a server at the default 2048
        // (about 40 MB at 64), and a server whose /dev/shm runs out dies of SIGBUS.
        juce::StringArray arguments { jackd, "--name", serverName, "--no-realtime", "--sync", "--port-max", "64", "-d", "dummy",
                                      "--rate", juce::String (rate), "--period", juce::String (period) };
        // argv points into the UTF-8 buffers of arguments, which live past the fork, so the
        // child's copy of them is still valid at execve.
        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));

        argv.push_back (nullptr);
        const auto logPath = serverLog.getFullPathName();
        server = ::fork();

        if (server == 0)
        {
            // The server ends with this test's thread, however the test ends, and with it the test's /dev/shm.
            // SIGKILL: a server the test stopped (a stall) would hold a SIGTERM pending for good.
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            // In the child, stdin reads /dev/null and stdout and stderr go to the log. Exit 126
            // marks a failed redirection and 127 a failed execve, and serverHasEnded reports
            // either in endedHow.
            const auto log = ::open (logPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const auto input = ::open ("/dev/null", O_RDONLY);

            if (log < 0 || input < 0 || ::dup2 (input, 0) < 0 || ::dup2 (log, 1) < 0 || ::dup2 (log, 2) < 0)
                ::_exit (126);

            ::execve (jackd.toRawUTF8(), argv.data(), environ);
            ::_exit (127);
        }

        // A failed fork leaves server at -1, so endServer and the destructor skip the server.
        if (server < 0)
        {
            error = "jackd did not start: " + juce::String (::strerror (errno));
            return;
        }

        // Ready once a client can join it: asked until it answers, it ends, or time runs out.
        const auto giveUpMs = juce::Time::getMillisecondCounterHiRes() + serverStartSeconds * 1000.0;

        // Polls every 20 ms with JackNoStartServer, so no client starts a server of its own. The
        // loop ends when the server answers, when it exits, or after 15 s.
        while (feeder == nullptr)
        {
            jack_status_t status {};
            feeder = jack_client_open ("feed", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                       serverName.toRawUTF8());

            if (feeder != nullptr)
                break;

            if (serverHasEnded() || juce::Time::getMillisecondCounterHiRes() > giveUpMs)
            {
                // endedHow is empty on a timeout and names the exit status or signal when the
                // server ended.
                error = "the JACK server did not answer" + endedHow + ": " + serverLog.loadFileAsString().trim();
                return;
            }

            juce::Thread::sleep (20);
        }

        // The callback gets this as its self pointer, so the object must stay put while the client
        // is active; copying is deleted.
        jack_set_process_callback (feeder, process, this);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            ports[channel] = jack_port_register (feeder, ("out_" + juce::String (channel + 1)).toRawUTF8(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

            if (ports[channel] == nullptr)
            {
                error = "the feeder's port could not be made";
                return;
            }
        }

        // After any failed step, error is set but feeder stays set, so the destructor's
        // stopFeeding still closes it.
        if (jack_activate (feeder) != 0)
            error = "the feeder did not start";
    }

    JackDummyDevice::~JackDummyDevice()
    {
        // The server is resumed first so that closing the client and SIGTERM reach a running
        // process. Feeding stops before the server ends.
        resumeServer();
        stopFeeding();
        endServer();
        serverLog.deleteFile();
        restoreEnvironment();
    }

    juce::String JackDummyDevice::describeAlsaDevice (const juce::String& name, const juce::String& description,
                                                      int channels) const
    {
        // A channels value of 0 or less selects all ports. Otherwise at most numChannels are used:
        // with 4 ports, asking for 6 gives 4.
        const auto count = channels > 0 ? juce::jmin (channels, numChannels) : numChannels;
        juce::String capture, playback;

        for (int channel = 0; channel < count; ++channel)
        {
            // ALSA capture channel n maps to the feeder's port n+1; for example, channel 0 maps to
            // "feed:out_1".
            capture << " " << channel << " \"feed:out_" << (channel + 1) << "\"";

            // The dummy backend's two playback ports.
            if (channel < 2)
                playback << " " << channel << " \"system:playback_" << (channel + 1) << "\"";
        }

        return "pcm." + name + " { type jack\n capture_ports {" + capture + " }\n playback_ports {" + playback
             + " }\n hint { show on description \"" + description + "\" } }\n";
    }

    // Runs on JACK's process thread. It reads the counter once, fills every port with signal at
    // frames first to first+frames-1, then advances the counter. For example, with fed at 1024 and
    // 256 frames, it writes frames 1024 to 1279 and fed becomes 1280.
    int JackDummyDevice::process (std::uint32_t frames, void* self)
    {
        auto& device = *static_cast<JackDummyDevice*> (self);
        const auto first = device.fed.load();

        for (int channel = 0; channel < device.numChannels; ++channel)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (device.ports[channel], frames));

            for (std::uint32_t i = 0; i < frames; ++i)
                out[i] = device.signal (first + (std::int64_t) i, channel);
        }

        device.fed = first + (std::int64_t) frames;
        return 0;
    }

    void JackDummyDevice::stopFeeding()
    {
        // Does nothing when no client joined or it was already let go, so the destructor can call
        // it after the test did.
        if (feeder == nullptr)
            return;

        if (server >= 0 && ! suspended)
            jack_client_close (feeder);

        // A client of a server that ended or stands still is left: closing it would wait for the server.
        feeder = nullptr;
    }

    void JackDummyDevice::suspendServer()
    {
        // suspended is set only when SIGSTOP was delivered, so resumeServer sends SIGCONT only
        // after a successful stop.
        if (server >= 0 && ! suspended && ::kill (server, SIGSTOP) == 0)
            suspended = true;
    }

    void JackDummyDevice::resumeServer()
    {
        if (server >= 0 && suspended && ::kill (server, SIGCONT) == 0)
            suspended = false;
    }

    void JackDummyDevice::endServer()
    {
        if (server < 0)
            return;

        // A stopped server would not act on SIGTERM until resumed.
        resumeServer();
        ::kill (server, SIGTERM);
        // Waits up to 10 s in 10 ms steps. Past that, SIGKILL and a blocking waitpid reap the
        // server, and endedHow is left unset.
        const auto giveUpMs = juce::Time::getMillisecondCounterHiRes() + 10000.0;

        while (! serverHasEnded())
        {
            if (juce::Time::getMillisecondCounterHiRes() > giveUpMs)
            {
                ::kill (server, SIGKILL);
                ::waitpid (server, nullptr, 0);
                server = -1;
                break;
            }

            juce::Thread::sleep (10);
        }

        // The semaphores of clients still open at the server's end (the ALSA plugin's, left in a read that waits)
        // stay behind, where a later server of the name would find them: removed by the server's name.
        const auto prefix = "jack_sem." + juce::String ((int) ::getuid()) + "_" + serverName + "_";

        // The wildcard narrows the listing and startsWith checks the prefix again; for uid 1000,
        // the files start with jack_sem.1000_, then the server name and an underscore.
        for (const auto& semaphore : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, prefix + "*"))
            if (semaphore.getFileName().startsWith (prefix))
                semaphore.deleteFile();
    }

    bool JackDummyDevice::serverHasEnded()
    {
        int status = 0;

        // Never blocks. Once the child is reaped, it records how it ended and sets server to -1,
        // so later calls return true without calling waitpid.
        if (server >= 0 && ::waitpid (server, &status, WNOHANG) == server)
        {
            server = -1;
            endedHow = WIFSIGNALED (status) ? " (ended by signal " + juce::String (WTERMSIG (status)) + ")"
                                            : " (ended with status " + juce::String (WEXITSTATUS (status)) + ")";
        }

        return server < 0;
    }

    void JackDummyDevice::restoreEnvironment()
    {
        for (const auto& variable : previousEnvironment.getAllKeys())
            ::setenv (variable.toRawUTF8(), previousEnvironment[variable].toRawUTF8(), 1);

        for (const auto& variable : unsetEnvironment)
            ::unsetenv (variable.toRawUTF8());
    }
}
