#pragma once

#include <juce_core/juce_core.h>

// XML texts built to crash or stall JUCE's parser, as a damaged or hostile file or state may hold them.
namespace craftedxml
{
    // `depth` elements, each inside the one before.
    inline juce::String nested (int depth, const juce::String& open = "<a>", const juce::String& close = "</a>")
    {
        return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
    }

    // Rounds of 30 elements opened, a comment or instruction opened by `opener` ("<!-->" or "<?>"), 31 closed and
    // `end`. A check that ends the comment at its own opener counts 31 levels at most; JUCE's parser reads on to
    // `end` and 30 levels deeper each round: 2,000 rounds overflow its stack.
    inline juce::String commentRounds (int rounds, const juce::String& opener, const juce::String& end)
    {
        return juce::String::repeatedString (juce::String::repeatedString ("<a>", 30) + opener
                                                 + juce::String::repeatedString ("</a>", 31) + end,
                                             rounds);
    }

    // `text` inside the element `root` written as <root`attributes`>…</root>.
    inline juce::String inside (const juce::String& root, const juce::String& text, const juce::String& attributes = {})
    {
        return "<" + root + attributes + ">" + text + "</" + root + ">";
    }

    // One entity `count` times, as an attribute's value text.
    inline juce::String entities (const juce::String& entity, int count)
    {
        return juce::String::repeatedString (entity, count);
    }
}
