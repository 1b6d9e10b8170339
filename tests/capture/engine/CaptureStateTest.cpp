/*
 * Tests how Processor saves and restores its settings, both as XML and as a binary blob that wraps
 * that XML. Each test builds a fresh Processor and feeds it state text, either through
 * applyStateXml or wrapped for setStateInformation. It then checks the restored fields against
 * exact defaults or clamped limits. The helpers below build a root element holding one SLOTS list,
 * and raw blobs made of a 4-byte magic, a 4-byte length and UTF-8 text. Together the cases fix the
 * written format, each attribute's range, which malformed, crafted or oversized input is refused
 * whole, and that hostile numbers still let a take export.
 */
#include "CaptureTestSupport.h"
#include "CraftedXml.h"

#include <cmath>

using namespace capturetest;

namespace
{
    // Parses the text and applies it. If parsing fails, ASSERT_NE records a fatal failure and
    // returns from this helper only, so the calling test goes on with the processor unchanged.
    void applyText (Processor& processor, const juce::String& text)
    {
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << text;
        processor.applyStateXml (*xml);
    }

    // Builds a root element with the given attributes and a SLOTS list. For example, stateWith
    // ("columns=\"3\"") gives a root with columns="3" and an empty SLOTS child.
    juce::String stateWith (const juce::String& rootAttributes, const juce::String& slots = {})
    {
        return "<VELMORA_AUTOSAMPLER_STATE " + rootAttributes + "><SLOTS>" + slots + "</SLOTS></VELMORA_AUTOSAMPLER_STATE>";
    }

    // Writes the length exactly as given, so a test can claim a length that disagrees with the
    // text that follows. With an empty text and zeroByte false, the result is just the 8 header
    // bytes.
    juce::MemoryBlock blob (std::uint32_t magic, std::uint32_t length, const juce::String& text, bool zeroByte = true)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (zeroByte)
            out.writeByte (0);
        return out.getMemoryBlock();
    }
}

// Compares the whole single-line text, so attribute order, number formatting and every default
// value are all part of what this test fixes.
TEST (CaptureState, WrittenTextOfTheFactoryState)
{
    Processor processor;
    // -71.3f has no exact float value. Written as a double it becomes -71.30000305175781, which is
    // why slot 1's expected floor differs from the plain "-80.0" of the other slots.
    processor.slotNoiseFloorDb[1].store (-71.3f);
    processor.slotNoiseFloorLearned[1].store (true);

    const auto text = processor.createStateXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    juce::String expected ("<VELMORA_AUTOSAMPLER_STATE columns=\"12\" rows=\"5\" retriggerMs=\"70\" leadSlot=\"0\" uiScalePreset=\"0\">"
                           "<SLOTS>");
    // Slot 0 defaults to input 0 and every other slot to -1, and default names run SLOT1 to SLOT5.
    for (int slot = 0; slot < 5; ++slot)
        expected << "<SLOT index=\"" << slot << "\" name=\"SLOT" << (slot + 1)
                 << "\" enabled=\"1\" solo=\"0\" muted=\"0\" stereo=\"0\" input=\"" << (slot == 0 ? 0 : -1)
                 << "\" gainDb=\"0.0\" outputGainDb=\"0.0\" noiseFloorDb=\""
                 << (slot == 1 ? "-71.30000305175781" : "-80.0") << "\" noiseFloorLearned=\"" << (slot == 1 ? 1 : 0)
                 << "\"/>";
    expected << "</SLOTS></VELMORA_AUTOSAMPLER_STATE>";

    EXPECT_EQ (text, expected);
}

