/*
 * Checks RealtimeGuard, the tool engine tests use to catch forbidden calls in real-time code. A
 * Scope records allocations, frees, blocking locks, waits, joins and sleeps made on the thread
 * that opened it, each with a stack; AllowLocks exempts named locks or all of them, and
 * expectRealtimeSafe turns recorded calls into a nonfatal test failure. A table pairs each
 * forbidden call with prepare and cleanUp steps run outside any scope, so only the call under test
 * can be recorded. Every test skips when the guard is unavailable. A last test checks that
 * RealtimeAttribution can tell calls made inside the processor's functions from calls made by the
 * test.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "RealtimeAttribution.h"
#include "RealtimeGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

// Checks of the guard itself: what it catches inside a guarded block, what it lets through, and how it
// reports. Engine tests rely on it to prove their processBlock paths real-time safe.

namespace
{
    using RealtimeGuard::Call;

    // Escapes pointers so the compiler cannot drop the allocations under test.
    void* volatile sink = nullptr;

    class RealtimeGuardTest : public ::testing::Test
    {
    protected:
        // Skips rather than fails where the guard cannot work, giving its reason.
        void SetUp() override
        {
            if (! RealtimeGuard::isAvailable())
                GTEST_SKIP() << RealtimeGuard::unavailableReason();
        }

        // The scope lives only while the block runs; takeViolations hands back what it recorded.
        template <typename Block>
        static std::vector<RealtimeGuard::Violation> violationsOf (Block&& block)
        {
            RealtimeGuard::Scope scope ("check");
            block();
            return scope.takeViolations();
        }

        static bool contains (const std::vector<RealtimeGuard::Violation>& violations, Call call)
        {
            for (const auto& v : violations)
                if (v.call == call)
                    return true;
            return false;
        }

        // Joins each violation's call and function for failure messages, or gives "none" when
        // empty.
        static std::string summary (const std::vector<RealtimeGuard::Violation>& violations)
        {
            std::string text;
            for (const auto& v : violations)
                text += std::string (RealtimeGuard::describe (v.call)) + " via " + v.function + "; ";
            return text.empty() ? "none" : text;
        }
    };

    struct ForbiddenCase
    {
        const char* name;
        Call expected;
        // The case lambdas capture nothing, so everything they share lives in the namespace-scope
        // objects below.
        std::function<void()> prepare; // outside the guard
        std::function<void()> guarded;
        std::function<void()> cleanUp; // outside the guard
    };

    // The 64-byte alignment makes new Wide go through the aligned form of operator new.
    struct alignas (64) Wide
    {
        float values[16];
    };

    std::mutex standardMutex;
    juce::CriticalSection criticalSection;
    std::shared_mutex sharedMutex;
    std::condition_variable condition;
    sem_t semaphore;
    std::unique_ptr<std::thread> worker;
    // The lock is taken in prepare, outside the guard, so only the wait itself is under test.
    std::unique_ptr<std::unique_lock<std::mutex>> heldLock;
    std::shared_ptr<int> published;
    std::shared_ptr<int> loaded;
    // prepare empties this and shrinks its capacity to zero, so push_back inside the guard must
    // allocate.
    std::vector<int> growing;
    // Set to a short value first, so appending the longer text has to grow it.
    juce::String text;

    void freeSink() { std::free (sink); sink = nullptr; }

    // Built fresh on each call, so both tests that use it start from the same table.
    std::vector<ForbiddenCase> forbiddenCases()
    {
        const auto nothing = [] {};
        return {
            { "operator new", Call::operatorNew, nothing, [] { sink = new int (1); },
              [] { delete static_cast<int*> (sink); } },
            { "operator new[]", Call::operatorNew, nothing, [] { sink = new float[64]; },
              [] { delete[] static_cast<float*> (sink); } },
            { "aligned operator new", Call::operatorNew, nothing,
              [] { sink = new Wide; }, [] { delete static_cast<Wide*> (sink); } },
            { "operator delete", Call::operatorDelete, [] { sink = new int (1); },
              [] { delete static_cast<int*> (sink); }, nothing },
            { "std::vector growing", Call::operatorNew, [] { growing.clear(); growing.shrink_to_fit(); },
              [] { growing.push_back (1); }, nothing },
            { "juce::String concatenation", Call::operatorNew, [] { text = "a"; },
              [] { text += " longer text that cannot stay in place"; }, nothing },
            { "malloc", Call::malloc, nothing, [] { sink = std::malloc (16); }, freeSink },
            { "calloc", Call::calloc, nothing, [] { sink = std::calloc (4, 16); }, freeSink },
            { "realloc", Call::realloc, [] { sink = std::malloc (16); }, [] { sink = std::realloc (sink, 4096); },
              freeSink },
            { "free", Call::free, [] { sink = std::malloc (16); }, [] { std::free (sink); }, [] { sink = nullptr; } },
            { "posix_memalign", Call::alignedAlloc, nothing,
              [] { void* p = nullptr; (void) posix_memalign (&p, 64, 256); sink = p; }, freeSink },
            { "aligned_alloc", Call::alignedAlloc, nothing, [] { sink = aligned_alloc (64, 256); }, freeSink },
            { "std::mutex", Call::mutexLock, nothing, [] { standardMutex.lock(); }, [] { standardMutex.unlock(); } },
            { "juce::CriticalSection", Call::mutexLock, nothing, [] { criticalSection.enter(); },
              [] { criticalSection.exit(); } },
            { "std::shared_mutex shared", Call::readWriteLock, nothing, [] { sharedMutex.lock_shared(); },
              [] { sharedMutex.unlock_shared(); } },
            { "std::shared_mutex exclusive", Call::readWriteLock, nothing, [] { sharedMutex.lock(); },
              [] { sharedMutex.unlock(); } },
            // libstdc++ guards the free-function atomic shared_ptr operations with a pool of mutexes.
            { "std::atomic_load of a shared_ptr", Call::mutexLock, [] { published = std::make_shared<int> (1); },
              [] { loaded = std::atomic_load (&published); }, [] { loaded.reset(); published.reset(); } },
            { "std::condition_variable wait", Call::conditionWait,
              [] { heldLock = std::make_unique<std::unique_lock<std::mutex>> (standardMutex); },
              [] { condition.wait_for (*heldLock, std::chrono::microseconds (1)); }, [] { heldLock.reset(); } },
            { "sem_wait", Call::semaphoreWait, [] { sem_init (&semaphore, 0, 1); }, [] { sem_wait (&semaphore); },
              [] { sem_destroy (&semaphore); } },
            { "std::thread join", Call::threadJoin, [] { worker = std::make_unique<std::thread> ([] {}); },
              [] { worker->join(); }, [] { worker.reset(); } },
            { "std::this_thread::sleep_for", Call::sleep, nothing,
              [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); }, nothing },
            { "usleep", Call::sleep, nothing, [] { usleep (1); }, nothing },
            { "juce::Thread::sleep", Call::sleep, nothing, [] { juce::Thread::sleep (0); }, nothing },
        };
    }
}

TEST_F (RealtimeGuardTest, CatchesEveryForbiddenCallInsideAGuardedBlock)
{
    for (const auto& c : forbiddenCases())
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        // The expected call must be among those recorded; others made along the way are allowed.
        const auto violations = violationsOf (c.guarded);
        // Cleanup runs before the checks, so a failed expectation never leaves a lock held or
        // memory live for the next case.
        c.cleanUp();

        EXPECT_TRUE (contains (violations, c.expected))
            << "expected " << RealtimeGuard::describe (c.expected) << ", got " << summary (violations);
        for (const auto& v : violations)
            EXPECT_FALSE (v.frames.empty()) << v.function;
    }
}

TEST_F (RealtimeGuardTest, LetsTheSameCallsPassOutsideAGuardedBlock)
{
    for (const auto& c : forbiddenCases())
    {
        SCOPED_TRACE (c.name);
        {
            // A scope ended early stops recording, so the case's calls below run with no scope
            // active.
            RealtimeGuard::Scope ended ("ended before the call");
            EXPECT_TRUE (ended.end());
        }
        c.prepare();
        c.guarded();
        c.cleanUp();

        // Nothing done outside a scope is carried into the next one.
        const auto violations = violationsOf ([] {});
        EXPECT_TRUE (violations.empty()) << summary (violations);
    }
}

TEST_F (RealtimeGuardTest, GuardsOnlyTheThreadThatEnteredTheScope)
{
    std::atomic<bool> done { false };
    std::vector<RealtimeGuard::Violation> violations;
    {
        RealtimeGuard::Scope scope ("waiting for another thread");
        std::thread other ([&]
        {
            // The other thread allocates, locks and sleeps; none of it may be recorded, because
            // only the opening thread is guarded.
            std::vector<int> values (1000, 1);
            const std::lock_guard<std::mutex> lock (standardMutex);
            std::this_thread::sleep_for (std::chrono::microseconds (1));
            done = true;
        });
        // Starting the thread allocated; take those out, then spin (no waiting call) until it is finished.
        (void) scope.takeViolations();
        RealtimeGuard::Scope spinning ("spinning");
        // A busy wait on an atomic makes no forbidden call, so any violation here would have come
        // from the other thread.
        while (! done.load()) {}
        violations = spinning.takeViolations();
        // Joined only after the spinning scope's violations are taken, since join is itself a
        // forbidden call.
        other.join();
    }
    EXPECT_TRUE (violations.empty()) << summary (violations);
}

TEST_F (RealtimeGuardTest, AllowsWhatAnAudioThreadMayDo)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::AudioBuffer<float> other (2, 512);
    other.clear();
    std::atomic<float> peak { 0.0f };
    juce::SpinLock spinLock;
    float* channels[2] { buffer.getWritePointer (0), buffer.getWritePointer (1) };

    // Buffer work on memory already allocated, atomics, a spin lock, try-locks that do not block,
    // and freeing or deleting null must all pass unrecorded.
    const auto violations = violationsOf ([&]
    {
        juce::ScopedNoDenormals noDenormals;
        buffer.clear();
        buffer.addFrom (0, 0, other, 1, 0, 512, 0.5f);
        buffer.applyGainRamp (0, 512, 0.0f, 1.0f);
        juce::AudioBuffer<float> view (channels, 2, 64); // refers to memory it does not own
        view.applyGain (0.5f);
        auto expected = peak.load();
        peak.compare_exchange_strong (expected, buffer.getMagnitude (0, 512));
        {
            const juce::SpinLock::ScopedLockType lock (spinLock);
        }
        if (standardMutex.try_lock())
            standardMutex.unlock();
        const juce::ScopedTryLock tryLock (criticalSection);
        std::free (nullptr);
        delete static_cast<int*> (nullptr);
    });
    EXPECT_TRUE (violations.empty()) << summary (violations);
}

TEST_F (RealtimeGuardTest, AllowLocksPermitsOnlyTheNamedMutexes)
{
    juce::CriticalSection previewLock, samplesLock, otherLock;

    {
        // Only these two sections are exempt; every other forbidden call is still recorded.
        RealtimeGuard::AllowLocks allow ({ &previewLock, &samplesLock });
        const auto violations = violationsOf ([&]
        {
            { const juce::ScopedLock lock (previewLock); }
            { const juce::ScopedLock lock (samplesLock); }
        });
        EXPECT_TRUE (violations.empty()) << summary (violations);
        // locksTaken counts the exempt locks actually taken while the object lives: one each here,
        // so 2.
        EXPECT_EQ (allow.locksTaken(), 2);

        const auto unnamed = violationsOf ([&] { const juce::ScopedLock lock (otherLock); });
        EXPECT_TRUE (contains (unnamed, Call::mutexLock)) << summary (unnamed);

        // Allowed locks do not allow anything else.
        const auto allocation = violationsOf ([&]
        {
            const juce::ScopedLock lock (previewLock);
            sink = new int (2);
        });
        // Deleted outside any scope, so the delete is not recorded.
        delete static_cast<int*> (sink);
        EXPECT_TRUE (contains (allocation, Call::operatorNew)) << summary (allocation);
        EXPECT_FALSE (contains (allocation, Call::mutexLock)) << summary (allocation);

        const auto sleeping = violationsOf ([&] { juce::Thread::sleep (0); });
        EXPECT_TRUE (contains (sleeping, Call::sleep)) << summary (sleeping);
    }

    {
        // With no list, every lock is allowed; one lock taken gives a count of 1.
        RealtimeGuard::AllowLocks any;
        const auto violations = violationsOf ([&] { const std::lock_guard<std::mutex> lock (standardMutex); });
        EXPECT_TRUE (violations.empty()) << summary (violations);
        EXPECT_EQ (any.locksTaken(), 1);
    }

    // Both AllowLocks objects have gone out of scope, so the section allowed before is recorded
    // again.
    const auto afterwards = violationsOf ([&] { const juce::ScopedLock lock (previewLock); });
    EXPECT_TRUE (contains (afterwards, Call::mutexLock)) << summary (afterwards);
}

TEST_F (RealtimeGuardTest, ReportsAViolationAsATestFailureWithTheCallAndItsStack)
{
    // The message names the label passed in and the number of forbidden calls.
    EXPECT_NONFATAL_FAILURE (RealtimeGuard::expectRealtimeSafe ([] { sink = new int (3); }, "allocating block"),
                             "allocating block made 1 forbidden call(s)");
    delete static_cast<int*> (sink);

    // The stack names the code that made the call.
    EXPECT_NONFATAL_FAILURE (RealtimeGuard::expectRealtimeSafe ([] { sink = new int (3); }),
                             "ReportsAViolationAsATestFailureWithTheCallAndItsStack");
    delete static_cast<int*> (sink);

    EXPECT_NONFATAL_FAILURE (RealtimeGuard::expectRealtimeSafe ([] { standardMutex.lock(); }),
                             "mutex lock via pthread_mutex_lock");
    standardMutex.unlock();

    // Repeats are counted in full and shown once.
    void* blocks[100] {};
    // All 100 mallocs are counted, though the repeated call is shown only once.
    EXPECT_NONFATAL_FAILURE (RealtimeGuard::expectRealtimeSafe ([&]
                             {
                                 for (auto*& block : blocks)
                                     block = std::malloc (8);
                             }),
                             "made 100 forbidden call(s)");
    for (auto* block : blocks)
        std::free (block);

    // Returns true when the block made no forbidden call.
    EXPECT_TRUE (RealtimeGuard::expectRealtimeSafe ([] {}));
}

TEST_F (RealtimeGuardTest, NestedScopesReportOnceFromTheOutermost)
{
    std::vector<RealtimeGuard::Violation> violations;
    bool innerReported = true;
    {
        RealtimeGuard::Scope outer ("outer");
        {
            RealtimeGuard::Scope inner ("inner");
            sink = std::malloc (8);
            // The inner scope's end must not report; nested scopes leave reporting to the
            // outermost one.
            innerReported = ! inner.end();
        }
        std::free (sink);
        violations = outer.takeViolations();
    }
    EXPECT_FALSE (innerReported);
    // The outer scope holds both calls in order: the malloc made inside the inner scope and the
    // free made after it ended.
    ASSERT_EQ (violations.size(), 2u) << summary (violations);
    EXPECT_EQ (violations[0].call, Call::malloc);
    EXPECT_EQ (violations[1].call, Call::free);
}

// Calls recorded in a guarded block are told apart by whose code made them: the processor's own functions (linked
// into this program) or the code around it. The real-window runs judge their device threads this way.
TEST (RealtimeAttribution, TellsTheProcessorsOwnCallsFromTheCodeAroundIt)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << RealtimeGuard::unavailableReason();

    NewProjectAudioProcessor processor;
    juce::MemoryBlock state;

    RealtimeGuard::Scope fromProcessor ("state save");
    // The processor's state save allocates from inside its own functions, so this scope records
    // calls with the processor on their stacks.
    processor.getStateInformation (state);   // allocates inside the processor's own function
    const auto processorCalls = fromProcessor.takeViolations();

    RealtimeGuard::Scope fromTest ("test code");
    sink = std::malloc (64);
    std::free (sink);
    const auto testCalls = fromTest.takeViolations();

    ASSERT_FALSE (processorCalls.empty());
    ASSERT_FALSE (testCalls.empty());
    // passesThroughClass looks for the class name among the frames of a recorded call; an unknown
    // name is never found.
    EXPECT_TRUE (RealtimeAttribution::passesThroughClass (processorCalls.front(), "NewProjectAudioProcessor"));
    EXPECT_FALSE (RealtimeAttribution::passesThroughClass (processorCalls.front(), "NoSuchClassAnywhere"));

    // The test's own malloc and free have no processor frames, so each must be judged outside it.
    for (const auto& call : testCalls)
        EXPECT_FALSE (RealtimeAttribution::passesThroughClass (call, "NewProjectAudioProcessor"));
}
