/*
 * Checks that xmlwriter writes exactly JUCE's bytes for any text XML can carry, and that it
 * escapes the characters XML cannot carry in a way xmlreader reverses. It also checks that files
 * JUCE wrote with numeric references to such characters still read with those characters. Trees
 * come either from a seeded random generator or from a walk over every code point. Each tree is
 * written, read back through xmlreader::read under a permissive schema, and its values or the
 * whole tree are compared with the original.
 */
#include "XmlWriter.h"
#include "XmlReader.h"
#include "TextOf.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    // The only element entry is the wildcard name, and the limits are loose for trees this small.
    // The 64 MiB byte limit is there for the every-code-point test, whose 1,114,111 characters
    // take at most four UTF-8 bytes each before any escapes.
    xmlreader::Schema openSchema()
    {
        xmlreader::Schema schema;
        schema.kind = "open";
        schema.limits.maxBytes = 64 << 20;
        schema.limits.maxDepth = 8;
        schema.limits.maxElements = 1 << 16;
        schema.limits.maxAttributesPerElement = 64;
        schema.limits.maxAttributeBytes = 1 << 20;
        schema.limits.maxDistinctNames = 256;
        schema.elements = { { "*", {}, {}, true, true } };
        return schema;
    }

    // A failed read records a non-fatal failure carrying the reader's error and returns null, so
    // callers still assert on the result before they touch it.
    std::unique_ptr<juce::XmlElement> readBack (const juce::MemoryBlock& bytes)
    {
        auto result = xmlreader::read (bytes.getData(), bytes.getSize(), openSchema());
        EXPECT_NE (result.xml, nullptr) << result.error;
        return std::move (result.xml);
    }

    // A tree of the shapes the programs write: nesting, attributes short and long enough to wrap, names of every
    // kind of character that XML carries.
    std::unique_ptr<juce::XmlElement> typicalTree (juce::Random& random)
    {
        auto root = std::make_unique<juce::XmlElement> ("ROOT");
        root->setAttribute ("version", 4);

        // There are 40 children: every third is a SLOT and every fifth gets a CHANNEL grandchild.
        // So i = 0 is a SLOT with a CHANNEL, i = 1 is a plain PRESET, and i = 15 is a SLOT with a
        // CHANNEL.
        for (int i = 0; i < 40; ++i)
        {
            auto* child = root->createNewChildElement (i % 3 == 0 ? "SLOT" : "PRESET");
            // Each child gets 0 to 11 attributes of up to 39 characters, so several together pass
            // the 60-column wrap set on the first format.
            const auto attributes = random.nextInt (12);

            for (int a = 0; a < attributes; ++a)
            {
                juce::String value;
                const auto length = random.nextInt (40);

                for (int k = 0; k < length; ++k)
                {
                    // The pool holds letters, markup characters, tab, LF, CR, and characters from
                    // the BMP, astral planes and private use. None of them is among those the
                    // escape test says must change, so JUCE's own output stays the expected
                    // answer.
                    static const juce::juce_wchar pool[] { 'a', 'Z', '7', ' ', '&', '<', '>', '"', '\'', '^', '`', '\t', '\n', '\r',
                                                          0xe9, 0x2014, 0x1f941, 0x10ffff, 0xfffd, 0xfdcf, 0xfdef, 0xe000 };
                    value += pool[random.nextInt ((int) std::size (pool))];
                }

                child->setAttribute ("a" + juce::String (a), value);
            }

            if (i % 5 == 0)
                child->createNewChildElement ("CHANNEL")->setAttribute ("index", i);
        }

        return root;
    }
}

