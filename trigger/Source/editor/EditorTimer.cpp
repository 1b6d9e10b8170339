// Refresh timer of the plug-in editor: every 16 ms it follows the shared UI scale, drains the meter and scope
// feeds, flashes the cells of hits, rebuilds the WAVE envelope and eases every fade, repainting only what moved.
#include "PluginEditor.h"

#include "EditorEnvironment.h"
#include "editor/EditorMetrics.h"
#include "editor/EditorScopePaint.h"
#include "engine/Parameters.h"

#include <algorithm>
#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    constexpr float meterFloorDb = -60.0f;
    constexpr float meterCeilingDb = 12.0f;

    // x eased toward `target` by `rate` of the distance; true when it moved. A step of a thousandth or less lands
    // on the target: a fade that stopped short of it would leave its last frame a level or so off what it shows.
    bool ease (float& x, float target, float rate)
    {
        const auto before = x;
        x += (target - x) * rate;

        if (std::abs (x - before) <= 0.001f)
            x = target;

        return x != before;
    }

    float clampMeterDb (float db) { return db == db ? juce::jlimit (meterFloorDb, meterCeilingDb, db) : meterFloorDb; }

    // A falling value eased by k toward its target, snapping onto it within 0.02 dB.
    float fall (float from, float target, float k)
    {
        const auto next = from + (target - from) * k;
        return std::abs (next - target) < 0.02f ? target : next;
    }
}

