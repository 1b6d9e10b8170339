#include <benchmark/benchmark.h>

#include "XmlNesting.h"

// The guard in front of every XML parse: its own cost on the largest texts it reads, and what JUCE's parser costs
// on the costliest texts it lets through. Each should stay well under a second.
namespace
{
    juce::String attributeOf (const juce::String& entity, int count)
    {
        return "<r a=\"" + juce::String::repeatedString (entity, count) + "\"/>";
    }

    // The most entities of one attribute that the guard lets JUCE read as they stand.
    juce::String costliestAcceptedAttribute()
    {
        int low = 1, high = 1 << 20;
        while (low < high)
        {
            const auto mid = (low + high + 1) / 2;
            if (xmlTextIsSafeToParse (attributeOf ("&#1078;", mid), 32))
                low = mid;
            else
                high = mid - 1;
        }
        return attributeOf ("&#1078;", low);
    }
}

// The guard alone on 16 MB of shallow elements with attributes (the largest text it reads).
static void guardOnTheLargestText (benchmark::State& state)
{
    const auto element = juce::String ("<PRESET name=\"Kit &amp; Room\" a=\"1\"><S c=\"6\"/></PRESET>");
    const auto text = "<L>" + juce::String::repeatedString (element, (xmlguard::maxTextBytes - 16) / element.length() / 2) + "</L>";

    for (auto _ : state)
        benchmark::DoNotOptimize (xmlTextIsSafeToParse (text, 32));
}
BENCHMARK (guardOnTheLargestText)->Unit (benchmark::kMillisecond);

// A guarded parse of one attribute of 400,000 "&lt;" (1.6 MB): JUCE alone takes tens of seconds.
static void guardedParseOfEntitiesInOneAttribute (benchmark::State& state)
{
    const auto text = attributeOf ("&lt;", 400000);

    for (auto _ : state)
        benchmark::DoNotOptimize (parseXmlSafely (text, 32));
}
BENCHMARK (guardedParseOfEntitiesInOneAttribute)->Unit (benchmark::kMillisecond);

// JUCE's own parse of the costliest attribute the check lets through as it stands (a settings file).
static void juceParseOfTheCostliestAcceptedAttribute (benchmark::State& state)
{
    const auto text = costliestAcceptedAttribute();
    state.SetLabel (juce::String (text.length() / 7).toStdString() + " entities");

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}
BENCHMARK (juceParseOfTheCostliestAcceptedAttribute)->Unit (benchmark::kMillisecond);