TEST (XmlWriter, WritesJucesBytesForEveryTextXmlCarries)
{
    juce::Random random (7);
    // The formats are the default, single line, no header, and both at once; only the first has
    // the 60-column wrap.
    juce::XmlElement::TextFormat formats[] { {}, juce::XmlElement::TextFormat().singleLine(),
                                             juce::XmlElement::TextFormat().withoutHeader(),
                                             juce::XmlElement::TextFormat().singleLine().withoutHeader() };
    formats[0].lineWrapLength = 60;

    // All twenty trees come from the one seed, so a failing round reproduces.
    for (int round = 0; round < 20; ++round)
    {
        const auto tree = typicalTree (random);

        for (const auto& format : formats)
        {
            juce::MemoryOutputStream byJuce;
            tree->writeTo (byJuce, format);
            // Both the byte form and the string form must match JUCE's exactly, in every format.
            EXPECT_EQ (xmlwriter::toBytes (*tree, format), byJuce.getMemoryBlock());
            EXPECT_EQ (xmlwriter::toString (*tree, format), tree->toString (format));
        }

        // The host's state wrapper, as AudioProcessor::copyXmlToBinary makes it.
        struct Wrapper : juce::AudioProcessor
        {
            using juce::AudioProcessor::copyXmlToBinary;
        };

        // copyXmlToBinary is a protected static of AudioProcessor, reached through the local
        // struct's using-declaration. The block toBinaryState fills must equal it byte for byte.
        juce::MemoryBlock byJuce, ours;
        Wrapper::copyXmlToBinary (*tree, byJuce);
        xmlwriter::toBinaryState (*tree, ours);
        EXPECT_EQ (ours, byJuce);
    }
}

TEST (XmlWriter, EveryCharacterReadsBackAsWritten)
{
    // Every code point a String holds, 4096 to a value, one value to an element.
    juce::XmlElement root ("ROOT");
    juce::String value;
    int values = 0;

    // The walk starts at 1 and includes surrogates and noncharacters. Each value closes at 4096
    // characters: 1,114,111 code points make 271 full values plus a last one of 4095 closed at
    // U+10FFFF, 272 in all.
    for (juce::juce_wchar c = 1; c <= 0x10ffff; ++c)
    {
        value += c;

        if (value.length() == 4096 || c == 0x10ffff)
        {
            root.createNewChildElement ("V")->setAttribute ("v", value);
            value = {};
            ++values;
        }
    }

    const auto written = xmlwriter::toBytes (root);
    const auto read = readBack (written);
    ASSERT_NE (read, nullptr);
    // The counts are checked first so the index loop below stays in range and stops at the first
    // wrong value with its index.
    ASSERT_EQ (read->getNumChildElements(), values);

    for (int i = 0; i < values; ++i)
        ASSERT_EQ (read->getChildElement (i)->getStringAttribute ("v"), root.getChildElement (i)->getStringAttribute ("v")) << i;
}

