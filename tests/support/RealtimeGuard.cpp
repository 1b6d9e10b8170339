/*
 * Catches forbidden calls (heap allocation and release, mutex and read/write locks, condition and
 * semaphore waits, thread joins, sleeps) made on a thread while it is inside a guarded Scope. It
 * does this by defining malloc, free, the pthread and semaphore calls, the sleeps and every global
 * operator new and delete, each of which checks thread-local state and then forwards to the next
 * definition found with dlsym(RTLD_NEXT). While a thread is armed, each hooked call stores a
 * backtrace in a fixed thread-local array, so recording itself never allocates. When the outermost
 * Scope ends, the thread is disarmed first. The records are then merged by stack, named through
 * dladdr and addr2line, and reported as one gtest failure. AllowLocks lets chosen mutexes, or any
 * mutex, be locked inside a block and counts those locks.
 */
#include "RealtimeGuard.h"

#include "SanitizerBuild.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>

// The sanitizers interpose malloc, new and the pthread calls themselves; a second interposer in the
// executable would shadow theirs, so sanitizer builds compile it out.
#if defined(VELMORA_REALTIME_GUARD_OFF) || VELMORA_SANITIZER_BUILD
 #define VELMORA_GUARD_INTERPOSES 0
#else
 // Only with this switch on do the extern "C" hooks and the global operators below exist;
 // otherwise Scope only counts depth and never records anything.
 #define VELMORA_GUARD_INTERPOSES 1
#endif

using RealtimeGuard::Call;

namespace
{
    // Caps how many stacks an outermost scope keeps. Later forbidden calls still raise
    // violationCount, and the report then says how many are shown.
    constexpr int maxRecords = 16;
    // Capacity of each backtrace, including the guard's own top frames, which are dropped when the
    // violations are built.
    constexpr int maxFrames = 24;
    // An AllowLocks list longer than this aborts the process instead of being cut short.
    constexpr int maxAllowedMutexes = 8;

    // Frames of the guard itself at the top of every recorded stack: record() and the interposed function.
    constexpr int ownFrames = 2;

    // One forbidden call: what kind it was, the hooked function's name (always a string literal,
    // so it is never copied), and the raw return addresses.
    struct Record
    {
        Call call;
        const char* function;
        int frameCount;
        void* frames[maxFrames];
    };

    // Everything the hooks touch lives here: zero-initialised static TLS of the executable, so reading and
    // writing it never allocates or locks.
    struct ThreadState
    {
        int depth;              // > 0 while guarded
        int busy;               // inside the guard's own bookkeeping: its calls are not violations
        // Counts every forbidden call since the outermost scope began, including those past
        // maxRecords that were not stored.
        int violationCount;
        int recordCount;
        Record records[maxRecords];

        // Above zero while any AllowLocks lives on this thread. allowAnyMutex, allowed and
        // allowedCount describe only the innermost one, and each AllowLocks restores the enclosing
        // values when it ends.
        int allowDepth;
        bool allowAnyMutex;
        int allowedCount;
        const void* allowed[maxAllowedMutexes];
        // A running count of permitted locks that is never reset; AllowLocks::locksTaken reads the
        // difference since its own start.
        int allowedTaken;
    };

    // Per thread: only the thread that made the Scope is armed, so work the guarded code hands to
    // other threads is not checked.
    thread_local ThreadState state;

    void warmUpBacktrace()
    {
        // The first backtrace() loads the unwinder, which allocates; do it before any thread is guarded.
        static const int warmed = []
        {
            void* frames[2];
            return backtrace (frames, 2);
        }();
        (void) warmed;
    }

   #if VELMORA_GUARD_INTERPOSES
    // noinline keeps record as a stack frame of its own, so the top of each backtrace is always
    // record and then the hook, which is exactly the ownFrames that finish() drops.
    __attribute__((noinline)) void record (Call call, const char* function)
    {
        auto& s = state;
        // busy makes guarded() false, so any allocation or lock that backtrace makes is not
        // recorded in turn.
        s.busy = 1;
        // Once maxRecords stacks are stored, further calls are only counted.
        if (s.recordCount < maxRecords)
        {
            auto& r = s.records[s.recordCount++];
            r.call = call;
            r.function = function;
            r.frameCount = backtrace (r.frames, maxFrames);
        }
        ++s.violationCount;
        s.busy = 0;
    }

    // Armed, and not inside the guard's own bookkeeping.
    inline bool guarded() { return state.depth > 0 && state.busy == 0; }

    inline void check (Call call, const char* function)
    {
        if (guarded())
            record (call, function);
    }

