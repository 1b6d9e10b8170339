#pragma once

#include <array>
#include <cstdint>

// The 32 sample voices and the wet sum they render. Audio thread only: no lock, no allocation.
//
// Two forms give the same floats. renderSample advances every voice by one frame and adds them in pool
// order. The block form renders the voices over a stretch of output in which no voice starts, so a voice's
// samples are read as one run, up to four voices that sound through the whole stretch together; each output
// sample still receives the voices in pool order (voice 0 first), which keeps every sum bit for bit equal to
// the per-sample form.
class VoicePool
{
public:
    static constexpr int size = 32;

    // One sample voice. It holds no reference to sample data: its owner looks the sample up again in every
    // block's snapshot by (slot, velocityColumn, sampleIndex) and hands the pool a Source for it.
    struct PlaybackVoice
    {
        bool active = false;
        int slot = 0;
        int position = 0;          // next frame of the sample's audio
        int length = 0;            // frames of the sample's audio; the voice ends when position reaches it
        float gain = 1.0f;         // may be negative
        std::int64_t startOrder = 0; // the pool's start counter at the start; the smallest is the oldest
        int velocityColumn = 0;
        int sampleIndex = 0;
        int roundRobinRow = 0;     // for display
    };

    // Where a voice reads in the current block's snapshot. Valid for one block.
    struct Source
    {
        const float* left = nullptr;  // null: no channels, the voice plays silence
        const float* right = nullptr; // the left channel again for a mono sample
        int frames = 0;               // of the sample found now (a replacement may be shorter than the voice)
        float gain = 0.0f;            // the voice gain with the block's polarity applied
        bool found = false;           // false: the voice ends at its next frame
    };

    // All voices to rest (inactive, gain 1, every other field 0); the start counter runs on.
    void reset() noexcept;

    // Starts `voice` (its active flag and start order are set here) reading `source`: in the first free
    // voice, else in the oldest (the lower index among equals), which is cut without a fade. Returns the
    // index used.
    int start (PlaybackVoice voice, const Source& source) noexcept;

    // A new source for a playing voice (the block start resolves every voice again).
    void setSource (int index, const Source& source) noexcept;

    // Per-sample form: advances every active voice by one frame and returns their sum.
    void renderSample (float& left, float& right) noexcept;

    // Block form: adds `numSamples` frames of every active voice to `left` and `right`, in pool order.
    void process (float* left, float* right, int numSamples) noexcept;

    // Lazy block form for a loop that starts voices as it goes: the wet buffers of a stretch (zeroed by the
    // caller) are attached, the loop tells the pool at which sample of the stretch it is, and every change of
    // the pool (start, new source, reset) first renders the samples before that one. finishStretch renders
    // the rest and detaches the buffers.
    void beginStretch (float* left, float* right) noexcept;
    void moveTo (int sample) noexcept { stretchCursor = sample; }
    void finishStretch (int numSamples) noexcept;

    // The owner (and its tests) read and set these between blocks.
    std::array<PlaybackVoice, size> voices {};
    std::int64_t startCounter = 1;

private:
    void renderPendingStretch() noexcept;
    static void renderVoice (PlaybackVoice&, const Source&, float* left, float* right, int numSamples) noexcept;

    std::array<Source, size> sources {};

    float* stretchLeft = nullptr;
    float* stretchRight = nullptr;
    int stretchRendered = 0;
    int stretchCursor = 0;
};
