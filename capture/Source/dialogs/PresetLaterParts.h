#pragma once

#include "XmlReader.h"

#include <juce_core/juce_core.h>

// A preset saved again keeps what a later version wrote inside it: the parts of its state and audio setup that this
// version does not know are carried from the element being replaced into the one that replaces it.
namespace presetlaterparts
{
    // Into `fresh`, which replaces `old` (same kind): every attribute of `old` that the schema's rule for that kind
    // does not name, every child element no rule places in it (appended, in their order), and, for each child a rule
    // places there, the same carried from its counterpart: the child of the same kind and `index` where it has one,
    // otherwise the one at the same position among its kind. A known child without a counterpart is this version's
    // own, and goes.
    void carryOver (const juce::XmlElement& old, juce::XmlElement& fresh, const xmlreader::Schema&);
}
