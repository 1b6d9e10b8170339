/*
 * Exercises the schema-driven readers in xmlreader (read, readWrittenByJuce, readBinaryState,
 * readFile, readDescriptor) with the bounds and element rules returned by listSchema, or a widened
 * copy of it. Each test builds text or bytes, reads them, and checks either the tree, often
 * against what JUCE itself writes or parses, or the refusal text in Result::error. Throughout, a
 * Result carries a tree exactly when its error is empty. The file test builds a temporary folder
 * of regular files, links, a FIFO and a subfolder, and expects a FileResult status for each.
 */
#include "XmlReader.h"
#include "CraftedXml.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A list of entries as the programs write them: a root, entries of one kind, and entries of any kind kept as
    // they stand.
    xmlreader::Schema listSchema()
    {
        // Every bound below is matched by a case at and just past it in the first test, so
        // changing one of these numbers moves where those cases fall.
        xmlreader::Schema schema;
        // The kind prefixes every refusal: the hostile-text test expects errors to begin with
        // "list: ".
        schema.kind = "list";
        // 1 << 20 is 1,048,576 bytes; the file test truncates a file to one byte more than this to
        // get a refusal.
        schema.limits.maxBytes = 1 << 20;
        // Six levels: "<LIST><N><a><b><c><d/>" fits, and one more level is refused with "nested
        // deeper than 6 elements".
        schema.limits.maxDepth = 6;
        // The root counts as well: LIST plus 2000 <X/> makes 2001 elements, which is refused.
        schema.limits.maxElements = 2000;
        schema.limits.maxAttributesPerElement = 8;
        // 500 elements with 8 attributes each make exactly 4000 and are read; adding version on
        // the root makes 4001 and is refused.
        schema.limits.maxAttributes = 4000;
        // The bound applies to the decoded value: 100 "&amp;" or 100 "\r\n" fit, while 101 plain
        // bytes do not.
        schema.limits.maxAttributeBytes = 100;
        // The case with three elements of seven attribute names each already carries 21 distinct
        // attribute names, past 20.
        schema.limits.maxDistinctNames = 20;
        // The trailing number caps how many of that element one parent holds, as "more than 2
        // <PART> in <ITEM>" shows; the "*" rule under LIST is what lets elements of unknown names,
        // and their contents, be kept as they stand.
        schema.elements = {
            { "LIST", {}, { "version" } },
            { "ITEM", { "LIST" }, { "name", "value" }, false, false, 1500 },
            { "PART", { "ITEM" }, { "index" }, false, false, 2 },
            { "*", { "LIST" }, {}, true, true },
        };
        return schema;
    }

    // Passes the UTF-8 bytes and their count, excluding the terminator, so the text is read
    // exactly as the reader would receive it from a file.
    xmlreader::Result readText (const juce::String& text, const xmlreader::Schema& schema = listSchema())
    {
        return xmlreader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), schema);
    }

    // Prints either the tree on one line or the refusal with its error, so a failed expectation
    // shows what was actually produced.
    juce::String textOf (const xmlreader::Result& result)
    {
        return result.xml != nullptr ? result.xml->toString (juce::XmlElement::TextFormat().singleLine())
                                     : "(refused: " + result.error + ")";
    }
}

