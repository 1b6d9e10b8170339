#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>

struct _jack_client;
struct _jack_port;

namespace fixtures
{
    // An ALSA capture device paced by a real-time clock, as a sound card is: ALSA's `jack` plugin on a JACK server of
    // the test's own (jackd's dummy backend, no sound card), whose capture ports a JACK client of the test feeds with
    // a signal the test chooses. The server runs in sync mode and without real-time scheduling, so a busy machine
    // slows its cycles down rather than dropping a client's. While it lives, the process's JACK_DEFAULT_SERVER names
    // the server (the plugin's client connects there) and JACK_NO_START_SERVER keeps every JACK client of the
    // process from starting a server of its own. One at a time in a process, which runs with a /dev/shm of its own
    // (support/with-own-shm.sh): JACK's state there is then the test's alone.
    class JackDummyDevice
    {
    public:
        // The sample of `channel` at frame `frame` of the feed (from 0, the feeder's first cycle). Called on JACK's
        // process thread.
        using Signal = std::function<float (std::int64_t frame, int channel)>;

        // Why no such device can be made here (jackd or the ALSA plugin missing), or empty.
        static juce::String whyUnavailable();

        // Starts a server at `rate` Hz with periods of `period` frames and a feeder of `channels` ports, and waits
        // (bounded) until both run; getError() tells what failed.
        JackDummyDevice (int rate, int period, int channels, Signal signal);
        // Ends the feeder and the server (a stopped server is let go on first).
        ~JackDummyDevice();

        const juce::String& getError() const noexcept   { return error; }

        // .asoundrc lines: device `name`, listed as `description`, capturing the feed's first `channels` ports (all
        // when 0), its playback going to the server's playback ports.
        juce::String describeAlsaDevice (const juce::String& name, const juce::String& description,
                                         int channels = 0) const;

        // The frames fed so far.
        std::int64_t framesFed() const noexcept   { return fed.load(); }

        // The feeder leaves: its ports go, and the device captures the server's silence.
        void stopFeeding();
        // SIGSTOP to the server: no cycle runs, the device's reads wait. resumeServer() lets it go on.
        void suspendServer();
        void resumeServer();
        // SIGTERM to the server, waited for.
        void endServer();

    private:
        static int process (std::uint32_t frames, void* self);
        void restoreEnvironment();
        bool serverHasEnded();

        Signal signal;
        int numChannels = 0;
        juce::String serverName, error, endedHow;
        pid_t server = -1;
        bool suspended = false;
        juce::File serverLog;
        _jack_client* feeder = nullptr;
        _jack_port* ports[8] {};
        std::atomic<std::int64_t> fed { 0 };
        juce::StringPairArray previousEnvironment;
        juce::StringArray unsetEnvironment;

        JackDummyDevice (const JackDummyDevice&) = delete;
        JackDummyDevice& operator= (const JackDummyDevice&) = delete;
    };
}
