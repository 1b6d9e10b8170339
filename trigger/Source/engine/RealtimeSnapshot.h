#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// An immutable value that non-audio threads publish and the audio thread reads without locking, waiting,
// allocating or freeing.
//
// libstdc++'s free std::atomic_load/std::atomic_store on shared_ptr guard every access with a pool of
// mutexes, so the audio thread must not use them. Here the audio thread only touches two atomic pointers:
// it pins the current value for the length of one block (a hazard pointer) and unpins it afterwards.
// Writers keep the owning references; a replaced value is retired and freed by a later writer or sweep
// once no block pins it, so sample memory is never released on the audio thread.
//
// One audio-side reader at a time (the render thread that runs processBlock). Other threads read through
// load(), which returns a counted reference.
template <typename T>
class RealtimeSnapshot
{
public:
    using Ptr = std::shared_ptr<const T>;

    RealtimeSnapshot() = default;
    RealtimeSnapshot (const RealtimeSnapshot&) = delete;
    RealtimeSnapshot& operator= (const RealtimeSnapshot&) = delete;

    //==============================================================================
    // Non-audio threads.

    // Publishes `next` (null allowed) in place of the current value; the old one is freed here or by a
    // later store()/releaseRetired() once the audio thread no longer pins it.
    void store (Ptr next)
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        if (owned != nullptr)
            retired.push_back (std::move (owned));
        owned = std::move (next);
        // Counted before the value appears and before anything replaced is freed: see publicationCount().
        publications.fetch_add (1, std::memory_order_seq_cst);
        published.store (owned.get(), std::memory_order_seq_cst);
        releaseRetiredLocked();
    }

    Ptr load() const
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        return owned;
    }

    // Frees replaced values that no block still pins.
    void releaseRetired()
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        releaseRetiredLocked();
    }

    // Replaced values not freed yet (at most one per store made while a block pinned it).
    size_t getNumRetired() const
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        return retired.size();
    }

    //==============================================================================
    // Audio thread: pin at the start of a block, unpin at its end. Lock-free, no allocation, no free.

    const T* acquire() noexcept
    {
        const T* candidate = published.load (std::memory_order_seq_cst);

        for (;;)
        {
            pinned.store (candidate, std::memory_order_seq_cst);
            const T* confirmed = published.load (std::memory_order_seq_cst);

            if (confirmed == candidate)
                return candidate;

            candidate = confirmed;
        }
    }

    void release() noexcept { pinned.store (nullptr, std::memory_order_seq_cst); }

    // The number of stores so far, read after acquire() while the value is pinned. Two blocks that pinned the
    // same address and read the same number pinned the same value: a value at a reused address is stored
    // only after the old one was freed, which waits for its block to unpin, and that store counts first.
    std::uint64_t publicationCount() const noexcept { return publications.load (std::memory_order_seq_cst); }

    // Pins for the lifetime of the object.
    class ScopedRead
    {
    public:
        explicit ScopedRead (RealtimeSnapshot& s) noexcept : source (s), value (s.acquire()) {}
        ~ScopedRead() { source.release(); }
        ScopedRead (const ScopedRead&) = delete;
        ScopedRead& operator= (const ScopedRead&) = delete;

        const T* get() const noexcept { return value; }
        const T* operator->() const noexcept { return value; }
        explicit operator bool() const noexcept { return value != nullptr; }

    private:
        RealtimeSnapshot& source;
        const T* value;
    };

private:
    void releaseRetiredLocked()
    {
        const T* inUse = pinned.load (std::memory_order_seq_cst);
        retired.erase (std::remove_if (retired.begin(), retired.end(),
                                       [inUse] (const Ptr& p) { return p.get() != inUse; }),
                       retired.end());
    }

    mutable std::mutex writerMutex; // writers and non-audio readers only
    Ptr owned;
    std::vector<Ptr> retired;
    std::atomic<const T*> published { nullptr };
    std::atomic<const T*> pinned { nullptr };
    std::atomic<std::uint64_t> publications { 0 };
};