TEST (XmlWriter, TheEscapeIsReversibleAndTouchesNothingElse)
{
    const auto lead = xmlwriter::escapeLead;
    const auto wideLead = xmlwriter::wideEscapeLead;

    // Each case pairs a text with whether escape must change it. The escaped cases are characters
    // XML cannot carry, plus lead sequences that unescape would otherwise misread. The unescaped
    // cases are the wide lead where no escape follows it, and ordinary text of every plane.
    const struct { const char* name; juce::String value; bool escaped; } cases[] {
        { "a C0 control", fixtures::textOf ({ 'a', 1, 'b' }), true },
        { "escape", fixtures::textOf ({ 0x1b, '[', '0', 'm' }), true },
        { "every C0 control but tab, LF and CR", [] { juce::String s; for (juce::juce_wchar c = 1; c < 0x20; ++c) s += c; return s; }(), true },
        { "U+FFFE and U+FFFF", fixtures::textOf ({ 0xfffe, 'x', 0xffff }), true },
        { "a surrogate", fixtures::textOf ({ 0xd800, 0xdfff }), true },
        { "the lead itself", fixtures::textOf ({ lead }), true },
        { "the lead before four digits", fixtures::textOf ({ lead, '0', '0', '0', '1' }), true },
        // What JUCE makes of a name's bytes F4-FF and three continuation bytes, and of ED A0 80 and ED BF BF.
        { "code points past U+10FFFF", fixtures::textOf ({ 0x110000, 'a', 0x140000, 0x1fffff, 0x200000, 0x3fffff }), true },
        { "lone surrogates between characters", fixtures::textOf ({ 'k', 0xd800, 'i', 0xdbff, 0xdc00, 't', 0xdfff }), true },
        { "the wide lead before six digits", fixtures::textOf ({ wideLead, '1', '1', '0', '0', '0', '0' }), true },
        { "the wide lead before the wide escape", fixtures::textOf ({ wideLead, wideLead, '3', 'F', 'F', 'F', 'F', 'F' }), true },
        // Where no reader takes it for the escape, the wide lead is written as itself, as a3a83d8 wrote and reads it.
        { "the wide lead itself", fixtures::textOf ({ wideLead }), false },
        { "the wide lead before text", fixtures::textOf ({ 'k', wideLead, ' ', 'S', 'n', 'a', 'r', 'e' }), false },
        { "the wide lead before digits no escape carries", fixtures::textOf ({ wideLead, '1', '0', 'F', 'F', 'F', 'F', wideLead, '4', '0', '0', '0', '0', '0' }), false },
        { "the wide lead before five digits or lower-case ones", fixtures::textOf ({ wideLead, '1', '4', '0', '0', '0', wideLead, '1', '4', 'c', '0', '0', '0' }), false },
        { "tab, LF and CR", "a\tb\nc\rd", false },
        { "markup characters", "<&>\"'", false },
        { "other noncharacters and private use", fixtures::textOf ({ 0xfdcf, 0xfdd2, 0xfdef, 0xe000, 0xf8ff, 0xffffd, 0x10fffd }), false },
        { "every plane", fixtures::textOf ({ 0x7f, 0x80, 0xd7ff, 0xe000, 0xfffd, 0x10000, 0x1f941, 0x20000, 0x30000, 0xe0001, 0xf0000, 0x10ffff }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto escaped = xmlwriter::escape (c.value);
        // escape must change the text exactly when the case says so, and unescape must restore it
        // either way.
        EXPECT_EQ (escaped != c.value, c.escaped);
        EXPECT_EQ (xmlwriter::unescape (escaped), c.value);

        juce::XmlElement element ("E");
        element.setAttribute ("v", c.value);
        const auto written = xmlwriter::toBytes (element);

        // Without anything to escape, JUCE's own bytes.
        if (! c.escaped)
            EXPECT_EQ (written.toString(), element.toString());

        // A read through xmlreader must give back the original value, which ties the reader's
        // unescaping to the writer's escaping.
        const auto read = readBack (written);
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getStringAttribute ("v"), c.value);
    }

    // Text an earlier version wrote is left as it is: a lone lead, a lead before digits that name no escaped
    // character, lower-case digits.
    for (const auto& plain : { fixtures::textOf ({ lead }), fixtures::textOf ({ lead, '0', '0', '4', '1' }), fixtures::textOf ({ lead, 'f', 'f', 'f', 'e' }), fixtures::textOf ({ lead, '1', '2' }),
                               fixtures::textOf ({ wideLead }), fixtures::textOf ({ wideLead, '0', '1', '0', '0', '0', '0' }), fixtures::textOf ({ wideLead, '4', '0', '0', '0', '0', '0' }),
                               fixtures::textOf ({ wideLead, '1', '1', '0', '0', '0' }), fixtures::textOf ({ wideLead, '0', '0', '0', '0', '0', '1' }) })
        EXPECT_EQ (xmlwriter::unescape (plain), plain);

    // The form each takes in the text.
    juce::XmlElement element ("E");
    // The expected text shows the six-digit form for the code point past U+10FFFF and the
    // four-digit form for the surrogate. A wide lead with no digits after it stays a single
    // reference, while one that six digits follow is itself escaped, so those digits stay plain
    // text.
    element.setAttribute ("v", fixtures::textOf ({ 0x140000, 0xd800, wideLead, wideLead, '1', '4', '0', '0', '0', '0' }));
    EXPECT_TRUE (xmlwriter::toBytes (element).toString().contains ("v=\"&#64977;140000&#64976;D800&#64977;&#64976;FDD1140000\""));
}

TEST (XmlWriter, EarlierFilesWithJucesReferencesReadWithTheirCharacters)
{
    // JUCE's writer wrote these as references (&#1;, &#65534;) that expat refuses.
    const juce::String values[] { fixtures::textOf ({ 1 }), fixtures::textOf ({ 'k', 0x1b, 'i', 't' }), fixtures::textOf ({ 0xfffe, 0xffff }), fixtures::textOf ({ 0x1f, 0x7f, 0x0b, 0x0c }),
                                  fixtures::textOf ({ xmlwriter::escapeLead, 0x02 }),
                                  // A release of 50483b1's time: a dropped name's bytes F5 80 80 80 as &#1310720;.
                                  fixtures::textOf ({ 'k', 0x140000, 'i', 0x110000, 0x3fffff }), fixtures::textOf ({ xmlwriter::wideEscapeLead, 0x110000 }) };

    // JUCE's toString writes each of these values with numeric references, which the &# assertion
    // confirms. xmlreader must still give back an element equivalent to the original, attribute
    // and child alike.
    for (const auto& value : values)
    {
        juce::XmlElement element ("E");
        element.setAttribute ("v", value);
        // The child's value ends in a plain character, so each reference is also read when
        // followed by text and one level deeper.
        element.createNewChildElement ("C")->setAttribute ("w", value + "x");
        const auto byJuce = element.toString();
        ASSERT_TRUE (byJuce.contains ("&#"));

        // The bytes are the UTF-8 text without its terminator.
        const auto read = readBack (juce::MemoryBlock (byJuce.toRawUTF8(), byJuce.getNumBytesAsUTF8()));
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (&element, false));
    }

    // Hexadecimal references too, and in single quotes; not in a comment.
    const char earlier[] = "<E v='&#x1B;&#x1;' w=\"&#xfffe;&#65535;&#9;\"><!-- &#1; --></E>";
    // sizeof minus one drops the literal's terminating null.
    const auto read = readBack (juce::MemoryBlock (earlier, sizeof (earlier) - 1));
    ASSERT_NE (read, nullptr);
    // This case has upper-case hex digits with and without a leading zero, in single quotes.
    EXPECT_EQ (read->getStringAttribute ("v"), fixtures::textOf ({ 0x1b, 1 }));
    EXPECT_EQ (read->getStringAttribute ("w"), fixtures::textOf ({ 0xfffe, 0xffff, '\t' }));

    // Past U+10FFFF, as that release wrote a name of bytes F5 80 80 80; its hexadecimal form too.
    const char pastUnicode[] = "<E v=\"Tom&#1310720;.wav\" w='&#x110000;'/>";
    const auto wide = readBack (juce::MemoryBlock (pastUnicode, sizeof (pastUnicode) - 1));
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getStringAttribute ("v"), "Tom" + fixtures::textOf ({ 0x140000 }) + ".wav");
    EXPECT_EQ (wide->getStringAttribute ("w"), fixtures::textOf ({ 0x110000 }));
    // The value's raw UTF-8 must be exactly the name's bytes F5 80 80 80, as the expected literal
    // spells out.
    EXPECT_STREQ (wide->getStringAttribute ("v").toRawUTF8(), "Tom\xf5\x80\x80\x80.wav");

    // Past what a name's bytes can make: refused as before.
    const char beyond[] = "<E v=\"&#4194304;\"/>";
    // 4194304 is 0x400000, one past 0x3FFFFF, the highest value read back in the list above, so
    // the whole read must fail.
    EXPECT_EQ (xmlreader::read (beyond, sizeof (beyond) - 1, openSchema()).xml, nullptr);
}