    // Only the pthread_mutex_* hooks come here. Read/write locks, waits, joins and sleeps go
    // through check() and are recorded even under AllowLocks.
    inline void checkMutex (const void* mutex, const char* function)
    {
        if (! guarded())
            return;

        auto& s = state;
        // Mutexes are matched by address. For example, inside AllowLocks{&m}, locking m raises
        // allowedTaken and records nothing, while locking any other mutex is recorded.
        if (s.allowDepth > 0)
        {
            bool allowed = s.allowAnyMutex;
            for (int i = 0; i < s.allowedCount && ! allowed; ++i)
                allowed = s.allowed[i] == mutex;

            if (allowed)
            {
                ++s.allowedTaken;
                return;
            }
        }
        record (Call::mutexLock, function);
    }
   #endif
}

//==============================================================================
namespace RealtimeGuard
{
    // Maps each Call to the text the report uses; a value outside the enumerators gets "unknown
    // call".
    const char* describe (Call call)
    {
        switch (call)
        {
            case Call::operatorNew:    return "heap allocation (operator new)";
            case Call::operatorDelete: return "heap release (operator delete)";
            case Call::malloc:         return "heap allocation (malloc)";
            case Call::calloc:         return "heap allocation (calloc)";
            case Call::realloc:        return "heap reallocation (realloc)";
            case Call::free:           return "heap release (free)";
            case Call::alignedAlloc:   return "aligned heap allocation";
            case Call::mutexLock:      return "mutex lock";
            case Call::readWriteLock:  return "read/write lock";
            case Call::conditionWait:  return "condition variable wait";
            case Call::semaphoreWait:  return "semaphore wait";
            case Call::threadJoin:     return "thread join";
            case Call::sleep:          return "sleep";
        }
        return "unknown call";
    }

    // A compile-time fact: false in builds where the hooks are compiled out.
    bool isAvailable() { return VELMORA_GUARD_INTERPOSES != 0; }

    const char* unavailableReason()
    {
        // Empty when the guard works, so callers can print or test the text directly.
        return isAvailable() ? ""
                             : "the real-time guard is compiled out in sanitizer builds (the sanitizers interpose "
                               "the same calls); guarded blocks run unchecked";
    }
}

//==============================================================================
// Turning recorded return addresses into readable frames, after the guarded block has ended.
namespace
{
    // One return address after it has been resolved: the path of its object file, the address as
    // that file knows it, and a name if one was found.
    struct Frame
    {
        // The path of the object file holding the address; empty when dladdr knows no object for
        // it.
        std::string object;
        std::uintptr_t address = 0; // as the object's file knows it (what addr2line expects)
        std::string symbol;
    };

    // __cxa_demangle returns a malloc'd buffer, which is freed here. A name that does not demangle
    // is kept as it is. This runs only after the scope has been disarmed, so the allocation is not
    // recorded.
    std::string demangle (const char* name)
    {
        int status = 0;
        char* text = abi::__cxa_demangle (name, nullptr, nullptr, &status);
        std::string result = (status == 0 && text != nullptr) ? text : name;
        std::free (text);
        return result;
    }

    // For example, "/usr/lib/libc.so.6" becomes "libc.so.6"; a path without a slash is returned
    // unchanged.
    std::string baseName (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    Frame locate (void* address)
    {
        Frame frame;
        // A return address points after the call; step back into the call instruction.
        const auto pc = reinterpret_cast<std::uintptr_t> (address) - 1;

        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (pc), &info) == 0 || info.dli_fname == nullptr)
        {
            frame.address = pc;
            return frame;
        }

        // The loader can give an empty name for the main program, so its path is taken from
        // /proc/self/exe.
        frame.object = info.dli_fname;
        if (frame.object.empty())
        {
            char path[4096];
            const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
            if (length > 0)
                frame.object.assign (path, (size_t) length);
        }

        const auto base = reinterpret_cast<std::uintptr_t> (info.dli_fbase);
        const auto* header = static_cast<const ElfW (Ehdr)*> (info.dli_fbase);
        // Objects of type ET_DYN (shared libraries and position-independent executables) are
        // loaded at base, so the file address is pc - base; ET_EXEC addresses are already
        // absolute. For example, pc 0x7f0000012345 in a library loaded at 0x7f0000000000 gives
        // 0x12345.
        frame.address = (header != nullptr && header->e_type == ET_DYN) ? pc - base : pc;