// Sets a non-default value for nearly every saved field, then restores it into a fresh processor
// and compares field by field.
TEST (CaptureState, RoundTrip)
{
    Processor source;
    source.setMatrixDimensions (7, 3);
    source.retriggerMs = 140;
    source.uiScalePreset = 1;
    source.setCaptureSlotInput (2, 5, true);
    source.setCaptureSlotInput (4, 9, false);
    // Slots start enabled, as the factory text shows, so this toggle leaves slot 4 disabled and
    // the round trip must carry a false value.
    source.toggleCaptureSlotEnabled (4);
    source.setLeadCaptureSlot (2);
    // The padded name checks that saving keeps the spaces while restoring trims them.
    source.captureSlots[2].name = "  Overheads  ";
    source.captureSlots[0].solo.store (true);
    source.captureSlots[4].muted.store (true);
    source.captureSlots[2].outputGainDb.store (-7.25f);
    source.slotNoiseFloorDb[2].store (-71.3f);
    source.slotNoiseFloorLearned[2].store (true);
    source.slotNoiseFloorDb[0].store (-55.5f);

    Processor restored;
    restored.applyStateXml (*source.createStateXml());

    EXPECT_EQ (restored.matrixColumns.load(), 7);
    EXPECT_EQ (restored.matrixRows.load(), 3);
    EXPECT_EQ (restored.retriggerMs, 140);
    EXPECT_EQ (restored.uiScalePreset, 1);
    EXPECT_EQ (restored.requestedLeadSlot, 2);
    EXPECT_EQ (restored.effectiveLeadSlot.load(), 2);

    for (int slot = 0; slot < 5; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& a = source.captureSlots[(size_t) slot];
        const auto& b = restored.captureSlots[(size_t) slot];
        EXPECT_EQ (a.enabled.load(), b.enabled.load());
        EXPECT_EQ (a.solo.load(), b.solo.load());
        EXPECT_EQ (a.muted.load(), b.muted.load());
        EXPECT_EQ (a.stereo.load(), b.stereo.load());
        EXPECT_EQ (a.input.load(), b.input.load());
        EXPECT_EQ (a.outputGainDb.load(), b.outputGainDb.load());
        // Trims the source name before comparing, so the check covers every slot whether or not
        // its name was padded.
        EXPECT_EQ (a.name.get().trim(), b.name.get());
        EXPECT_EQ (source.slotNoiseFloorDb[(size_t) slot].load(), restored.slotNoiseFloorDb[(size_t) slot].load());
        EXPECT_EQ (source.slotNoiseFloorLearned[(size_t) slot].load(), restored.slotNoiseFloorLearned[(size_t) slot].load());
    }

    EXPECT_EQ (restored.captureSlots[2].name.get(), "Overheads") << "names come back trimmed";
    // Routing is derived from the slot inputs and stereo flags, so equal channel starts show that
    // the derived layout is rebuilt after restore.
    EXPECT_EQ (restored.getCaptureRoutingSnapshot().channelStart, source.getCaptureRoutingSnapshot().channelStart);

    // The binary wrapper round-trips too.
    juce::MemoryBlock state;
    source.getStateInformation (state);
    Processor fromBlob;
    fromBlob.setStateInformation (state.getData(), (int) state.getSize());
    // Comparing the full XML text means the blob path and the direct XML path must restore exactly
    // the same state.
    EXPECT_EQ (fromBlob.createStateXml()->toString(), restored.createStateXml()->toString());
}

// Columns clamp to 1..12, rows to 1..5, retriggerMs to 20..500 and uiScalePreset to 0..2. Numbers
// are read from leading digits, so "abc" reads as 0 and clamps to 1.
TEST (CaptureState, RootAttributesTable)
{
    struct Case { const char* attributes; int columns, rows, retrigger, uiScale; };
    const Case cases[] {
        { "", 12, 5, 70, 0 },
        { "columns=\"0\" rows=\"9\"", 1, 5, 70, 0 },
        { "columns=\"40\" rows=\"0\"", 12, 1, 70, 0 },
        { "columns=\"abc\"", 1, 5, 70, 0 },               // no digits read as 0, then clamped
        { "columns=\" 7xyz\" rows=\"+3\"", 7, 3, 70, 0 },  // leading digits after white space and a sign
        { "retriggerMs=\"5\"", 12, 5, 20, 0 },
        { "retriggerMs=\"900\"", 12, 5, 500, 0 },
        { "retriggerMs=\"250\"", 12, 5, 250, 0 },
        { "uiScalePreset=\"7\"", 12, 5, 70, 2 },
        { "uiScalePreset=\"-1\"", 12, 5, 70, 0 },
        { "uiScalePreset=\"1\"", 12, 5, 70, 1 },
        { "COLUMNS=\"3\"", 12, 5, 70, 0 },                  // attribute names are exact
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        Processor processor;
        // Columns start at 4, so the empty case yielding 12 shows that a missing columns attribute
        // resets to the default instead of keeping the current value.
        processor.matrixColumns.store (4);
        applyText (processor, stateWith (c.attributes));
        EXPECT_EQ (processor.matrixColumns.load(), c.columns);
        EXPECT_EQ (processor.matrixRows.load(), c.rows);
        EXPECT_EQ (processor.retriggerMs, c.retrigger);
        EXPECT_EQ (processor.uiScalePreset, c.uiScale);
    }

    // Without the attribute the current preset stays, kept within 0..2.
    Processor processor;
    // Unlike columns, a missing uiScalePreset keeps the current value, and 5 is then clamped to 2.
    processor.uiScalePreset = 5;
    applyText (processor, stateWith (""));
    EXPECT_EQ (processor.uiScalePreset, 2);
}

