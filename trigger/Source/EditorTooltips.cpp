// Tooltips of the plug-in editor.
#include "PluginEditor.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;

void Editor::TooltipBubble::paint (juce::Graphics&) {}

bool Editor::getTooltipForPoint (juce::Point<int>, TooltipTarget&) const { return false; }
void Editor::updateTooltipBubble (juce::Point<int>) {}

juce::Font Editor::getTooltipFont (float scale)
{
    return juce::Font (9.0f * juce::jlimit (1.0f, 2.0f, scale), juce::Font::plain);
}

// Greedy word wrap: a line breaks before the word that would make it wider than maxWidth; a word wider than
// that stands alone, unsplit. Runs of spaces inside a line survive as empty words.
juce::StringArray Editor::wrapTooltipText (const juce::String& text, const juce::Font& font, int maxWidth)
{
    juce::StringArray lines;

    if (text.isEmpty())
        return lines;

    const auto widthOf = [&font] (const juce::String& candidate)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, candidate, 0.0f, 0.0f);
        return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    };

    // 1. LF, CR or CR LF; a break at the very end leaves a final empty line.
    const auto unified = text.replace ("\r\n", "\n").replace ("\r", "\n");
    juce::StringArray sourceLines;
    sourceLines.addTokens (unified, "\n", {});

    for (const auto& sourceLine : sourceLines)
    {
        // 2-3.
        const auto trimmed = sourceLine.trim();

        if (trimmed.isEmpty())
        {
            lines.add ({});
            continue;
        }

        juce::StringArray words;
        words.addTokens (trimmed, " \t", {});

        // 4.
        juce::String current;

        for (const auto& word : words)
        {
            const auto candidate = current.isEmpty() ? word : current + " " + word;

            if (current.isNotEmpty() && widthOf (candidate) > maxWidth)
            {
                lines.add (current);
                current = word;
            }
            else
            {
                current = candidate;
            }
        }

        if (current.isNotEmpty())
            lines.add (current);
    }

    return lines;
}