        // dladdr knows only the dynamic symbol table; frames left unnamed here are tried with
        // addr2line.
        if (info.dli_sname != nullptr)
            frame.symbol = demangle (info.dli_sname);
        return frame;
    }

    // Names the frames that the dynamic symbol table does not know (most of the test program's own code).
    void nameWithAddr2line (std::vector<Frame>& frames)
    {
        // Frames are grouped by object, so addr2line runs once per object with all of that
        // object's addresses.
        std::map<std::string, std::vector<Frame*>> unnamed;
        for (auto& frame : frames)
            if (frame.symbol.empty() && ! frame.object.empty())
                unnamed[frame.object].push_back (&frame);

        for (auto& [object, list] : unnamed)
        {
            std::ostringstream command;
            // -f prints a function-name line before each file:line line, and -C demangles it.
            command << "addr2line -C -f -e '" << object << "'";
            for (auto* frame : list)
                command << " 0x" << std::hex << frame->address;
            command << " 2>/dev/null";

            FILE* pipe = popen (command.str().c_str(), "r");
            if (pipe == nullptr)
                continue;

            char function[4096], location[4096];
            // addr2line answers with two lines per address, in the order given, so the nth pair
            // belongs to the nth frame. Reading stops at the first missing line.
            for (auto* frame : list)
            {
                if (std::fgets (function, sizeof (function), pipe) == nullptr
                    || std::fgets (location, sizeof (location), pipe) == nullptr)
                    break;

                function[std::strcspn (function, "\n")] = 0;
                location[std::strcspn (location, "\n")] = 0;
                if (std::strcmp (function, "??") != 0)
                    frame->symbol = function;
                if (std::strncmp (location, "??", 2) != 0)
                    frame->symbol += std::string (" at ") + location;
            }
            pclose (pipe);
        }
    }

    std::vector<std::string> formatFrames (const std::vector<Frame>& frames)
    {
        std::vector<std::string> lines;
        for (const auto& frame : frames)
        {
            std::ostringstream line;
            // For example, "Foo::bar() at x.cpp:10 (libfoo.so+0x12345)".
            line << (frame.symbol.empty() ? "??" : frame.symbol) << " (" << baseName (frame.object) << "+0x"
                 << std::hex << frame.address << ")";
            lines.push_back (line.str());
        }
        return lines;
    }

    // All stacks at once: one addr2line run per object for the whole report.
    std::vector<std::vector<std::string>> describeStacks (const std::vector<const RealtimeGuard::Violation*>& violations)
    {
        // The frames of all violations go into one flat vector, in order, so nameWithAddr2line
        // sees them together; they are cut back into stacks below.
        std::vector<Frame> frames;
        for (const auto* v : violations)
            for (auto* address : v->frames)
                frames.push_back (locate (address));

        nameWithAddr2line (frames);

        std::vector<std::vector<std::string>> stacks;
        size_t next = 0;
        for (const auto* v : violations)
        {
            // next is the running offset: the first violation's frames come first, then the
            // second's, and so on.
            const std::vector<Frame> own (frames.begin() + (long) next, frames.begin() + (long) (next + v->frames.size()));
            next += v->frames.size();
            stacks.push_back (formatFrames (own));
        }
        return stacks;
    }
}

//==============================================================================
namespace RealtimeGuard
{
    std::vector<std::string> describeStack (const Violation& violation)
    {
        // A single violation goes through the batched path, and its only stack is returned.
        return describeStacks ({ &violation }).front();
    }

    // warmUpBacktrace runs before the thread is armed, so the unwinder's first allocation is never
    // recorded. Only the outermost scope resets the counts; nested scopes add to its records.
    Scope::Scope (std::string whatToGuard, const char* fileName, int lineNumber)
        : what (std::move (whatToGuard)), file (fileName), line (lineNumber)
    {
        warmUpBacktrace();
        outermost = state.depth == 0;
        if (outermost)
        {
            state.violationCount = 0;
            state.recordCount = 0;
        }
        ++state.depth; // armed from here on
    }

    Scope::~Scope()
    {
        end();
    }

    // active makes this run once per Scope. A nested scope only lowers the depth and returns
    // nothing, because the records belong to the outermost scope.
    std::vector<Violation> Scope::finish()
    {
        if (! active)
            return {};

        active = false;
        --state.depth; // disarmed before anything below allocates

        std::vector<Violation> violations;
        if (! outermost)
            return violations;

        for (int i = 0; i < state.recordCount; ++i)
        {
            const auto& r = state.records[i];
            // The guard's own top frames are dropped. std::min covers a backtrace shorter than
            // ownFrames.
            violations.push_back ({ r.call, r.function,
                                    std::vector<void*> (r.frames + std::min (ownFrames, r.frameCount),
                                                        r.frames + r.frameCount) });
        }
        // Records are cleared, but violationCount is left for end() to read.
        state.recordCount = 0;
        return violations;
    }

