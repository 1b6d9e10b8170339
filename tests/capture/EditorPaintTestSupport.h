#pragma once

#include "CaptureTestSupport.h"
#include "EditorFont.h"
#include "PluginEditor.h"
#include "RecordingGraphics.h"

#include <memory>

// The capture editor's painting recorded: paint() or paintOverChildren() into an image of the editor's size
// through a graphics context that records every fill, with the painting rules' own colour arithmetic.
namespace capturepainttest
{
    using Processor = VelmoraautosamplerAudioProcessor;
    using Editor = VelmoraautosamplerAudioProcessorEditor;
    using editortest::RecordingGraphics;
    using Kind = RecordingGraphics::Kind;

    // "X at alpha a".
    inline juce::Colour at (juce::Colour colour, float alpha)
    {
        return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * alpha)));
    }

    inline juce::Font boldFont (float height) { return makeEditorFont (height, juce::Font::bold); }

    inline bool nearlySame (juce::Rectangle<float> a, juce::Rectangle<float> b, float tolerance = 0.01f)
    {
        return std::abs (a.getX() - b.getX()) <= tolerance && std::abs (a.getY() - b.getY()) <= tolerance
            && std::abs (a.getWidth() - b.getWidth()) <= tolerance && std::abs (a.getHeight() - b.getHeight()) <= tolerance;
    }

    struct PaintRig
    {
        explicit PaintRig (int preset = 0)
        {
            processor.uiScalePreset = preset;
            editor = std::make_unique<Editor> (processor);
        }

        std::unique_ptr<RecordingGraphics> paint (bool overChildren = false)
        {
            image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            auto recording = std::make_unique<RecordingGraphics> (image);
            juce::Graphics g (*recording);

            if (overChildren)
                editor->paintOverChildren (g);
            else
                editor->paint (g);

            return recording;
        }

        // Fills of exactly this colour and (logical) rectangle, at scale 1.
        int countFills (const RecordingGraphics& recording, juce::Colour colour, juce::Rectangle<float> bounds,
                        float tolerance = 0.01f) const
        {
            return recording.countFills ([&] (const auto& op)
            {
                return op.colour == colour && nearlySame (op.bounds, bounds, tolerance);
            });
        }

        Processor processor;
        std::unique_ptr<Editor> editor;
        juce::Image image;
    };
}
