#pragma once

#include <juce_core/juce_core.h>

// JUCE's XML parser recurses once per element level, so text nested deep enough exhausts the stack of the thread
// that parses it. Whether `text` nests at most `maxDepth` elements as that parser reads it; text the check cannot
// follow safely (a document type, entity forms the writers never write, unterminated markup) is refused too.
bool xmlTextNestsWithin (const juce::String& text, int maxDepth);