    // Returns the violations without adding a failure; afterwards active is false, so end() and
    // the destructor return true and report nothing.
    std::vector<Violation> Scope::takeViolations()
    {
        return finish();
    }

    // Returns true when nothing was recorded or when the scope is nested, and false after adding a
    // failure.
    bool Scope::end()
    {
        if (! active)
            return true;

        const auto violations = finish();
        if (! outermost)
            return true;

        // Includes calls made after the record array was full.
        const auto total = state.violationCount;
        state.violationCount = 0;
        if (total == 0)
            return true;

        // The same call from the same place usually repeats; show each distinct stack once.
        std::vector<const Violation*> distinct;
        // repeats[i] counts the violations that share distinct[i]'s call kind and stack; with at
        // most 16 records the quadratic search is small.
        std::vector<int> repeats;
        for (const auto& v : violations)
        {
            size_t i = 0;
            // Two violations merge only when both the call kind and every frame are equal.
            while (i < distinct.size() && ! (distinct[i]->call == v.call && distinct[i]->frames == v.frames))
                ++i;
            if (i == distinct.size())
            {
                // These pointers point into violations, which stays unchanged until end() returns.
                distinct.push_back (&v);
                repeats.push_back (0);
            }
            ++repeats[i];
        }
        // Only distinct stacks are resolved, so repeated stacks cost no extra addr2line work.
        const auto stacks = describeStacks (distinct);

        std::ostringstream message;
        message << "Real-time guard: " << what << " made " << total
                << " forbidden call(s) on its thread (audio threads must not allocate, lock or wait).";
        // For example, 20 forbidden calls with 16 recorded prints "made 20 forbidden call(s)" and
        // then "The first 16 are shown."
        if (total > (int) violations.size())
            message << " The first " << violations.size() << " are shown.";

        for (size_t d = 0; d < distinct.size(); ++d)
        {
            message << "\n" << describe (distinct[d]->call) << " via " << distinct[d]->function;
            if (repeats[d] > 1)
                message << " (" << repeats[d] << " times)";
            // At most 16 frames are printed for each stack.
            for (size_t i = 0; i < stacks[d].size() && i < 16; ++i)
            {
                // Below the test body there is only the test framework.
                if (stacks[d][i].find ("testing::internal::HandleExceptionsInMethodIfSupported") != std::string::npos)
                    break;
                message << "\n    #" << i << " " << stacks[d][i];
            }
        }

        // A non-fatal failure reported at the Scope's own file and line, so the test carries on
        // after it.
        ADD_FAILURE_AT (file, line) << message.str();
        return false;
    }

    //==============================================================================
    AllowLocks::AllowLocks()
    {
        // The enclosing permission is saved in full so the destructor can restore it; this form
        // allows any mutex.
        takenAtStart = state.allowedTaken;
        previousAny = state.allowAnyMutex;
        previousCount = state.allowedCount;
        // The whole array is copied regardless of the count, so nothing depends on unused slots.
        std::copy (state.allowed, state.allowed + maxAllowedMutexes, previous);

        state.allowAnyMutex = true;
        ++state.allowDepth;
    }

    // Delegates to the pointer-and-count form with the list's contents.
    AllowLocks::AllowLocks (std::initializer_list<const void*> mutexes)
        : AllowLocks (mutexes.begin(), (int) mutexes.size())
    {
    }

    AllowLocks::AllowLocks (const void* const* mutexes, int count)
    {
        // The limit is checked before any state changes. The process aborts rather than writing
        // past the fixed array.
        if (count > maxAllowedMutexes)
        {
            std::fputs ("RealtimeGuard::AllowLocks: too many mutexes\n", stderr);
            std::abort();
        }

        takenAtStart = state.allowedTaken;
        previousAny = state.allowAnyMutex;
        previousCount = state.allowedCount;
        std::copy (state.allowed, state.allowed + maxAllowedMutexes, previous);

        // A list replaces the enclosing permission rather than extending it: a mutex allowed
        // outside but not listed here is recorded inside this block.
        state.allowAnyMutex = false;
        state.allowedCount = 0;
        for (int i = 0; i < count; ++i)
            state.allowed[state.allowedCount++] = mutexes[i];
        ++state.allowDepth;
    }