TEST (XmlReader, ReadsWhatTheSchemaAdmitsAndRefusesTheRest)
{
    const struct { const char* name; juce::String text; const char* refusal; } cases[] {
        { "the writer's own text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<LIST version=\"2\">\n  <ITEM name=\"a\"/>\n</LIST>\n", nullptr },
        { "comments and white space", "<!-- x --><LIST>\n\t<!-- <ITEM> -->\r\n<ITEM/> <![CDATA[  ]]></LIST><!-- end -->", nullptr },
        { "tags ignoring case", "<list><item NAME=\"a\"/></list>", nullptr },
        { "an entry of a newer version, kept as it stands", "<LIST><NEWER any=\"1\"><deeper x=\"2\"/></NEWER></LIST>", nullptr },
        { "another root", "<OTHER/>", "unexpected root <OTHER>" },
        { "an element in the wrong place", "<LIST><ITEM><ITEM/></ITEM></LIST>", "<ITEM> not allowed in <ITEM>" },
        { "a later version's attribute, kept", "<LIST><ITEM colour=\"red\"/></LIST>", nullptr },
        { "a later version's element in a named one, kept", "<LIST><ITEM><NEWER a=\"1\"><x/></NEWER><PART/></ITEM></LIST>", nullptr },
        { "a later version's element past the depth", "<LIST><ITEM><N><a><b><c><d/></c></b></a></N></ITEM></LIST>", "nested deeper than 6 elements" },
        { "a later version's elements past the count", "<LIST><ITEM>" + juce::String::repeatedString ("<X/>", 2000) + "</ITEM></LIST>", "more than 2000 elements" },
        { "a later version's attribute past the length", "<LIST><ITEM colour=\"" + juce::String::repeatedString ("x", 101) + "\"/></LIST>", "longer than 100 bytes" },
        { "another root that a rule names", "<ITEM/>", "unexpected root <ITEM>" },
        { "more of an element than a parent holds", "<LIST><ITEM><PART/><PART/><PART/></ITEM></LIST>", "more than 2 <PART> in <ITEM>" },
        { "text in an element", "<LIST><ITEM>t</ITEM></LIST>", "text in <ITEM>" },
        { "character data in an element", "<LIST><![CDATA[x]]></LIST>", "text in <LIST>" },
        { "text after the root", "<LIST/>x", "junk after document element" },
        { "too deep below an open entry", "<LIST><N><a><b><c><d><e/></d></c></b></a></N></LIST>", "nested deeper than 6 elements" },
        { "too many elements", "<LIST>" + juce::String::repeatedString ("<X/>", 2000) + "</LIST>", "more than 2000 elements" },
        { "attributes in all at the bound", "<LIST>" + juce::String::repeatedString ("<N a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\"/>", 500) + "</LIST>", nullptr },
        { "one attribute past the bound in all", "<LIST version=\"1\">" + juce::String::repeatedString ("<N a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\"/>", 500) + "</LIST>",
          "line 1: more than 4000 attributes" },
        { "too many attributes", "<LIST><N a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\"/></LIST>", "more than 8 attributes in <N>" },
        { "attributes at the bound, '=' in their values", "<LIST><N a=\"=\" b='=' c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"a=b>\"/></LIST>", nullptr },
        { "too many attributes in a tag of several lines", "<LIST>\n<N a=\"1\"\n b = '1' c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\"/></LIST>", "line 2: more than 8 attributes in <N>" },
        { "a reference to a character XML cannot carry, outside a value", "<LIST>&#1;</LIST>", "reference to invalid character number" },
        { "a reference to zero", "<LIST><ITEM name=\"&#0;\"/></LIST>", "reference to invalid character number" },
        { "too many distinct names", "<LIST>" + [] { juce::String s; for (auto e : { "N", "M", "O" }) { s << "<" << e; for (int i = 0; i < 7; ++i) s << " " << e << i << "=\"1\""; s << "/>"; } return s; }()
                                        + "</LIST>", "more than 20 distinct names" },
        { "a long attribute", "<LIST><ITEM name=\"" + juce::String::repeatedString ("x", 101) + "\"/></LIST>", "attribute \"name\" longer than 100 bytes" },
        { "an attribute at its bound", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&amp;", 100) + "\"/></LIST>", nullptr },
        { "an attribute at its bound in the writer's escape", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&#64976;0001", 100) + "\"/></LIST>", nullptr },
        { "an attribute past its bound in the writer's escape", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&#64976;0001", 101) + "\"/></LIST>", "attribute \"name\" longer than 100 bytes" },
        { "an attribute past its bound in earlier references", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&#1;", 101) + "\"/></LIST>", "attribute \"name\" longer than 100 bytes" },
        { "an attribute past its bound in entities alone", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&lt;", 707) + "\"/></LIST>", "attribute \"name\" longer than 100 bytes" },
        { "an attribute at its bound in line breaks", "<LIST><ITEM name=\"" + juce::String::repeatedString ("\r\n", 100) + "\"/></LIST>", nullptr },
        { "an attribute at its bound in references of many digits", "<LIST><ITEM name=\"" + juce::String::repeatedString ("&#00000000065;", 100) + "\"/></LIST>", nullptr },
        { "a reference with an uppercase X", "<LIST><ITEM name=\"&#X41;\"/></LIST>", "not well-formed" },
        { "a reference to a surrogate written in hex, read as an earlier file's", "<LIST><ITEM name=\"&#xD800;\"/></LIST>", nullptr },
        { "a reference past Unicode", "<LIST><ITEM name=\"&#x400000;\"/></LIST>", "reference to invalid character number" },
        { "a processing instruction", "<LIST><?x?></LIST>", "processing instruction" },
        { "a document type", "<!DOCTYPE LIST><LIST/>", "document type" },
        { "empty text", "", "no element found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = readText (c.text);

        if (c.refusal == nullptr)
            EXPECT_NE (result.xml, nullptr) << result.error;
        else
            EXPECT_TRUE (result.error.contains (c.refusal)) << textOf (result);

        // Every case, read or refused, must keep the pairing of a tree with an empty error and of
        // no tree with a nonempty one.
        EXPECT_EQ (result.xml == nullptr, result.error.isNotEmpty());
    }
}

TEST (XmlReader, RefusesEveryHostileTextAtOnce)
{
    // The widest schema a program uses: any element and attribute under the root, within generous bounds.
    auto schema = listSchema();
    // 64 << 20 is 64 MiB, 1 << 19 is 524,288 elements, and 4 << 20 is 4 MiB per attribute: every
    // hostile text must be refused even under these wide bounds.
    schema.limits.maxBytes = 64 << 20;
    schema.limits.maxDepth = 32;
    schema.limits.maxElements = 1 << 19;
    schema.limits.maxAttributesPerElement = 256;
    schema.limits.maxAttributeBytes = 4 << 20;
    schema.limits.maxDistinctNames = 1024;
    schema.elements = { { "LIST", {}, {}, true, true } };

    for (const auto& c : craftedxml::hostileTexts ("LIST"))
    {
        SCOPED_TRACE (c.name);
        const auto result = readText (c.text, schema);
        EXPECT_EQ (result.xml, nullptr);
        // The prefix comes from schema.kind, set to "list" in listSchema and kept in this copy.
        EXPECT_TRUE (result.error.startsWith ("list: ")) << result.error;
    }

    // Bytes that are not UTF-8 never reach a String.
    const char notUtf8[] = "<LIST a=\"\xc1\x81\"/>";
    EXPECT_EQ (xmlreader::read (notUtf8, sizeof (notUtf8) - 1, schema).xml, nullptr);
    // The length includes the zero inside the value, so unlike parseXmlSafely the reader sees
    // bytes past it and must refuse the text instead of stopping there.
    const char zero[] = "<LIST a=\"x\0y\"/>";
    EXPECT_EQ (xmlreader::read (zero, sizeof (zero) - 1, schema).xml, nullptr);
}

TEST (XmlReader, BuildsTheTreeJuceWouldHaveBuilt)
{
    // What JUCE writes (characters outside ASCII and line breaks as references, markup characters as entities)
    // reads back as the same tree, children in their order.
    juce::XmlElement list ("LIST");
    // The value mixes characters outside ASCII, markup characters, both quote kinds, a newline and
    // a tab, all of which JUCE writes as references or entities, so reading it back tests each
    // kind of decoding.
    list.setAttribute ("version", "\xe2\x80\x9cq\xe2\x80\x9d <&> 'a' \"b\"\n\ttab");
    // 1200 ITEM children stay under the 1500 that one LIST may hold.
    for (int i = 0; i < 1200; ++i)
        list.createNewChildElement ("ITEM")->setAttribute ("name", "Kit " + juce::String (i) + " \xc3\xa9\xf0\x9f\xa5\x81");
    // A PART under the eighth ITEM checks that a child inside a middle entry keeps its place.
    list.getChildElement (7)->createNewChildElement ("PART")->setAttribute ("index", 3);
    // NEWER is not named by any rule, so it and its child are admitted only through the "*" rule.
    list.createNewChildElement ("NEWER")->createNewChildElement ("deeper")->setAttribute ("x", "2");

    const auto written = list.toString();
    const auto result = readText (written);
    ASSERT_NE (result.xml, nullptr) << result.error;
    // Equal text means the same attributes, values and child order as JUCE wrote them.
    EXPECT_EQ (result.xml->toString(), written);
    // With false as the second argument, the order of attributes also has to match.
    EXPECT_TRUE (result.xml->isEquivalentTo (&list, false));

}

TEST (XmlReader, ReadsEachCharacterReferenceAsItsCharacter)
{
    // At the edges of what a reference may name, and the characters that must stay references to mean what they
    // mean (markup, and the line breaks and tab a value would otherwise turn into spaces).
    const struct { const char* reference; juce::juce_wchar character; } cases[] {
        { "&#128;", 0x80 }, { "&#x7FF;", 0x7ff }, { "&#x800;", 0x800 }, { "&#xD7FF;", 0xd7ff }, { "&#xE000;", 0xe000 },
        { "&#xFFFD;", 0xfffd }, { "&#65536;", 0x10000 }, { "&#x10FFFF;", 0x10ffff }, { "&#x0000E9;", 0xe9 },
        { "&#9;", '\t' }, { "&#10;", '\n' }, { "&#13;", '\r' }, { "&#60;", '<' }, { "&#38;", '&' }, { "&#34;", '"' },
        { "&#x27;", '\'' }, { "&#62;", '>' }, { "&#32;", ' ' },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        // The reference appears twice, so both occurrences must decode: "&#10;" gives "a\nb\n".
        const auto expected = "a" + juce::String::charToString (c.character) + "b" + juce::String::charToString (c.character);

        // Both readers, the general one and the one for JUCE's own output, must decode every
        // reference the same way.
        for (const bool writtenByJuce : { false, true })
        {
            const auto text = juce::String ("<LIST version=\"a") + c.reference + "b" + c.reference + "\"/>";
            const auto result = writtenByJuce ? xmlreader::readWrittenByJuce (text, listSchema()) : readText (text);
            ASSERT_NE (result.xml, nullptr) << result.error;
            EXPECT_EQ (result.xml->getStringAttribute ("version"), expected);
        }
    }
}

TEST (XmlReader, ReadsEveryTextAsUtf8WhateverItDeclares)
{
    // What a text declares does not choose how it is read: a name read is a name the writer writes and the reader
    // reads again. expat's ISO-8859-1 tables take µ, º and ª as name characters, its UTF-8 tables do not.
    const auto read = [] (const char* text) { return xmlreader::read (text, std::strlen (text), listSchema()); };

    // A null value means the text must be refused whatever encoding it declares; otherwise the
    // version attribute must decode as UTF-8.
    const struct { const char* name; std::string text; const char* value; } cases[] {
        { "UTF-8 declared as ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LIST version=\"\xc2\xb5\xc2\xba\xc2\xaa\"/>", "\xc2\xb5\xc2\xba\xc2\xaa" },
        { "ASCII declared as ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LIST version=\"e\"/>", "e" },
        { "a Latin-1 byte", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LIST version=\"\xe9\"/>", nullptr },
        { "\xc2\xb5 in a name, declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LIST><\xb5/></LIST>", nullptr },
        { "\xc2\xb5 in a name", "<LIST><\xc2\xb5/></LIST>", nullptr },
        { "\xc2\xba in an attribute's name", "<LIST><ITEM \xc2\xba=\"1\"/></LIST>", nullptr },
        { "UTF-16 with its mark", std::string ("\xff\xfe<\0L\0I\0S\0T\0/\0>\0", 16), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = xmlreader::read (c.text.data(), c.text.size(), listSchema());

        if (c.value == nullptr)
        {
            EXPECT_EQ (result.xml, nullptr);
            continue;
        }

        ASSERT_NE (result.xml, nullptr) << result.error;
        EXPECT_EQ (result.xml->getStringAttribute ("version"), juce::String (juce::CharPointer_UTF8 (c.value)));
    }

    // Whatever is read, the writer writes and the reader reads again the same.
    const char* const texts[] { cases[0].text.c_str(), "<LIST version=\"\xc2\xb5\"><ITEM name=\"\xc2\xaa\"/></LIST>" };
    for (const auto* text : texts)
    {
        const auto first = read (text);
        ASSERT_NE (first.xml, nullptr) << first.error;
        // Writing with xmlwriter and reading the bytes again must give an equivalent tree, with
        // attribute order kept.
        const auto written = xmlwriter::toBytes (*first.xml);
        const auto again = xmlreader::read (written.getData(), written.getSize(), listSchema());
        ASSERT_NE (again.xml, nullptr) << again.error;
        EXPECT_TRUE (again.xml->isEquivalentTo (first.xml.get(), false));
    }
}

TEST (XmlReader, ReadsJuceBinaryStatesAsJuceCutsThem)
{
    const auto block = [] (const juce::String& text, int lengthDelta = 1)
    {
        // The block is a 4-byte magic number, a 4-byte length, the text and a zero byte, so the
        // text starts at offset 8.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // By default the length counts the trailing zero; lengthDelta moves it past or short of
        // the bytes actually present.
        out.writeInt ((int) text.getNumBytesAsUTF8() + lengthDelta);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const auto read = [] (const juce::MemoryBlock& b, size_t size) { return xmlreader::readBinaryState (b.getData(), size, listSchema()); };

    const auto whole = block ("<LIST version=\"1\"/>");
    EXPECT_NE (read (whole, whole.getSize()).xml, nullptr);

    // The text ends at the first zero byte, and at the bytes present for a length past them.
    const auto zeroInside = block (juce::String ("<LIST/>") + juce::String::charToString (0) + "junk");
    // A length of text plus 1000 points past the end of the block, and the text is still read from
    // the bytes present.
    EXPECT_NE (read (block ("<LIST/>", 1000), block ("<LIST/>", 1000).getSize()).xml, nullptr);
    auto withZero = block ("<LIST/>xjunk");
    // Offset 8 + 7 is the byte right after "<LIST/>", so a zero there ends the text before
    // "xjunk".
    static_cast<char*> (withZero.getData())[8 + 7] = 0;
    EXPECT_NE (read (withZero, withZero.getSize()).xml, nullptr);

    // Cut inside the text, no magic, too short: refused.
    EXPECT_EQ (read (whole, 12).xml, nullptr);
    auto wrongMagic = whole;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_EQ (read (wrongMagic, wrongMagic.getSize()).xml, nullptr);
    // 8 bytes hold only the header with no text at all.
    EXPECT_EQ (read (whole, 8).xml, nullptr);
    EXPECT_EQ (xmlreader::readBinaryState (nullptr, 100, listSchema()).xml, nullptr);
}

TEST (XmlReader, ReadsOnlyRegularFilesWithinTheBoundAndNeverBlocks)
{
    const fixtures::TempFolder folder;
    using Status = xmlreader::FileResult::Status;

    const auto file = folder / "list.xml";
    ASSERT_TRUE (file.replaceWithText ("<LIST><ITEM name=\"a\"/></LIST>"));
    const auto empty = folder / "empty.xml";
    ASSERT_TRUE (empty.create());
    const auto large = folder / "large.xml";
    ASSERT_TRUE (large.create());
    // One byte past the 1,048,576 bytes listSchema allows, made by truncating an empty file, so
    // the size check alone must refuse it.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) (1 << 20) + 1), 0);
    const auto fifo = folder / "fifo.xml";
    // A FIFO nobody writes to: a plain blocking open for reading would wait forever, so this case
    // must return refused instead of hanging.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFile = folder / "link.xml";
    ASSERT_TRUE (file.createSymbolicLink (linkToFile, true));
    const auto linkToZero = folder / "zero.xml";
    // A link to a device, which is not a regular file, even though opening it for reading would
    // succeed.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZero, true));
    const auto dangling = folder / "dangling.xml";
    // The target "gone.xml" is never created, so the link dangles and must be reported as absent,
    // like a missing file.
    ASSERT_TRUE ((folder / "gone.xml").createSymbolicLink (dangling, true));

    const struct { const char* name; juce::File file; Status status; } cases[] {
        { "a list", file, Status::read },
        { "a link to a list", linkToFile, Status::read },
        { "no file", folder / "none.xml", Status::absent },
        { "a dangling link", dangling, Status::absent },
        { "an empty file", empty, Status::empty },
        { "a file past the bound", large, Status::refused },
        { "a FIFO with no writer", fifo, Status::refused },
        { "a link to a device", linkToZero, Status::refused },
        { "a folder", folder.get(), Status::refused },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = xmlreader::readFile (c.file, listSchema());
        EXPECT_EQ (result.status, c.status) << result.error;
        // A tree is present only for the read status; absent, empty and refused files carry none.
        EXPECT_EQ (result.xml != nullptr, c.status == Status::read);
    }

    // A descriptor the caller opened stays open.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (xmlreader::readDescriptor (fd, listSchema()).status, Status::read);
    // F_GETFD returns -1 on a closed descriptor, so 0 shows the descriptor is still open after
    // being read, with no close-on-exec flag set.
    EXPECT_EQ (::fcntl (fd, F_GETFD), 0);
    ::close (fd);
}
