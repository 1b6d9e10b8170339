/*
 * Carries into a freshly built XML element whatever its older counterpart holds that the schema
 * does not describe for that place. carryOver looks up the named rule for the element's kind. It
 * copies attributes that rule does not name, and copies children that no rule places under this
 * parent. For each child a rule does place there, it finds the matching fresh child and recurses.
 * Already-matched fresh children are recorded so each old child claims a different one.
 */
#include "PresetLaterParts.h"

#include <vector>

namespace presetlaterparts
{
    namespace
    {
        bool isNamed (const xmlreader::Element& rule)
        {
            // A "*" rule is a wildcard that names no kind, so both lookups pass over it.
            return rule.tag != "*";
        }

        const xmlreader::Element* ruleFor (const juce::String& tag, const xmlreader::Schema& schema)
        {
            for (const auto& rule : schema.elements)
                if (isNamed (rule) && rule.tag.equalsIgnoreCase (tag))
                    return &rule;

            return nullptr;
        }

        bool placedIn (const juce::String& childTag, const juce::String& parentTag, const xmlreader::Schema& schema)
        {
            for (const auto& rule : schema.elements)
                if (isNamed (rule) && rule.tag.equalsIgnoreCase (childTag) && rule.parents.contains (parentTag, true))
                    return true;

            return false;
        }

        // The counterpart in `fresh` of `oldChild`, the `position`-th of its kind in its old parent; null when none
        // is left.
        juce::XmlElement* counterpart (const juce::XmlElement& oldChild, int position, juce::XmlElement& fresh,
                                       const std::vector<const juce::XmlElement*>& taken)
        {
            const auto byIndex = oldChild.hasAttribute ("index");
            int sameKind = 0;

            for (auto* child : fresh.getChildIterator())
            {
                if (! child->getTagName().equalsIgnoreCase (oldChild.getTagName()))
                    continue;

                // With an index, any same-kind child with an equal index matches. Without one,
                // only the child at `position` among all same-kind children matches: for example,
                // position 1 is the second such child in `fresh`.
                const auto matches = byIndex ? child->hasAttribute ("index")
                                                   && child->getIntAttribute ("index") == oldChild.getIntAttribute ("index")
                                             : sameKind == position;
                ++sameKind;

                // A fresh child that is already taken is passed over, so two old children never
                // feed the same fresh child.
                if (matches && std::find (taken.begin(), taken.end(), child) == taken.end())
                    return child;
            }

            return nullptr;
        }
    }

    void carryOver (const juce::XmlElement& old, juce::XmlElement& fresh, const xmlreader::Schema& schema)
    {
        const auto* rule = ruleFor (fresh.getTagName(), schema);

        // Without a rule for this kind, nothing is carried: no attributes and no children.
        if (rule == nullptr)
            return;

        // Attribute names compare exactly, as the reader and the state's reader take them.
        for (int i = 0; i < old.getNumAttributes(); ++i)
        {
            const auto name = old.getAttributeName (i);

            // A name `fresh` already has keeps its own value.
            if (! rule->attributes.contains (name) && ! fresh.hasAttribute (name))
                fresh.setAttribute (name, old.getAttributeValue (i));
        }

        std::vector<const juce::XmlElement*> taken;
        std::vector<juce::XmlElement*> unknown;
        juce::StringArray kindsSeen;
        std::vector<int> positions;

        for (const auto* child : old.getChildIterator())
        {
            if (! placedIn (child->getTagName(), fresh.getTagName(), schema))
            {
                // The copies are appended only after the loop, so counterpart never finds them.
                // addChildElement then owns them.
                unknown.push_back (new juce::XmlElement (*child));
                continue;
            }

            auto kind = kindsSeen.indexOf (child->getTagName(), true);
            if (kind < 0)
            {
                kind = kindsSeen.size();
                kindsSeen.add (child->getTagName());
                positions.push_back (0);
            }

            // Each kind counts its own positions, so the first old child of each kind is at
            // position 0, whatever other tags came before it.
            if (auto* match = counterpart (*child, positions[(size_t) kind]++, fresh, taken))
            {
                taken.push_back (match);
                carryOver (*child, *match, schema);
            }
        }

        for (auto* child : unknown)
            fresh.addChildElement (child);
    }
}