    // Restores the enclosing list and flag but not allowedTaken, so the count keeps running across
    // nested blocks.
    AllowLocks::~AllowLocks()
    {
        --state.allowDepth;
        state.allowAnyMutex = previousAny;
        state.allowedCount = previousCount;
        std::copy (previous, previous + maxAllowedMutexes, state.allowed);
    }

    // Includes locks permitted by nested AllowLocks objects on this thread, because they all raise
    // the same counter.
    int AllowLocks::locksTaken() const
    {
        return state.allowedTaken - takenAtStart;
    }
}

//==============================================================================
// The interposed calls. Each checks the calling thread's state and forwards to the next definition
// (the C library's), found with dlsym(RTLD_NEXT).
#if VELMORA_GUARD_INTERPOSES
namespace
{
    // The C library's definitions that each hook forwards to, filled once by resolveNow.
    struct NextFunctions
    {
        void* (*malloc) (size_t);
        void (*free) (void*);
        void* (*calloc) (size_t, size_t);
        void* (*realloc) (void*, size_t);
        int (*posix_memalign) (void**, size_t, size_t);
        void* (*aligned_alloc) (size_t, size_t);
        void* (*memalign) (size_t, size_t);
        void* (*valloc) (size_t);
        void* (*pvalloc) (size_t);

        int (*pthread_mutex_lock) (pthread_mutex_t*);
        int (*pthread_mutex_timedlock) (pthread_mutex_t*, const timespec*);
        int (*pthread_mutex_clocklock) (pthread_mutex_t*, clockid_t, const timespec*);
        int (*pthread_cond_wait) (pthread_cond_t*, pthread_mutex_t*);
        int (*pthread_cond_timedwait) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
        int (*pthread_cond_clockwait) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
        int (*pthread_rwlock_rdlock) (pthread_rwlock_t*);
        int (*pthread_rwlock_wrlock) (pthread_rwlock_t*);
        int (*pthread_rwlock_timedrdlock) (pthread_rwlock_t*, const timespec*);
        int (*pthread_rwlock_timedwrlock) (pthread_rwlock_t*, const timespec*);
        int (*pthread_rwlock_clockrdlock) (pthread_rwlock_t*, clockid_t, const timespec*);
        int (*pthread_rwlock_clockwrlock) (pthread_rwlock_t*, clockid_t, const timespec*);
        int (*sem_wait) (sem_t*);
        int (*sem_timedwait) (sem_t*, const timespec*);
        int (*sem_clockwait) (sem_t*, clockid_t, const timespec*);
        int (*pthread_join) (pthread_t, void**);
        int (*nanosleep) (const timespec*, timespec*);
        int (*clock_nanosleep) (clockid_t, int, const timespec*, timespec*);
        int (*usleep) (useconds_t);
        unsigned int (*sleep) (unsigned int);
    };

    // Shared by all threads; written only by the resolving thread before resolution becomes 2, and
    // the release/acquire pair makes those writes visible to others.
    NextFunctions next;
    std::atomic<int> resolution { 0 }; // 0: not yet, 1: in progress, 2: done
    // Marks the thread that is inside dlsym, so its own allocations go to the bootstrap arena
    // instead of waiting for a resolution it is itself performing.
    thread_local bool resolvingOnThisThread = false;

    // dlsym may allocate while it resolves the allocator itself: those few requests come from here and are
    // never released.
    alignas (64) unsigned char bootstrapArena[64 * 1024];
    // A bump offset; fetch_add gives concurrent requests separate pieces of the arena.
    std::atomic<size_t> bootstrapUsed { 0 };
    // The header stores the requested size for realloc. Because the arena is 64-aligned and every
    // piece is a multiple of 16, returned pointers are 16-aligned.
    constexpr size_t bootstrapHeader = 16;

    // A pointer inside the arena is never passed to the C library's free or realloc.
    bool isBootstrap (const void* p)
    {
        const auto* bytes = static_cast<const unsigned char*> (p);
        return bytes >= bootstrapArena && bytes < bootstrapArena + sizeof (bootstrapArena);
    }

    void* bootstrapAllocate (size_t size)
    {
        // The size plus header is rounded up to a multiple of 16. For example, a 10-byte request
        // takes (10 + 16 + 15) & ~15 = 32 bytes.
        const auto rounded = (size + bootstrapHeader + 15) & ~size_t (15);
        const auto offset = bootstrapUsed.fetch_add (rounded);
        // Exhaustion aborts. The message goes through write(2) because stdio could allocate.
        if (offset + rounded > sizeof (bootstrapArena))
        {
            static const char message[] = "RealtimeGuard: bootstrap arena exhausted\n";
            (void) ! write (2, message, sizeof (message) - 1);
            std::abort();
        }
        auto* block = bootstrapArena + offset;
        std::memcpy (block, &size, sizeof (size));
        return block + bootstrapHeader; // zero already: the arena is static and never reused
    }

