/*
 * Decides whether a recorded stack passes through the member functions of a named class. Each
 * object on the stack is found with dladdr, its symbol table is read with nm, and the code symbols
 * whose line contains the class name become ranges of offsets in that object. A return address is
 * mapped to an offset from its object's load base and tested against those ranges. Ranges are
 * cached per object path and class, and answers per frame list and class, each behind a mutex of
 * its own. prepare fills the range cache for this program early, so a later check does not have to
 * run nm.
 */
#include "RealtimeAttribution.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace RealtimeAttribution
{
    namespace
    {
        // Address ranges (offsets into an object) of one class's functions.
        struct CodeRange
        {
            // Offsets as nm prints them for the object's file, compared against an address minus
            // the object's load base; end is one past the last byte.
            std::uintptr_t start;
            std::uintptr_t end;
        };

        std::vector<CodeRange> readCodeRanges (const std::string& objectPath, const std::string& className)
        {
            std::vector<CodeRange> ranges;
            // -C demangles so the class name can be matched as text, and -S adds each symbol's
            // size. An object nm cannot read gives no lines and so no ranges, since stderr is
            // discarded.
            const auto command = "nm -C -S --defined-only '" + objectPath + "' 2>/dev/null";

            if (auto* pipe = ::popen (command.c_str(), "r"))
            {
                char line[4096];

                while (std::fgets (line, sizeof (line), pipe) != nullptr)
                {
                    const std::string text (line);

                    // A cheap filter before parsing: the name may appear anywhere on the line, so
                    // any symbol that mentions the class, including in template arguments or
                    // parameter types, passes.
                    if (text.find (className) == std::string::npos)
                        continue;

                    // "address size type name..."
                    unsigned long long start = 0, size = 0;
                    char type = 0;

                    // Lines without a size field fail the scan. Only code symbols (t, T) and weak
                    // ones (w, W) are kept, so data that mentions the class is never matched.
                    if (std::sscanf (line, "%llx %llx %c", &start, &size, &type) != 3
                        || std::string ("tTwW").find (type) == std::string::npos)
                        continue;

                    // For example, "0000000000012340 0000000000000080 T Foo::process(...)" gives
                    // the range [0x12340, 0x123c0).
                    ranges.push_back ({ (std::uintptr_t) start, (std::uintptr_t) (start + size) });
                }

                ::pclose (pipe);
            }

            return ranges;
        }

        const void* mainProgramBase()
        {
            // dladdr on a function of this code yields the load base of the object it is linked
            // into; the value is computed once.
            static const void* base = []
            {
                Dl_info info {};
                ::dladdr (reinterpret_cast<void*> (&readCodeRanges), &info);
                return info.dli_fbase;
            }();
            return base;
        }

        std::string mainProgramPath()
        {
            static const std::string path = []
            {
                char buffer[4096] {};
                // readlink does not add a terminator, so the returned length bounds the string. On
                // failure the path is empty, and nm on it yields no ranges.
                const auto length = ::readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
                return length > 0 ? std::string (buffer, (size_t) length) : std::string();
            }();
            return path;
        }

        // Ranges per object and class, read once.
        const std::vector<CodeRange>& rangesFor (const Dl_info& info, const std::string& className)
        {
            // Both statics are shared by all threads. The lock also covers the nm run, so other
            // threads asking for ranges wait while one object is read.
            static std::mutex lock;
            static std::map<std::pair<std::string, std::string>, std::vector<CodeRange>> cache;

            // The program's own name as the loader knows it may be relative; its symbols are read where it is.
            const std::string path = info.dli_fbase == mainProgramBase() ? mainProgramPath() : info.dli_fname;
            const std::lock_guard<std::mutex> hold (lock);
            auto found = cache.find ({ path, className });

            // nm runs while the lock is held. An empty result is cached like any other, so an
            // unreadable object is not read again.
            if (found == cache.end())
                found = cache.emplace (std::make_pair (path, className), readCodeRanges (path, className)).first;

            return found->second;
        }

        bool isFrameOfClass (void* address, const std::string& className)
        {
            Dl_info info {};

            if (::dladdr (address, &info) == 0 || info.dli_fname == nullptr)
                return false;

            // A return address points just past its call instruction.
            const auto offset = (std::uintptr_t) address - (std::uintptr_t) info.dli_fbase - 1;

            for (const auto& range : rangesFor (info, className))
                if (offset >= range.start && offset < range.end)
                    return true;

            return false;
        }
    }

    bool passesThroughClass (const RealtimeGuard::Violation& violation, const std::string& className)
    {
        // Frameworks repeat the same stacks every block.
        static std::mutex lock;
        // The key is the whole frame vector, so every block that repeats the same stack reuses one
        // verdict.
        static std::map<std::pair<std::vector<void*>, std::string>, bool> verdicts;

        {
            const std::lock_guard<std::mutex> hold (lock);
            const auto found = verdicts.find ({ violation.frames, className });

            if (found != verdicts.end())
                return found->second;
        }

        // The verdict is computed outside the lock, so two threads may compute the same one;
        // emplace keeps whichever is stored first.
        bool passes = false;

        // The || short-circuits: once one frame matches, the remaining frames are not looked up.
        for (auto* frame : violation.frames)
            passes = passes || isFrameOfClass (frame, className);

        const std::lock_guard<std::mutex> hold (lock);
        verdicts.emplace (std::make_pair (violation.frames, className), passes);
        return passes;
    }

    void prepare (const std::string& className)
    {
        Dl_info info {};

        // The Dl_info of this code's own function names the program's object, so its symbol table
        // is read and cached now.
        if (::dladdr (reinterpret_cast<void*> (&readCodeRanges), &info) != 0)
            rangesFor (info, className);
    }
}
