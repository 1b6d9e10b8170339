/*
 * Builds matrix cells from tiny generated layers so matrix, placement and snapshot tests need no
 * audio files. A LayerSpec goes through makeLayer into a 16-sample mono layer at 48 kHz, then
 * cellHolding copies that layer's values into an occupied, enabled cell that also keeps the layer.
 * makeMissingCell gives an occupied entry with no layer instead. occupiedCount and describe reduce
 * a whole MatrixState to a number or a string that a test can compare.
 */
#pragma once

#include "PluginProcessor.h"

#include <memory>

// Matrix cells built from generated audio, for the matrix, placement and snapshot tests.
namespace matrixtest
{
    using Processor = NewProjectAudioProcessor;

    // The values makeLayer writes into a layer; makeCell (path) keeps every default here except
    // the path.
    struct LayerSpec
    {
        juce::String path;
        float rms = 0.1f;
        float peak = 0.5f;
        float loudnessDb = -20.0f;
        int velocityTag = -1;
        int roundRobinTag = 0;
        float firstSampleValue = 0.25f; // marks the audio so copies can be told apart
    };

    inline std::shared_ptr<const Processor::SampleLayer> makeLayer (const LayerSpec& spec)
    {
        auto layer = std::make_shared<Processor::SampleLayer>();
        // One channel of 16 cleared samples, so only sample 0 carries firstSampleValue and layers
        // built from different specs differ in their audio.
        layer->audio.setSize (1, 16);
        layer->audio.clear();
        layer->audio.setSample (0, 0, spec.firstSampleValue);
        layer->sampleRate = 48000.0;
        layer->file = juce::File (spec.path);
        layer->peak = spec.peak;
        layer->rms = spec.rms;
        layer->loudnessDb = spec.loudnessDb;
        layer->channels = 1;
        layer->lengthSamples = 16;
        // Kept consistent with the two lines above: 16 / 48000 is about 0.000333 seconds.
        layer->lengthSeconds = 16.0 / 48000.0;
        layer->velocityTag = spec.velocityTag;
        layer->roundRobinTag = spec.roundRobinTag;
        return layer;
    }

    // An occupied, enabled cell that holds the layer, with the layer's values copied as the loader does.
    inline Processor::MatrixCell cellHolding (std::shared_ptr<const Processor::SampleLayer> layer,
                                              Processor::MatrixMappingSource source)
    {
        Processor::MatrixCell cell;
        cell.file = layer->file;
        cell.occupied = true;
        cell.enabled = true;
        cell.source = source;
        cell.peak = layer->peak;
        cell.rms = layer->rms;
        cell.sampleRate = layer->sampleRate;
        cell.channels = layer->channels;
        cell.lengthSamples = layer->lengthSamples;
        cell.lengthSeconds = layer->lengthSeconds;
        // startOffset and invertPolarity come from whatever the layer defaults to, since makeLayer
        // never sets them.
        cell.startOffset = layer->startOffset;
        cell.invertPolarity = layer->invertPolarity;
        // Moved last because every line above reads through layer; moving it first would leave it
        // empty.
        cell.layer = std::move (layer);
        return cell;
    }

    inline Processor::MatrixCell makeCell (const LayerSpec& spec,
                                          Processor::MatrixMappingSource source = Processor::MatrixMappingSource::automatic)
    {
        return cellHolding (makeLayer (spec), source);
    }

    inline Processor::MatrixCell makeCell (const juce::String& path)
    {
        LayerSpec spec;
        spec.path = path;
        return makeCell (spec);
    }

    // An occupied entry whose file could not be found: no decoded sample.
    inline Processor::MatrixCell makeMissingCell (const juce::String& path)
    {
        Processor::MatrixCell cell;
        cell.file = juce::File (path);
        cell.occupied = true;
        // No layer, sample rate or levels are set, and the source is always manual.
        cell.missing = true;
        cell.source = Processor::MatrixMappingSource::manual;
        return cell;
    }

    // samplePath ("kick") gives "/samples/kick.wav", whose stem "kick" is what describe prints.
    inline juce::String samplePath (const juce::String& name) { return "/samples/" + name + ".wav"; }

    inline int occupiedCount (const Processor::MatrixState& state)
    {
        // Counts every occupied cell, whether it is enabled or missing.
        int count = 0;
        for (const auto& cell : state.cells)
            count += cell.occupied ? 1 : 0;
        return count;
    }

    // What a cell holds, for comparing whole matrices.
    inline juce::String describe (const Processor::MatrixState& state)
    {
        juce::StringArray parts;
        // Rows are the outer loop, so the parts run by round-robin row first, e.g. "c0r0=kick
        // c1r0=snare(off) c0r1=kick2".
        for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
            {
                // at takes the column first, then the row.
                const auto& cell = state.at (column, row);
                if (cell.occupied)
                    parts.add ("c" + juce::String (column) + "r" + juce::String (row) + "=" + cell.file.getFileNameWithoutExtension()
                               + (cell.enabled ? "" : "(off)") + (cell.missing ? "(missing)" : ""));
            }
        // An empty matrix gives an empty string.
        return parts.joinIntoString (" ");
    }
}