// Each case restores a single SLOT element into a fresh processor and checks only the slot it
// names, using defaults as the baseline.
TEST (CaptureState, SlotAttributesTable)
{
    struct Case
    {
        const char* slotElement;
        int slot;
        std::function<void (const Processor&)> check;
    };

    // " sl2 " on slot 1 is a legacy default name and becomes SLOT2, while "SL3" on slot 1 does not
    // match that slot's number and is kept. A blank name also falls back to the default.
    const std::vector<Case> cases {
        { "<SLOT index=\"1\" name=\" sl2 \"/>", 1, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[1].name.get(), "SLOT2"); } },
        { "<SLOT index=\"1\" name=\"SL3\"/>", 1, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[1].name.get(), "SL3"); } },
        { "<SLOT index=\"1\" name=\"Kick\"/>", 1, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[1].name.get(), "Kick"); } },
        { "<SLOT index=\"0\" name=\"   \"/>", 0, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[0].name.get(), "SLOT1"); } },
        { "<SLOT index=\"3\"/>", 3, [] (const Processor& p)
            {
                EXPECT_EQ (p.captureSlots[3].name.get(), "SLOT4");
                EXPECT_TRUE (p.captureSlots[3].enabled.load());
                EXPECT_FALSE (p.captureSlots[3].stereo.load());
                EXPECT_EQ (p.captureSlots[3].input.load(), -1);
                EXPECT_EQ (p.captureSlots[3].outputGainDb.load(), 0.0f);
                EXPECT_EQ (p.slotNoiseFloorDb[3].load(), -80.0f);
                EXPECT_FALSE (p.slotNoiseFloorLearned[3].load());
            } },
        { "<SLOT index=\"0\"/>", 0, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[0].input.load(), 0); } },
        { "<SLOT index=\"2\" name=\"../Kick/Snare.wav\"/>", 2,
          [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].name.get(), "../Kick/Snare.wav") << "kept; the export legalises it"; } },
        { "<SLOT index=\"2\" input=\"12\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].input.load(), 12); } },
        // Past the 16 device channels every input is kept as 16, which no device delivers either.
        { "<SLOT index=\"2\" input=\"40\"/>", 2, [] (const Processor& p)
            {
                EXPECT_EQ (p.captureSlots[2].input.load(), 16);
                EXPECT_EQ (p.getCaptureRoutingSnapshot().channelCount[2], 1) << "still routed as active";
            } },
        { "<SLOT index=\"2\" input=\"-7\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].input.load(), -7); } },
        { "<SLOT index=\"2\" outputGainDb=\"-90\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].outputGainDb.load(), -68.0f); } },
        { "<SLOT index=\"2\" outputGainDb=\"3\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].outputGainDb.load(), 0.0f); } },
        { "<SLOT index=\"2\" outputGainDb=\"loud\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].outputGainDb.load(), 0.0f); } },
        { "<SLOT index=\"2\" gainDb=\"5\"/>", 2, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[2].gainDb.load(), 0.0f); } },
        { "<SLOT index=\"2\" noiseFloorDb=\"-120\"/>", 2, [] (const Processor& p)
            {
                EXPECT_EQ (p.slotNoiseFloorDb[2].load(), -96.0f);
                EXPECT_TRUE (p.slotNoiseFloorLearned[2].load()) << "a floor without the flag counts as learned";
            } },
        { "<SLOT index=\"2\" noiseFloorDb=\"-10\" noiseFloorLearned=\"0\"/>", 2, [] (const Processor& p)
            {
                EXPECT_EQ (p.slotNoiseFloorDb[2].load(), -30.0f);
                EXPECT_FALSE (p.slotNoiseFloorLearned[2].load());
            } },
        { "<SLOT index=\"2\" noiseFloorLearned=\"1\"/>", 2, [] (const Processor& p)
            {
                EXPECT_EQ (p.slotNoiseFloorDb[2].load(), -80.0f);
                EXPECT_TRUE (p.slotNoiseFloorLearned[2].load());
            } },
        { "<SLOT index=\"2\" enabled=\"no\" solo=\"yes\" muted=\" True\" stereo=\"t\"/>", 2, [] (const Processor& p)
            {
                EXPECT_FALSE (p.captureSlots[2].enabled.load());
                EXPECT_TRUE (p.captureSlots[2].solo.load());
                EXPECT_TRUE (p.captureSlots[2].muted.load());
                EXPECT_TRUE (p.captureSlots[2].stereo.load());
            } },
        { "<SLOT index=\"2\" enabled=\"false\" solo=\"2\"/>", 2, [] (const Processor& p)
            {
                EXPECT_FALSE (p.captureSlots[2].enabled.load());
                EXPECT_FALSE (p.captureSlots[2].solo.load());
            } },
        { "<ANYTHING index=\"4\" name=\"Room\"/>", 4, [] (const Processor& p) { EXPECT_EQ (p.captureSlots[4].name.get(), "Room"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slotElement);
        Processor processor;
        // Each element goes into an otherwise empty state, so any attribute the element lacks must
        // show its default.
        applyText (processor, stateWith ("", c.slotElement));
        c.check (processor);
    }
}

// An index of 7, a missing index and an index of -1 each cause the element to be skipped, so the
// written state stays byte for byte the same.
TEST (CaptureState, UnusableSlotElementsChangeNothing)
{
    Processor processor;
    const auto before = processor.createStateXml()->toString();

    applyText (processor, stateWith ("", "<SLOT index=\"7\" name=\"X\" input=\"3\"/><SLOT name=\"Y\"/><SLOT index=\"-1\" name=\"Z\"/>"));
    EXPECT_EQ (processor.createStateXml()->toString(), before);

    // A later element with the same index wins; slots without an element keep their values.
    processor.captureSlots[4].name = "Keep";
    applyText (processor, stateWith ("", "<SLOT index=\"2\" name=\"First\" input=\"1\"/><SLOT index=\"2\" name=\"Second\"/>"));
    EXPECT_EQ (processor.captureSlots[2].name.get(), "Second");
    // The second element has no input attribute, so slot 2 takes the default -1 rather than the
    // first element's 1. Each element restores every attribute of its slot, not just the ones it
    // names.
    EXPECT_EQ (processor.captureSlots[2].input.load(), -1);
    EXPECT_EQ (processor.captureSlots[4].name.get(), "Keep");

    // Only the first SLOTS list counts, found ignoring case.
    applyText (processor, "<VELMORA_AUTOSAMPLER_STATE><slots><SLOT index=\"1\" name=\"A\"/></slots>"
                          "<SLOTS><SLOT index=\"1\" name=\"B\"/></SLOTS></VELMORA_AUTOSAMPLER_STATE>");
    // The lowercase list comes first and is the one used, so slot 1 gets "A" and the later SLOTS
    // list is ignored.
    EXPECT_EQ (processor.captureSlots[1].name.get(), "A");
}

TEST (CaptureState, RootNameIsComparedIgnoringCase)
{
    Processor processor;
    // Rows are not given, so they fall back to 5. The next step relies on that value.
    applyText (processor, "<velmora_autosampler_state columns=\"3\"/>");
    EXPECT_EQ (processor.matrixColumns.load(), 3);

    // A root with another name is refused whole. Columns stay 3, rows stay 5, and the slot name is
    // not applied.
    applyText (processor, "<PRESET columns=\"5\" rows=\"2\"><SLOTS><SLOT index=\"0\" name=\"X\"/></SLOTS></PRESET>");
    EXPECT_EQ (processor.matrixColumns.load(), 3);
    EXPECT_EQ (processor.matrixRows.load(), 5);
    EXPECT_EQ (processor.captureSlots[0].name.get(), "SLOT1");
}

// Checks what restoring does while takes are stored: the lead slot stays put, capture is disarmed
// and the hit detector is cleared.
TEST (CaptureState, LeadAndDimensionsWhileTakesExist)
{
    Processor processor;
    // Gives slot 3 an input, so leadSlot="3" would name an active slot if the lead were free to
    // change.
    processor.setCaptureSlotInput (3, 3, false);

    // Four takes fill every cell of the 2x2 matrix the restored state asks for, which is why
    // matrixFull is then expected to be true.
    for (int i = 0; i < 4; ++i)
        addTake (processor, 0.1f * (float) (i + 1), 0.0f, i);

    arm (processor);
    processor.hitActive.store (true);
    applyText (processor, stateWith ("columns=\"2\" rows=\"2\" leadSlot=\"3\""));

    EXPECT_EQ (processor.requestedLeadSlot, 0) << "the lead is fixed while takes exist";
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 0);
    EXPECT_TRUE (processor.matrixFull.load());
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_FALSE (processor.hitActive.load()) << "the detector is reset";
    EXPECT_EQ (takeCount (processor), 4) << "takes are not part of the state";
}

// Checks the byte layout: the magic, a little-endian length, the UTF-8 XML, and a final zero byte.
TEST (CaptureState, BinaryLayout)
{
    Processor processor;
    juce::MemoryBlock state;
    // Old contents sit in the block first. Finding the magic at offset 0 shows that
    // getStateInformation replaces the block instead of appending to it.
    state.append ("old contents", 12);
    processor.getStateInformation (state);

    const auto* bytes = static_cast<const char*> (state.getData());
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The 8 header bytes plus the trailing zero byte make up 9 bytes, so the length field is the
    // block size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (state.getSize() - 9));
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    // Reads only the text between header and zero byte. It must carry an XML declaration and be
    // written on a single line.
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) state.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<VELMORA_AUTOSAMPLER_STATE columns=\"12\""));
}