void Editor::timerCallback()
{
    auto& environment = EditorEnvironment::current();

    // Another instance chose a scale: resize now and do nothing else this tick.
    const auto preset = juce::jlimit (0, 2, Processor::getSharedUiScalePresetIndex().load (std::memory_order_relaxed));

    if (preset != appliedUiScalePreset)
    {
        appliedUiScalePreset = preset;
        const auto s = getUiScale();
        setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
        return;
    }

    const auto s = getUiScale();
    const auto pad = editormetrics::byScale (s, 4, 6, 8);

    // A refused state, the audio check and the instance link.
    sayRefusedState();
    sayAudioDelivery();
    refreshInstanceLinkButtonState();
    if (instanceLinkOverlayOpen)
        updateInstanceLinkOverlayBounds();

    // A state loaded while the window is open ("Load a saved state...", a host's preset) names the instance anew.
    if (const auto name = audioProcessor.getInstanceLinkName(); name != shownInstanceName)
    {
        shownInstanceName = name;
        repaintGrown (nameCellBounds, pad);
    }

    // Meter ballistics.
    const float metersBefore[] { inputLevelDb, outputLevelDb, inputPeakHoldDb, outputPeakHoldDb };
    updateMeterBallistics();
    const float metersAfter[] { inputLevelDb, outputLevelDb, inputPeakHoldDb, outputPeakHoldDb };

    // Any move: the last hundredth of a dB before the floor still changes a segment's glow by a few levels.
    for (size_t i = 0; i < std::size (metersAfter); ++i)
    {
        if (metersAfter[i] != metersBefore[i])
        {
            repaint (meterBounds);
            break;
        }
    }

    // The mouse, read once, in whole pixels of the editor.
    const auto mouse = environment.getMousePositionIn (*this).roundToInt();
    updateTooltipBubble (mouse);

    // Favorite hover, and the browser's lists repainted when another instance changed the favorites.
    updateSampleBrowserFavoriteHover (mouse);

    if (sampleBrowserOpen)
    {
        const auto revision = Processor::getSharedSampleBrowserFavoriteRevisionCounter().load();

        if (revision != lastFavoriteRevision)
        {
            lastFavoriteRevision = revision;
            for (auto& list : browserColumnLists)
                if (list != nullptr)
                    list->repaint();
        }
    }

    // A settings file that could not be saved since the last tick is held over the matrix.
    showSettingsFileMessages();
    updateSampleStatusOverlays();

    // Alt over the matrix, from the keyboard's state now rather than the last event.
    const auto clearModifier = matrixBounds.contains (mouse) && environment.getRealtimeModifiers().isAltDown();

    if (clearModifier != matrixClearModifierActive)
    {
        matrixClearModifierActive = clearModifier;
        repaint (matrixBounds);
    }

    // Whether a range handle is under the mouse or being dragged.
    bool handleHovered = rangeStartHandleDragging || rangeEndHandleDragging;

    if (! handleHovered && (lastMappingShape.first > 0 || audioProcessor.getSampleMappingShape().first > 0))
    {
        bool isStartHandle = false;
        handleHovered = hitTestMatrixRangeHandle (mouse.toFloat(), isStartHandle);
    }

    // New scope frames, and the matrix repainted when its shape changed.
    const auto shape = audioProcessor.getSampleMappingShape();
    const auto cellFlashed = drainScopeFrames (shape.first);

    if (shape != lastMappingShape)
    {
        lastMappingShape = shape;
        repaint (matrixBounds);
    }

    // The cell colours follow the curve too.
    const auto rawCurve = audioProcessor.parameters.getRawParameterValue (VastrinParameters::velocityCurve)->load();
    const auto curve = rawCurve == rawCurve ? juce::jlimit (-1.0f, 1.0f, rawCurve) : 0.0f;

    if (std::abs (curve - lastVelocityCurveValue) > 0.001f)
    {
        lastVelocityCurveValue = curve;
        repaintGrown (velocityCurveBounds, pad);
        repaint (matrixBounds);
    }

    // A flash fades from 1 to 0 in about 20 ticks.
    bool flashMoved = false;

    for (auto& flash : matrixCellFlash)
    {
        if (flash > 0.0f)
        {
            const auto before = flash;
            flash = std::max (0.0f, flash - 0.05f);
            flashMoved = flashMoved || std::abs (flash - before) > 0.001f;
        }
    }

    if (flashMoved || cellFlashed)
    {
        repaint (matrixBounds);
        repaint (indicatorPanelBounds);
    }

    // The wave preview of the active slot's loudest sample.
    if (const auto count = buildWavePreviewEnvelope(); count != wavePreviewPointCount)
    {
        wavePreviewPointCount = count;
        repaint (waveCellBounds);
    }

    // Knob hover and selection, range-handle fade.
    AnimatedKnobSlider* const knobs[] { &inputKnob, &thresholdKnob, &depthKnob, &holdKnob, &levelingKnob, &mixKnob, &outputKnob };

    for (auto* knob : knobs)
    {
        const auto hovered = ! uiScaleOverlayOpen && environment.isMouseOverOrDragging (*knob);
        if (ease (knob->hoverAmount, hovered ? 1.0f : 0.0f, hovered ? 0.12f : 0.06f))
            repaintGrown (knob->getBounds(), pad);
    }

    if (ease (rangeHandleHoverAlpha, handleHovered ? 1.0f : 0.0f, handleHovered ? 0.12f : 0.06f))
        repaint (matrixBounds);

    for (auto* knob : knobs)
        if (ease (knob->selectedAmount, knob == selectedKnob ? 1.0f : 0.0f, 0.18f))
            repaintGrown (knob->getBounds(), pad);

    // The selected knob's overlay over the scope.
    if (ease (selectedKnobOverlayAlpha, selectedKnob != nullptr ? 1.0f : 0.0f, 0.14f))
        repaint (scopeBounds);

    // The fades change the opacity of everything in the content layer, the meters outside the content area too.
    if (ease (infoPanelAlpha, infoPanelOpen ? 1.0f : 0.0f, infoPanelOpen ? 0.12f : 0.2f))
        repaint (getContentFadeArea());

    // The browser's fade; the matrix menu shows only while neither the info panel nor the browser does.
    const auto browserMoved = updateSampleBrowserFade();
    setMatrixMenuVisible (! infoPanelOpen && infoPanelAlpha <= 0.01f && ! sampleBrowserOpen);

    if (browserMoved)
        repaint (getContentFadeArea());

    // The LINK list shows with its overlay.
    if (instanceLinkList != nullptr)
    {
        instanceLinkList->setVisible (instanceLinkOverlayOpen);
        if (instanceLinkOverlayOpen)
            instanceLinkList->setAlpha (1.0f);
    }

    // Wherever the LINK list's backdrop was drawn and whichever way it closed or shrank, its old area is painted
    // over.
    {
        PaintState linkState;
        linkState.add (instanceLinkOverlayOpen);
        const auto linkArea = instanceLinkOverlayOpen ? instanceLinkOverlayBounds.expanded (pad).getIntersection (getLocalBounds())
                                                      : juce::Rectangle<int>();
        trackedRepaints.update (instanceLinkOverlayRegion, linkArea, linkState);
    }
}

