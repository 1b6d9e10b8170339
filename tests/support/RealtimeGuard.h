#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Test-only real-time guard. While a Scope is alive on a thread, every heap allocation or release and every
// blocking call (mutex lock, condition or semaphore wait, read/write lock, thread join, sleep) made on that
// thread is recorded; when the Scope ends each one becomes a test failure naming the call and its stack.
// The calls are interposed in the test programs only (RealtimeGuard.cpp); nothing of it ships.
//
//     RealtimeGuard::expectRealtimeSafe ([&] { processor.processBlock (buffer, midi); });
//
// Do not put test assertions inside a guarded block: reporting a failure allocates.
// Under AddressSanitizer or ThreadSanitizer the interposition is compiled out (the sanitizers own malloc
// and the locks); scopes then record nothing and isAvailable() is false.
namespace RealtimeGuard
{
    // What a guarded thread did.
    enum class Call
    {
        operatorNew,
        operatorDelete,
        malloc,
        calloc,
        realloc,
        free,
        alignedAlloc,
        mutexLock,
        readWriteLock,
        conditionWait,
        semaphoreWait,
        threadJoin,
        sleep
    };

    const char* describe (Call call);

    struct Violation
    {
        Call call;
        std::string function;      // the interposed function, e.g. "pthread_mutex_lock"
        std::vector<void*> frames; // return addresses, innermost first, starting at the caller of that function
    };

    // Readable frames of a violation ("function at file:line (object+offset)"). Symbolising runs addr2line,
    // so it is done only when asked or when a failure is reported.
    std::vector<std::string> describeStack (const Violation& violation);

    // False when the interposition is compiled out (sanitizer builds); guarded blocks then run unchecked.
    bool isAvailable();
    const char* unavailableReason();

    // Guards the calling thread from construction until end() or destruction. Scopes may nest; the
    // outermost one reports. `file`/`line` default to where the Scope is created. Pass a literal or a
    // ready std::string: temporaries made in the Scope's own declaration are released after it has armed.
    class Scope
    {
    public:
        explicit Scope (std::string what = "guarded block",
                        const char* file = __builtin_FILE(), int line = __builtin_LINE());
        ~Scope();

        // Stops guarding and reports every violation as a test failure; true when there was none.
        bool end();

        // Stops guarding and hands the violations over instead of failing (for checks of the guard itself).
        std::vector<Violation> takeViolations();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        std::vector<Violation> finish();

        std::string what;
        const char* file;
        int line;
        bool outermost = false;
        bool active = true;
    };

    // While alive on a thread, guarded blocks on that thread may lock mutexes (never allocate, wait or sleep).
    // Given addresses (a juce::CriticalSection, a std::mutex or a pthread_mutex_t), only those mutexes may be
    // locked; given none, any mutex may. Meant for the capture application's brief previewLock/samplesLock.
    class AllowLocks
    {
    public:
        AllowLocks();
        AllowLocks (std::initializer_list<const void*> mutexes);
        AllowLocks (const void* const* mutexes, int count);
        ~AllowLocks();

        // Allowed mutex locks taken inside guarded blocks on this thread while this object lived.
        int locksTaken() const;

        AllowLocks (const AllowLocks&) = delete;
        AllowLocks& operator= (const AllowLocks&) = delete;

    private:
        int takenAtStart = 0;
        int previousCount = 0;
        bool previousAny = false;
        const void* previous[8] {};
    };

    // Runs `block` guarded and fails the test for each violation; true when it ran clean. The callable is
    // invoked directly (no std::function), so wrapping costs no allocation.
    template <typename Block>
    bool expectRealtimeSafe (Block&& block, std::string what = "guarded block",
                             const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        Scope scope (std::move (what), file, line);
        std::forward<Block> (block)();
        return scope.end();
    }
}
