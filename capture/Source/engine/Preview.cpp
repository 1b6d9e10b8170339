/*
 * Fills the overview ring that is drawn as a waveform and plays previews to the outputs. On the
 * audio thread, pushLiveWaveformFromInputBuffer feeds the ring from the input and
 * renderOutputStage writes preview audio. Both reduce samples to peaks through addOverviewPoint,
 * which writes one ring point per displayPointSamples samples. The message thread swaps preview
 * buffers in with installPreview and out with stopPreview, both under previewLock, which
 * renderOutputStage also holds while it reads them. While previewDisplayCountdown is positive,
 * live drawing is suppressed and the ring follows the preview instead.
 */
#include "PluginProcessor.h"

using Processor = VelmoraautosamplerAudioProcessor;

//==============================================================================
void Processor::raisePeak (std::atomic<float>& stored, float candidate) noexcept
{
    // Negative candidates are clamped to 0, so this path never lowers the stored peak below 0.
    candidate = juce::jmax (0.0f, candidate);
    auto current = stored.load (std::memory_order_relaxed);

    // On failure, compare_exchange_weak reloads current, so the loop retries only while the
    // candidate still beats what another thread stored. Spurious failures simply retry.
    while (candidate > current && ! stored.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

// Zeroes every point and marks the ring empty; a displayRingLastIndex of -1 means no point has
// been written yet.
void Processor::clearOverviewRing() noexcept
{
    for (auto& point : displayRing)
        point.store (0.0f, std::memory_order_relaxed);

    displayRingWriteIndex.store (0);
    displayRingLastIndex.store (-1);
    displayRingValid.store (false);
    displayRingShowsPreview.store (false);
}

void Processor::resetOverviewPoint() noexcept
{
    displayPointPeak = 0.0f;
    // The countdown is at least 1, so a zero or negative displayPointSamples still closes a point
    // on every sample.
    displayPointCountdown = juce::jmax (1, displayPointSamples);
}

void Processor::addOverviewPoint (float value, int slot, bool fromPreview) noexcept
{
    // These flags are set on every sample, so whichever source wrote last decides what the ring
    // shows.
    displayRingValid.store (true, std::memory_order_relaxed);
    displayRingShowsPreview.store (fromPreview, std::memory_order_relaxed);
    displayRingSlot.store (juce::jlimit (0, numCaptureSlots - 1, slot), std::memory_order_relaxed);
    // Values are clamped to 0..1, and the pending point keeps the largest value seen.
    displayPointPeak = juce::jmax (displayPointPeak, juce::jlimit (0.0f, 1.0f, value));

    // This is a post-decrement. With displayPointSamples 4 and a fresh countdown, the fourth call
    // sees before = 1 and writes the point.
    const auto before = displayPointCountdown--;

    if (before <= 1)
    {
        // The clamp keeps a stale write index inside the ring. The index then wraps: with a length
        // of 512, index 511 is followed by 0.
        const auto index = juce::jlimit (0, displayRingLength - 1, displayRingWriteIndex.load (std::memory_order_relaxed));
        displayRing[(size_t) index].store (displayPointPeak, std::memory_order_relaxed);
        displayRingLastIndex.store (index, std::memory_order_relaxed);
        displayRingWriteIndex.store ((index + 1) % displayRingLength, std::memory_order_relaxed);
        displayPointPeak = 0.0f;
        displayPointCountdown = juce::jmax (1, displayPointSamples);
    }
}

void Processor::pushLiveWaveformFromInputBuffer (const juce::AudioBuffer<float>& buffer, int inputChannels)
{
    const auto numSamples = buffer.getNumSamples();
    // The cap keeps the channels returned by processedChannelForDeviceInput inside this buffer.
    inputChannels = juce::jmin (inputChannels, buffer.getNumChannels());

    // While a preview holds the ring (countdown above 0), the whole block skips live drawing.
    if (inputChannels < 1 || numSamples < 1 || previewDisplayCountdown.load() > 0)
        return;

    // The shown slot is clamped, so an out-of-range displaySlot draws the first or the last slot.
    const auto shown = juce::jlimit (0, numCaptureSlots - 1, displaySlot.load());
    const float* first = nullptr;
    const float* second = nullptr;

    if (isCaptureSlotActive (shown))
    {
        const auto& state = captureSlots[(size_t) shown];
        const auto input = state.input.load();

        // An unmapped channel leaves its pointer null, and that side contributes nothing.
        if (const auto channel = processedChannelForDeviceInput (input, inputChannels); channel >= 0)
            first = buffer.getReadPointer (channel);

        if (state.stereo.load())
            if (const auto channel = processedChannelForDeviceInput (input + 1, inputChannels); channel >= 0)
                second = buffer.getReadPointer (channel);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Checked on every sample, because installPreview can set the countdown while this block
        // runs.
        if (previewDisplayCountdown.load (std::memory_order_relaxed) > 0)
            break;

        float value = 0.0f;

        if (first != nullptr)
            value = std::abs (first[i]);

        if (second != nullptr)
            value = juce::jmax (value, std::abs (second[i]));

        // An inactive or exactly silent shown slot: follow the loudest input instead.
        if (! (value > 0.0f))
            for (int channel = 0; channel < inputChannels; ++channel)
                value = juce::jmax (value, std::abs (buffer.getSample (channel, i)));

        // Passing false marks the ring as showing live input.
        addOverviewPoint (value, shown, false);
    }
}

//==============================================================================
void Processor::renderOutputStage (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The number of outputs is capped by both the buffer and the host's output channel count.
    const auto outputs = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());

    // The device input is never passed through: the outputs carry only previews.
    for (int channel = 0; channel < outputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Muted or idle output returns before taking previewLock, leaving the cleared channels as
    // silence.
    if (outputMuted.load() || outputs <= 0 || numSamples <= 0 || ! previewPlaying.load (std::memory_order_acquire))
        return;

    const std::lock_guard<std::mutex> lock (previewLock);

    const auto previewActive = previewPosition >= 0 && previewBuffer.getNumSamples() > 0;
    const auto fadeActive = previewFadePosition >= 0 && previewFadeBuffer.getNumSamples() > 0;

    // With both sources gone, the flag is cleared so later blocks return before taking the lock.
    if (! previewActive && ! fadeActive)
    {
        previewPlaying.store (false, std::memory_order_relaxed);
        return;
    }

    // Held at 1 or more so the fade-in division below never divides by 0.
    const auto fadeInSamples = juce::jmax (1, previewFadeSamples.load());

    for (int i = 0; i < numSamples; ++i)
    {
        // The previous preview's tail fades out while the new preview starts, and both are summed
        // into the outputs.
        if (previewFadePosition >= 0)
        {
            const auto fadeSamples = previewFadeBuffer.getNumSamples();

            if (previewFadePosition < fadeSamples)
            {
                // Linear fade-out: with previewFadeLength 100, position 25 plays at gain 0.75 and
                // position 99 at 0.01.
                const auto gain = juce::jlimit (0.0f, 1.0f,
                                                1.0f - (float) previewFadePosition / (float) juce::jmax (1, previewFadeLength));
                const auto lastChannel = previewFadeBuffer.getNumChannels() - 1;

                // Output channels past the buffer's last channel reuse that channel, so a mono
                // preview feeds both outputs. A buffer with no channels gives lastChannel -1 and
                // the loop is skipped.
                for (int channel = 0; channel < outputs && lastChannel >= 0; ++channel)
                    buffer.addSample (channel, i,
                                      previewFadeBuffer.getSample (juce::jmin (channel, lastChannel), previewFadePosition)
                                          * previewGain * gain);

                previewFadePosition += 1;
            }

            // This also runs when the position already starts at or past the end, so an empty tail
            // is retired at once.
            if (previewFadePosition >= fadeSamples)
            {
                // Emptied without giving the memory back: that is the message thread's job.
                previewFadeBuffer.setSize (0, 0, false, false, true);
                previewFadePosition = -1;
                previewFadeLength = 0;
            }
        }

        if (previewPosition >= 0 && previewBuffer.getNumSamples() > 0)
        {
            // Reaching the end hands the ring back to the live input by clearing the preview flags
            // and the hold countdown.
            if (previewPosition >= previewBuffer.getNumSamples())
            {
                previewPosition = -1;
                displayRingValid.store (false);
                displayRingShowsPreview.store (false);
                previewDisplayCountdown.store (0);
            }
            else
            {
                // Fade-in: with fadeInSamples 64, sample 0 plays at 1/64 and sample 63 reaches
                // full gain.
                const auto gain = previewPosition < fadeInSamples
                                      ? juce::jmin (1.0f, (float) (previewPosition + 1) / (float) fadeInSamples)
                                      : 1.0f;
                const auto lastChannel = previewBuffer.getNumChannels() - 1;

                for (int channel = 0; channel < outputs && lastChannel >= 0; ++channel)
                    buffer.addSample (channel, i,
                                      previewBuffer.getSample (juce::jmin (channel, lastChannel), previewPosition)
                                          * previewGain * gain);

                // The ring follows the preview only for previewDisplayCountdown samples. It reads
                // channel 0 of the display signal and uses 0 past its end.
                if (previewDisplayCountdown.load (std::memory_order_relaxed) > 0)
                {
                    const auto value = (previewDisplayBuffer.getNumChannels() > 0
                                        && previewPosition < previewDisplayBuffer.getNumSamples())
                                           ? std::abs (previewDisplayBuffer.getSample (0, previewPosition))
                                           : 0.0f;
                    // A negative previewDisplaySlot falls back to the slot currently shown.
                    const auto slot = previewDisplaySlot >= 0 ? previewDisplaySlot : displaySlot.load();
                    addOverviewPoint (value, slot, true);

                    // When the hold runs out, the ring stops marking itself as a preview, and live
                    // drawing resumes on the next block.
                    if (previewDisplayCountdown.fetch_sub (1) - 1 <= 0)
                        displayRingShowsPreview.store (false);
                }

                previewPosition += 1;
            }
        }
    }

    // The flag is cleared only when neither source remains, so a fading tail keeps rendering after
    // the main preview ends.
    if (previewPosition < 0 && previewFadePosition < 0)
        previewPlaying.store (false, std::memory_order_relaxed);
}

//==============================================================================
void Processor::installPreview (juce::AudioBuffer<float>&& mix, juce::AudioBuffer<float>&& displaySignal, int shownSlot)
{
    // Only the message thread replaces previewBuffer, so its shape can be read here without the lock.
    const auto fadeSamples = juce::jmax (1, previewFadeSamples.load());
    // The tail is allocated at full fade length outside the lock. Inside the lock it is only
    // shrunk with avoidReallocating set, and then swapped.
    juce::AudioBuffer<float> fadeTail (previewBuffer.getNumChannels(), fadeSamples);

    {
        const std::lock_guard<std::mutex> lock (previewLock);

        // Only a preview that is still mid-play produces a fade tail; one that has ended or never
        // started is simply replaced.
        if (previewPosition >= 0 && previewPosition < previewBuffer.getNumSamples())
        {
            // The tail is whatever remains, up to fadeSamples: 30 samples left with fadeSamples
            // 256 gives a 30-sample tail.
            const auto count = juce::jmin (previewBuffer.getNumSamples() - previewPosition, fadeSamples);

            if (count > 0)
            {
                fadeTail.setSize (previewBuffer.getNumChannels(), count, false, false, true);

                for (int channel = 0; channel < previewBuffer.getNumChannels(); ++channel)
                {
                    // A buffer flagged as cleared is copied as silence instead of being read.
                    if (previewBuffer.hasBeenCleared())
                        fadeTail.clear (channel, 0, count);
                    else
                        fadeTail.copyFrom (channel, 0, previewBuffer, channel, previewPosition, count);
                }

                // The swap moves any older fade buffer into fadeTail, so it is freed after the
                // lock on this thread, not by the audio thread.
                std::swap (previewFadeBuffer, fadeTail);
                previewFadePosition = 0;
                previewFadeLength = count;
            }
        }

        std::swap (previewBuffer, mix);
        std::swap (previewDisplayBuffer, displaySignal);
        // Playback position, the ring's preview flags and the hold countdown are all reset under
        // the lock, so renderOutputStage sees them change together.
        previewPosition = 0;
        previewDisplaySlot = shownSlot;
        displayRingValid.store (true);
        displayRingShowsPreview.store (true);
        displayRingSlot.store (shownSlot);
        previewDisplayCountdown.store (previewDisplayHoldSamples.load());
        previewPlaying.store (true, std::memory_order_release);
    }

    // `mix`, `displaySignal` and `fadeTail` now hold the replaced buffers and are released here.
}

void Processor::stopPreview()
{
    // The buffers are swapped out under the lock into these locals, which are freed on return
    // after the lock has been released.
    juce::AudioBuffer<float> oldPreview, oldDisplay, oldFade;

    {
        const std::lock_guard<std::mutex> lock (previewLock);
        std::swap (previewBuffer, oldPreview);
        std::swap (previewDisplayBuffer, oldDisplay);
        std::swap (previewFadeBuffer, oldFade);
        previewPosition = -1;
        previewDisplaySlot = -1;
        previewFadePosition = -1;
        previewFadeLength = 0;
        displayRingValid.store (false);
        displayRingShowsPreview.store (false);
        // Ends the overview hold as a preview's natural end does: only preview playback counts it down, so a
        // preview stopped early would otherwise keep the live waveform frozen.
        previewDisplayCountdown.store (0);
        previewPlaying.store (false, std::memory_order_relaxed);
    }
}