    size_t bootstrapSize (const void* p)
    {
        size_t size;
        std::memcpy (&size, static_cast<const unsigned char*> (p) - bootstrapHeader, sizeof (size));
        return size;
    }

    // With a version, the versioned symbol is tried first; if it is missing, or no version is
    // given, the default binding is used.
    template <typename Function>
    void find (Function& target, const char* name, const char* version = nullptr)
    {
        void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
        if (symbol == nullptr)
            symbol = dlsym (RTLD_NEXT, name);
        target = reinterpret_cast<Function> (symbol);
    }

    // The flag stays set for every lookup, so any malloc or calloc inside dlsym is served by the
    // bootstrap arena.
    void resolveNow()
    {
        resolvingOnThisThread = true;
        find (next.malloc, "malloc");
        find (next.free, "free");
        find (next.calloc, "calloc");
        find (next.realloc, "realloc");
        find (next.posix_memalign, "posix_memalign");
        find (next.aligned_alloc, "aligned_alloc");
        find (next.memalign, "memalign");
        find (next.valloc, "valloc");
        find (next.pvalloc, "pvalloc");
        find (next.pthread_mutex_lock, "pthread_mutex_lock");
        find (next.pthread_mutex_timedlock, "pthread_mutex_timedlock");
        find (next.pthread_mutex_clocklock, "pthread_mutex_clocklock");
        // The unversioned name may bind the pre-2.3.2 condition variables, which are a different type.
        find (next.pthread_cond_wait, "pthread_cond_wait", "GLIBC_2.3.2");
        find (next.pthread_cond_timedwait, "pthread_cond_timedwait", "GLIBC_2.3.2");
        find (next.pthread_cond_clockwait, "pthread_cond_clockwait");
        find (next.pthread_rwlock_rdlock, "pthread_rwlock_rdlock");
        find (next.pthread_rwlock_wrlock, "pthread_rwlock_wrlock");
        find (next.pthread_rwlock_timedrdlock, "pthread_rwlock_timedrdlock");
        find (next.pthread_rwlock_timedwrlock, "pthread_rwlock_timedwrlock");
        find (next.pthread_rwlock_clockrdlock, "pthread_rwlock_clockrdlock");
        find (next.pthread_rwlock_clockwrlock, "pthread_rwlock_clockwrlock");
        find (next.sem_wait, "sem_wait");
        find (next.sem_timedwait, "sem_timedwait");
        find (next.sem_clockwait, "sem_clockwait");
        find (next.pthread_join, "pthread_join");
        find (next.nanosleep, "nanosleep");
        find (next.clock_nanosleep, "clock_nanosleep");
        find (next.usleep, "usleep");
        find (next.sleep, "sleep");
        resolvingOnThisThread = false;
    }

    // True when the next functions can be called; false only while this thread is inside dlsym.
    bool resolved()
    {
        // Fast path once the functions are known.
        if (resolution.load (std::memory_order_acquire) == 2)
            return true;
        // Returning false sends this thread's allocations, made during its own dlsym calls, to the
        // bootstrap arena.
        if (resolvingOnThisThread)
            return false;

        int expected = 0;
        // The first thread to win the exchange resolves. Others spin rather than wait on a lock,
        // because the lock calls themselves are hooked and not yet resolved.
        if (resolution.compare_exchange_strong (expected, 1))
        {
            resolveNow();
            resolution.store (2, std::memory_order_release);
        }
        else
        {
            while (resolution.load (std::memory_order_acquire) != 2) {}
        }
        return true;
    }

    // Aborts, writing with write(2) only, when called from inside dlsym (for the hooks that have
    // no arena fallback) or when the C library lacks that function.
    template <typename Function>
    Function& nextOrAbort (Function& function, const char* name)
    {
        if (! resolved() || function == nullptr)
        {
            (void) ! write (2, "RealtimeGuard: no next definition of ", 37);
            (void) ! write (2, name, std::strlen (name));
            (void) ! write (2, "\n", 1);
            std::abort();
        }
        return function;
    }

    // During resolution the request goes to the bootstrap arena. Otherwise next.malloc is called
    // directly, not the hooked malloc, so operator new records only once.
    void* allocate (size_t size)
    {
        if (! resolved())
            return bootstrapAllocate (size);
        return next.malloc (size);
    }