//==============================================================================
void Editor::updateMeterBallistics()
{
    // dt from the environment's clock, clamped; the first update takes one frame at 60 Hz.
    const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();
    auto dt = 1.0f / 60.0f;

    if (lastMeterTickMs > 0.0)
    {
        const auto elapsed = (float) ((now - lastMeterTickMs) / 1000.0);
        dt = elapsed == elapsed ? juce::jlimit (1.0f / 240.0f, 0.25f, elapsed) : 0.25f;
    }

    lastMeterTickMs = now;

    // Each peak is taken by exactly one tick.
    const float peaks[] { audioProcessor.inputMeterPeak.exchange (0.0f), audioProcessor.outputMeterPeak.exchange (0.0f) };
    float targets[2];

    for (size_t i = 0; i < 2; ++i)
        targets[i] = clampMeterDb (peaks[i] > 0.0f ? std::max (meterFloorDb, 20.0f * std::log10 (peaks[i])) : meterFloorDb);

    // The fall per tick, the same at any tick rate.
    const auto k = 1.0f - std::pow (0.84f, 60.0f * dt);

    // Levels jump up and fall with k.
    float* const levels[] { &inputLevelDb, &outputLevelDb };

    for (size_t i = 0; i < 2; ++i)
    {
        const auto level = clampMeterDb (*levels[i]);
        *levels[i] = targets[i] >= level ? targets[i] : fall (level, targets[i], k);
    }

    // A hold follows each new peak, stays 10 s, then falls like the level.
    float* const holds[] { &inputPeakHoldDb, &outputPeakHoldDb };
    float* const holdSeconds[] { &inputPeakHoldSeconds, &outputPeakHoldSeconds };

    for (size_t i = 0; i < 2; ++i)
    {
        auto& hold = *holds[i];
        auto& seconds = *holdSeconds[i];
        hold = clampMeterDb (hold);

        if (targets[i] > hold + 0.01f)
        {
            hold = targets[i];
            seconds = 10.0f;
        }
        else if (seconds > 0.0f)
        {
            seconds = std::max (seconds - dt, 0.0f);
        }
        else if (hold > targets[i])
        {
            hold = fall (hold, targets[i], k);
        }
    }
}

// The tick is the ring's one consumer and the read index's one writer. After a reset of the ring, and on an
// editor's first drain, what waits is stale (left by an earlier run or a closed editor): skip to the write index.
bool Editor::drainScopeFrames (int shapeColumns)
{
    // Copy at most 512 frames; the rest wait for the next tick.
    const auto write = audioProcessor.scopeFrameWriteIndex.load (std::memory_order_acquire);
    auto read = audioProcessor.scopeFrameReadIndex.load (std::memory_order_relaxed);
    const auto skip = audioProcessor.scopeRingResetPending.exchange (false, std::memory_order_acq_rel) || ! scopeDrainStarted;
    scopeDrainStarted = true;

    if (skip)
    {
        audioProcessor.scopeFrameReadIndex.store (write, std::memory_order_release);
        return false;
    }

    int copied = 0;

    while (read != write && copied < maxScopeFramesPerTick)
    {
        scopeFrameScratch[(size_t) copied++] = audioProcessor.scopeFrameRing[(size_t) read];
        read = (read + 1) % Processor::scopeFrameCapacity;
    }

    audioProcessor.scopeFrameReadIndex.store (read, std::memory_order_release);

    if (copied == 0)
        return false;

    // Column buffers sized to the scope, and the matrix range's visible columns.
    ensureScopeColumnBuffers (scopeBounds.getWidth());
    const auto columns = (int) scopeColumns.envelope.size();
    const auto framesPerColumn = 1024.0f / (float) (columns < 2 ? 1 : columns);
    ensureMatrixRangeVisibleColumns (0);

    // Each frame into the scope, and the cell of each started voice flashed.
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto visibleColumns = std::min (shapeColumns, Processor::matrixVelocityColumns);
    const auto lastVisible = std::max (rangeVisibleStartColumn, rangeVisibleEndColumn - 1);
    bool flashed = false;

    for (int i = 0; i < copied; ++i)
    {
        const auto& frame = scopeFrameScratch[(size_t) i];
        addScopeFrame (frame, framesPerColumn);

        if (! frame.voiceStarted)
            continue;

        const auto mask = frame.slotMask;

        if (mask != 0 && (mask & (1u << slot)) == 0)
            continue;

        const auto layer = mask != 0 ? frame.slotColumns[slot] : frame.hitColumn;
        const auto roundRobin = mask != 0 ? frame.slotRows[slot] : frame.hitRow;

        auto column = 0;

        if (shapeColumns >= 2)
            column = juce::jlimit (0, visibleColumns - 1,
                                   editormetrics::r ((float) layer / (float) (shapeColumns - 1) * (float) (visibleColumns - 1)));

        column = juce::jlimit (0, Processor::matrixVelocityColumns - 1,
                               column < rangeVisibleStartColumn ? rangeVisibleStartColumn : std::min (column, lastVisible));
        const auto row = roundRobin <= 4 ? (int) roundRobin : matrixFlashRows - 1;

        matrixCellFlash[(size_t) (row * Processor::matrixVelocityColumns + column)] = 1.0f;
        flashed = true;
    }

    // Only where the scope's picture can have moved: the columns as drawn (a level below the scope's floor
    // draws nothing), the detail it is drawn at and its overlay.
    PaintState scopeState;

    for (const auto value : scopeColumns.envelope)
        scopeState.add (scopepaint::scopeAmplitude (value));

    for (const auto& series : scopeColumns.hitLevels)
        for (const auto value : series)
            scopeState.add (value);

    for (const auto onset : scopeColumns.onsets)
        scopeState.add ((int) onset);

    const auto* detail = audioProcessor.parameters.getRawParameterValue (VastrinParameters::detail);
    scopeState.add (detail != nullptr ? detail->load (std::memory_order_relaxed) : 0.0f).add (selectedKnobOverlayAlpha);
    trackedRepaints.update (scopeRegion, scopeBounds, scopeState);
    return flashed;
}