// The embedded text sets columns to 3. Columns of 3 mean the blob was read, and the default 12
// means it was ignored.
TEST (CaptureState, BlobsThatAreIgnoredOrReadInPart)
{
    const auto xml = stateWith ("columns=\"3\"");

    struct Case { const char* name; juce::MemoryBlock data; int expectedColumns; };
    std::vector<Case> cases;
    cases.push_back ({ "8 bytes", blob (0x21324356, 0, {}, false), 12 });
    // A different magic makes the blob be ignored even though its length and text are valid.
    cases.push_back ({ "another magic", blob (0x21324357, (std::uint32_t) xml.getNumBytesAsUTF8(), xml), 12 });
    cases.push_back ({ "zero length", blob (0x21324356, 0, xml), 12 });
    // A length larger than the data still reads the text that is there, and so does a length past
    // 2^31 in the next case.
    cases.push_back ({ "length beyond the blob", blob (0x21324356, 1000000, xml), 3 });
    cases.push_back ({ "length above 2^31", blob (0x21324356, 0x90000000u, xml), 3 });
    cases.push_back ({ "exact length", blob (0x21324356, (std::uint32_t) xml.getNumBytesAsUTF8(), xml), 3 });
    // Taking only 20 bytes cuts the XML short, so parsing fails and nothing changes.
    cases.push_back ({ "truncated XML", blob (0x21324356, 20, xml), 12 });
    cases.push_back ({ "not XML", blob (0x21324356, 9, "\x01\x02garbage"), 12 });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (processor.matrixColumns.load(), c.expectedColumns);
    }

    Processor processor;
    // Null data and a block too short to hold a length must both be ignored without changing the
    // state.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation ("VC2!", 4);
    EXPECT_EQ (processor.matrixColumns.load(), 12);
}