    // Null and arena pointers are ignored. A pointer released while this thread is still resolving
    // is not freed.
    void release (void* p)
    {
        if (p == nullptr || isBootstrap (p))
            return;
        if (resolved())
            next.free (p);
    }

    // A size of 0 becomes 1 so new returns a usable non-null pointer. On failure, a new handler is
    // called and the allocation retried; with no handler, std::bad_alloc is thrown.
    void* allocateForNew (size_t size)
    {
        for (;;)
        {
            if (auto* p = allocate (size == 0 ? 1 : size))
                return p;
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller alignments
    // are raised to it. A nonzero result takes the handler-or-throw path.
    void* allocateAlignedForNew (size_t size, std::align_val_t alignment)
    {
        auto align = (size_t) alignment;
        if (align < sizeof (void*))
            align = sizeof (void*);

        for (;;)
        {
            void* p = nullptr;
            if (nextOrAbort (next.posix_memalign, "posix_memalign") (&p, align, size == 0 ? 1 : size) == 0)
                return p;
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }
}

// Stringizes the member name for the abort message.
#define VELMORA_NEXT(name) nextOrAbort (next.name, #name)

extern "C"
{
    // The check comes before the allocation, so the stored stack starts at the caller.
    void* malloc (size_t size) noexcept
    {
        check (Call::malloc, "malloc");
        return allocate (size);
    }

    // free(nullptr) is not recorded, since it releases nothing.
    void free (void* p) noexcept
    {
        if (p != nullptr)
            check (Call::free, "free");
        release (p);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        check (Call::calloc, "calloc");
        // Arena memory is already zero, so no clearing is needed here.
        if (! resolved())
            return bootstrapAllocate (count * size);
        return next.calloc (count, size);
    }

    void* realloc (void* p, size_t size) noexcept
    {
        check (Call::realloc, "realloc");
        // A block from the arena cannot grow in place. Its contents, up to the smaller of the new
        // size and the stored size, are copied into a new allocation, and the old block stays in
        // the arena.
        if (p != nullptr && isBootstrap (p))
        {
            auto* moved = allocate (size);
            if (moved != nullptr)
                std::memcpy (moved, p, std::min (size, bootstrapSize (p)));
            return moved;
        }
        if (! resolved())
            return bootstrapAllocate (size);
        return next.realloc (p, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        check (Call::alignedAlloc, "posix_memalign");
        // Unlike malloc, calloc and realloc, the aligned forms have no arena fallback, so
        // nextOrAbort aborts if one is called while this thread is resolving.
        return VELMORA_NEXT (posix_memalign) (result, alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        check (Call::alignedAlloc, "aligned_alloc");
        return VELMORA_NEXT (aligned_alloc) (alignment, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        check (Call::alignedAlloc, "memalign");
        return VELMORA_NEXT (memalign) (alignment, size);
    }

    void* valloc (size_t size) noexcept
    {
        check (Call::alignedAlloc, "valloc");
        return VELMORA_NEXT (valloc) (size);
    }

    void* pvalloc (size_t size) noexcept
    {
        check (Call::alignedAlloc, "pvalloc");
        return VELMORA_NEXT (pvalloc) (size);
    }

    // Mutex locks go through checkMutex, so an AllowLocks can permit them.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        checkMutex (mutex, "pthread_mutex_lock");
        return VELMORA_NEXT (pthread_mutex_lock) (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until) noexcept
    {
        checkMutex (mutex, "pthread_mutex_timedlock");
        return VELMORA_NEXT (pthread_mutex_timedlock) (mutex, until);
    }

    int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const timespec* until) noexcept
    {
        checkMutex (mutex, "pthread_mutex_clocklock");
        return VELMORA_NEXT (pthread_mutex_clocklock) (mutex, clock, until);
    }

    // Condition waits are recorded even under AllowLocks, because they use check() and not
    // checkMutex().
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        check (Call::conditionWait, "pthread_cond_wait");
        return VELMORA_NEXT (pthread_cond_wait) (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        check (Call::conditionWait, "pthread_cond_timedwait");
        return VELMORA_NEXT (pthread_cond_timedwait) (condition, mutex, until);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                const timespec* until)
    {
        check (Call::conditionWait, "pthread_cond_clockwait");
        return VELMORA_NEXT (pthread_cond_clockwait) (condition, mutex, clock, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_rdlock");
        return VELMORA_NEXT (pthread_rwlock_rdlock) (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_wrlock");
        return VELMORA_NEXT (pthread_rwlock_wrlock) (lock);
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const timespec* until) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_timedrdlock");
        return VELMORA_NEXT (pthread_rwlock_timedrdlock) (lock, until);
    }

    int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const timespec* until) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_timedwrlock");
        return VELMORA_NEXT (pthread_rwlock_timedwrlock) (lock, until);
    }

    int pthread_rwlock_clockrdlock (pthread_rwlock_t* lock, clockid_t clock, const timespec* until) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_clockrdlock");
        return VELMORA_NEXT (pthread_rwlock_clockrdlock) (lock, clock, until);
    }

    int pthread_rwlock_clockwrlock (pthread_rwlock_t* lock, clockid_t clock, const timespec* until) noexcept
    {
        check (Call::readWriteLock, "pthread_rwlock_clockwrlock");
        return VELMORA_NEXT (pthread_rwlock_clockwrlock) (lock, clock, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        check (Call::semaphoreWait, "sem_wait");
        return VELMORA_NEXT (sem_wait) (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        check (Call::semaphoreWait, "sem_timedwait");
        return VELMORA_NEXT (sem_timedwait) (semaphore, until);
    }

    int sem_clockwait (sem_t* semaphore, clockid_t clock, const timespec* until)
    {
        check (Call::semaphoreWait, "sem_clockwait");
        return VELMORA_NEXT (sem_clockwait) (semaphore, clock, until);
    }

    int pthread_join (pthread_t thread, void** result)
    {
        check (Call::threadJoin, "pthread_join");
        return VELMORA_NEXT (pthread_join) (thread, result);
    }

    // Every sleep form is recorded as Call::sleep, and the report names the function actually
    // called.
    int nanosleep (const timespec* duration, timespec* remaining)
    {
        check (Call::sleep, "nanosleep");
        return VELMORA_NEXT (nanosleep) (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
    {
        check (Call::sleep, "clock_nanosleep");
        return VELMORA_NEXT (clock_nanosleep) (clock, flags, duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        check (Call::sleep, "usleep");
        return VELMORA_NEXT (usleep) (microseconds);
    }

    unsigned int sleep (unsigned int seconds)
    {
        check (Call::sleep, "sleep");
        return VELMORA_NEXT (sleep) (seconds);
    }
}

//==============================================================================
// Every replaceable form of the global operators, so a report names operator new/delete rather than malloc.
void* operator new (std::size_t size)
{
    // Checked here with its own name; allocateForNew calls the C library directly, so the hooked
    // malloc adds no second record.
    check (Call::operatorNew, "operator new");
    return allocateForNew (size);
}

void* operator new[] (std::size_t size)
{
    check (Call::operatorNew, "operator new[]");
    return allocateForNew (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    check (Call::operatorNew, "operator new (nothrow)");
    // Catches bad_alloc, including one thrown when a new handler gives up, and returns null as the
    // nothrow form must.
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    check (Call::operatorNew, "operator new[] (nothrow)");
    try { return allocateForNew (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    check (Call::operatorNew, "operator new (aligned)");
    // Aligned forms allocate through the C library's posix_memalign directly, not through the
    // hooked one.
    return allocateAlignedForNew (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    check (Call::operatorNew, "operator new[] (aligned)");
    return allocateAlignedForNew (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    check (Call::operatorNew, "operator new (aligned, nothrow)");
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    check (Call::operatorNew, "operator new[] (aligned, nothrow)");
    try { return allocateAlignedForNew (size, alignment); } catch (...) { return nullptr; }
}

namespace
{
    // Deleting null is not recorded. The pointer is released with the C library's free, which
    // takes blocks from both malloc and posix_memalign.
    inline void deleteMemory (void* p, const char* function)
    {
        if (p == nullptr)
            return;
        check (Call::operatorDelete, function);
        release (p);
    }
}

// Every form ignores its size and alignment arguments, because free needs neither.
void operator delete (void* p) noexcept                                    { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p) noexcept                                  { deleteMemory (p, "operator delete[]"); }
void operator delete (void* p, const std::nothrow_t&) noexcept             { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept           { deleteMemory (p, "operator delete[]"); }
void operator delete (void* p, std::size_t) noexcept                       { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p, std::size_t) noexcept                     { deleteMemory (p, "operator delete[]"); }
void operator delete (void* p, std::align_val_t) noexcept                  { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p, std::align_val_t) noexcept                { deleteMemory (p, "operator delete[]"); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteMemory (p, "operator delete[]"); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept     { deleteMemory (p, "operator delete"); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept   { deleteMemory (p, "operator delete[]"); }
#endif