// The signed transient of the active slot's loudest sample over its first 50 ms, in 256 bins. Returns 256,
// or 0 (the old envelope kept) when there is nothing to show.
int Editor::buildWavePreviewEnvelope()
{
    // The reference keeps the snapshot alive while it is read.
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto snapshot = audioProcessor.slotLayerSets[(size_t) slot].load();

    if (snapshot == nullptr)
        return 0;

    // The first sample louder than every earlier one.
    const Processor::SampleLayer* loudest = nullptr;
    auto loudestRms = -1.0f;

    for (const auto& layer : snapshot->layers)
    {
        for (const auto& sample : layer.samples)
        {
            if (sample.rms > loudestRms)
            {
                loudestRms = sample.rms;
                loudest = &sample;
            }
        }
    }

    if (loudest == nullptr)
        return 0;

    const auto& audio = loudest->audio;
    const auto channels = audio.getNumChannels();
    const auto frames = audio.getNumSamples();

    if (channels < 1 || frames < 1)
        return 0;

    const auto start = juce::jlimit (0, frames - 1, loudest->startOffset);
    const auto available = frames - start;
    const auto window = juce::roundToInt ((float) loudest->sampleRate * 0.05f);
    const auto length = window > 0 ? std::min (available, window) : 1;

    // Each bin keeps its largest channel mean, with its sign.
    for (int i = 0; i < wavePreviewPoints; ++i)
    {
        const auto a = (int) ((juce::int64) length * i / wavePreviewPoints);
        const auto b = (int) ((juce::int64) length * (i + 1) / wavePreviewPoints);
        auto value = 0.0f;

        for (auto j = start + a; j < start + b; ++j)
        {
            auto sum = 0.0f;
            for (int channel = 0; channel < channels; ++channel)
                sum += audio.getSample (channel, j);

            const auto mean = sum / (float) channels;
            if (std::abs (mean) > std::abs (value))
                value = mean;
        }

        wavePreviewEnvelope[(size_t) i] = value == value ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
    }

    return wavePreviewPoints;
}

// Eases the browser's fade; its widgets show only while it is open and visible at all. True when it moved.
bool Editor::updateSampleBrowserFade()
{
    const auto moved = ease (sampleBrowserAlpha, sampleBrowserOpen ? 1.0f : 0.0f, sampleBrowserOpen ? 0.12f : 0.2f);
    const auto visible = sampleBrowserOpen && sampleBrowserAlpha > 0.01f;

    juce::Component* const widgets[] { &sampleBrowserTitleLabel, &sampleBrowserPathBar, &browserBackButton, &browserUpButton,
                                       &browserPlacesButton, &browserPreviewButton, &addSelectedToBinButton,
                                       &addAllToBinButton, &removeFromBinButton, &clearBinButton, &binLabel,
                                       &loadBinButton, &browserCancelButton };

    const auto show = [this, visible] (juce::Component& widget)
    {
        widget.setVisible (visible);
        widget.setAlpha (sampleBrowserAlpha);
    };

    for (auto* widget : widgets)
        show (*widget);

    for (auto& list : browserColumnLists)
        if (list != nullptr)
            show (*list);

    if (binList != nullptr)
        show (*binList);

    // Closed and faded: the folder listings and the back history are let go.
    if (! sampleBrowserOpen && sampleBrowserAlpha <= 0.01f)
    {
        for (auto& files : browserColumnFiles)
            files.clear();
        browserBackHistory.clear();
    }

    return moved;
}