TEST (CaptureState, CraftedTextIsRefusedBeforeParsingOrReadFast)
{
    // Every text carries columns="3" on its root, so 3 means the text was read and 12 means it was
    // refused.
    auto state = [] (const juce::String& text) { return craftedxml::inside ("VELMORA_AUTOSAMPLER_STATE", text, " columns=\"3\""); };

    struct Case { const char* name; juce::String text; int expectedColumns; };
    // The 10,000-entity attribute is read while the 400,000 one is refused. Unknown attributes and
    // child elements are tolerated, but six SLOT elements for five slots get the whole text
    // refused.
    const Case cases[] {
        { "a hundred thousand levels", state (craftedxml::nested (100000)), 12 },
        { "comments opened by \"<!-->\"", state (craftedxml::commentRounds (2000, "<!-->", "-->")), 12 },
        { "instructions opened by \"<?>\"", state (craftedxml::commentRounds (2000, "<?>", "?>")), 12 },
        { "400,000 \"&amp;\" in one attribute",
          "<VELMORA_AUTOSAMPLER_STATE columns=\"3\" x=\"" + craftedxml::entities ("&amp;", 400000) + "\"/>", 12 },
        { "400,000 \"&lt;\" in one attribute",
          state ("<SLOTS><SLOT index=\"0\" name=\"" + craftedxml::entities ("&lt;", 400000) + "\"/></SLOTS>"), 12 },
        { "10,000 \"&lt;\" in one attribute, read",
          state ("<SLOTS><SLOT index=\"0\" name=\"" + craftedxml::entities ("&lt;", 10000) + "\"/></SLOTS>"), 3 },
        { "a later version's property, read", "<VELMORA_AUTOSAMPLER_STATE columns=\"3\" x=\"1\"/>", 3 },
        { "a later version's element, read", state ("<LATER a=\"1\"><b/></LATER><SLOTS><SLOT index=\"0\" later=\"2\"><c/></SLOT></SLOTS>"), 3 },
        { "more slots than there are", state ("<SLOTS>" + juce::String::repeatedString ("<SLOT/>", 6) + "</SLOTS>"), 12 },
    };

    std::vector<Case> all (std::begin (cases), std::end (cases));
    // Every shared hostile text from the helper library must be refused, leaving the default 12
    // columns.
    for (const auto& hostile : craftedxml::hostileTexts ("VELMORA_AUTOSAMPLER_STATE"))
        all.push_back ({ hostile.name, hostile.text, 12 });

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        // The length always matches the text, so only the text's content decides whether it is
        // read.
        const auto data = blob (0x21324356, (std::uint32_t) c.text.getNumBytesAsUTF8(), c.text);
        processor.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (processor.matrixColumns.load(), c.expectedColumns);
    }
}

// Each text goes through both paths, direct XML when it parses and the blob, and neither may
// change the written state.
TEST (CaptureState, MalformedXmlChangesNothing)
{
    for (const auto* text : { "<VELMORA_AUTOSAMPLER_STATE columns=", "", "just text", "<a><b></a>" })
    {
        SCOPED_TRACE (text);
        Processor processor;
        const auto before = processor.createStateXml()->toString();

        if (const auto xml = juce::parseXML (juce::String (text)))
            processor.applyStateXml (*xml);

        // For the empty text the length is 0, which the blob cases above show is ignored.
        const auto data = blob (0x21324356, (std::uint32_t) strlen (text), text);
        processor.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (processor.createStateXml()->toString(), before);
    }
}

// By these cases, a legacy name is "SL" followed by the slot's one-based number, matched ignoring
// case and surrounding spaces. A space inside, the SLOT form, a wrong number or an empty name does
// not count.
TEST (CaptureState, LegacyDefaultNames)
{
    struct Case { const char* name; int slot; bool legacy; };
    const Case cases[] {
        { "SL1", 0, true }, { "sl1", 0, true }, { "  Sl2 ", 1, true }, { "SL2", 0, false },
        { "SL 1", 0, false }, { "SLOT1", 0, false }, { "SL5", 4, true }, { "", 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Processor::isLegacyDefaultCaptureSlotName (c.name, c.slot), c.legacy) << c.name << " " << c.slot;
}

TEST (CaptureState, HostileNumbersRestoreToFiniteValuesAndExportAudibleFiles)
{
    // Text that reads as a number that is not finite takes the attribute's default; a huge finite one its limit.
    struct Text { const char* text; bool finite; };
    // The finite flag tells which texts must take the attribute's default. Huge finite values only
    // have to land inside the limits checked below.
    const Text texts[] {
        { "nan", false }, { "-NaN", false }, { "inf", false }, { "-inf", false }, { "+Infinity", false },
        { "1e999", false }, { "-1e999", false }, { "1e300", true }, { "-1e300", true },
        { "99999999999999999999", true }, { "-99999999999999999999", true }, { "2147483648", true },
        { "-2147483648", true },
    };

    struct Attribute { const char* name; bool onSlot; };
    const Attribute attributes[] {
        { "columns", false }, { "rows", false }, { "retriggerMs", false }, { "leadSlot", false }, { "uiScalePreset", false },
        { "index", true }, { "input", true }, { "gainDb", true }, { "outputGainDb", true }, { "noiseFloorDb", true },
    };

    for (const auto& attribute : attributes)
    {
        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (attribute.name) + "=\"" + text.text + "\"");

            // Every attribute starts valid and different from its default, and then a single one
            // is replaced by the hostile text.
            juce::XmlElement state ("VELMORA_AUTOSAMPLER_STATE");
            state.setAttribute ("columns", 4);
            state.setAttribute ("rows", 2);
            state.setAttribute ("retriggerMs", 100);
            state.setAttribute ("leadSlot", 0);
            state.setAttribute ("uiScalePreset", 1);
            auto* slot = state.createNewChildElement ("SLOTS")->createNewChildElement ("SLOT");
            slot->setAttribute ("index", 0);
            slot->setAttribute ("name", "KICK");
            slot->setAttribute ("input", 0);
            slot->setAttribute ("gainDb", -3.0);
            slot->setAttribute ("outputGainDb", -6.0);
            slot->setAttribute ("noiseFloorDb", -70.0);
            (attribute.onSlot ? slot : &state)->setAttribute (attribute.name, text.text);

            Processor processor;
            processor.prepareToPlay (48000.0, 256);
            processor.applyStateXml (state);

            // These checks test 0 <= x - 1 <= 11, that is, columns from 1 to 12. Rows, retrigger
            // and preset are checked the same way against their own ranges.
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (processor.matrixColumns.load() - 1, 11));
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (processor.matrixRows.load() - 1, 4));
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (processor.retriggerMs - 20, 480));
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (processor.uiScalePreset, 2));
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (processor.requestedLeadSlot, 4));

            for (int s = 0; s < Processor::numCaptureSlots; ++s)
            {
                const auto& slotState = processor.captureSlots[(size_t) s];
                const auto gain = slotState.outputGainDb.load();
                const auto floor = processor.slotNoiseFloorDb[(size_t) s].load();
                EXPECT_TRUE (std::isfinite (gain) && gain >= -68.0f && gain <= 0.0f) << gain;
                EXPECT_TRUE (std::isfinite (floor) && floor >= -96.0f && floor <= -30.0f) << floor;
                EXPECT_EQ (slotState.gainDb.load(), 0.0f);
                // Inputs may go below zero, as the -7 case shows, so only the upper bound is
                // checked.
                EXPECT_LE (slotState.input.load(), Processor::maxDeviceInputs);
            }

            const juce::String name (attribute.name);
            const auto& slot0 = processor.captureSlots[0];

            // Non-finite text makes each attribute take its default. A bad index causes the whole
            // slot element to be skipped, so the name stays SLOT1 instead of KICK.
            if (! text.finite)
            {
                if (name == "columns")        { EXPECT_EQ (processor.matrixColumns.load(), 12); }
                if (name == "rows")           { EXPECT_EQ (processor.matrixRows.load(), 5); }
                if (name == "retriggerMs")    { EXPECT_EQ (processor.retriggerMs, 70); }
                if (name == "uiScalePreset")  { EXPECT_EQ (processor.uiScalePreset, 0); }
                if (name == "index")          { EXPECT_EQ (slot0.name.get(), "SLOT1") << "the element is skipped"; }
                if (name == "input")          { EXPECT_EQ (slot0.input.load(), 0); }
                if (name == "outputGainDb")   { EXPECT_EQ (slot0.outputGainDb.load(), 0.0f); }
                if (name == "noiseFloorDb")
                {
                    EXPECT_EQ (processor.slotNoiseFloorDb[0].load(), -80.0f);
                    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load()) << "a floor that is no number is not learned";
                }
            }

            // A take on slot 0 exports as an audible file, counted as written.
            addTake (processor, 0.5f, 0.2f, 0, { 1, 0, 0, 0, 0 }, 480, [] (juce::AudioBuffer<float>& audio)
            {
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
            });

            fixtures::TempFolder folder;
            juce::String message;
            EXPECT_TRUE (processor.exportSamplesToFolder (folder / "Kit", "Kit", true, message, nullptr));
            EXPECT_EQ (message, "Exported 1 / 1 WAV files");

            int files = 0;

            // Searches subfolders too, so a file written inside the Kit folder is counted.
            for (const auto& entry : juce::RangedDirectoryIterator (folder.get(), true, "*.wav"))
            {
                ++files;
                const auto audio = fixtures::readAudioFile (entry.getFile());
                ASSERT_EQ (audio.getNumSamples(), 480);
                EXPECT_GT (audio.getMagnitude (0, 0, 480), 0.0001f);
            }

            EXPECT_EQ (files, 1);
        }
    }
}
