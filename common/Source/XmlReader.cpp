#include "XmlReader.h"
#include "XmlWriter.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace xmlreader
{
    namespace
    {
        bool sameName (const juce::String& ruleName, const char* name)
        {
            return ::strcasecmp (ruleName.toRawUTF8(), name) == 0;
        }

        bool isAny (const juce::String& ruleName)
        {
            return ruleName == "*";
        }

        const char* find (const char* from, const char* end, const char* what)
        {
            const auto length = std::strlen (what);
            const auto* found = static_cast<const char*> (::memmem (from, (size_t) (end - from), what, length));
            return found != nullptr ? found + length : nullptr;
        }

        bool startsWith (const char* p, const char* end, const char* what)
        {
            const auto length = std::strlen (what);
            return (size_t) (end - p) >= length && std::memcmp (p, what, length) == 0;
        }

        // What the byte scan before expat found: a start tag past the attribute bound (refused before expat collects
        // and hashes it whole), and the text with earlier files' references to the characters XML cannot carry put
        // in the writer's escape (expat refuses those references; JUCE's writer wrote them into attribute values).
        struct Scan
        {
            juce::String refusal;
            int line = 0;
            std::string rewritten;   // empty when the text stands as it is
        };

        // The character a reference at `p` ("&#...;") names and the end of it, or -1.
        long long referenceAt (const char* p, const char* end, const char*& after)
        {
            const bool hex = p + 2 < end && p[2] == 'x';
            long long code = 0;
            int digits = 0;

            for (auto* q = p + (hex ? 3 : 2); q < end && digits <= 8; ++q, ++digits)
            {
                const auto c = *q;

                if (c == ';')
                {
                    after = q + 1;
                    return digits > 0 ? code : -1;
                }

                int value = -1;
                if (c >= '0' && c <= '9')
                    value = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    value = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    value = c - 'A' + 10;

                if (value < 0)
                    return -1;

                code = code * (hex ? 16 : 10) + value;
            }

            return -1;
        }

        // A character XML 1.0 may hold (a reference to any other is refused).
        bool isXmlCharacter (long long c)
        {
            return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
                || (c >= 0x10000 && c <= 0x10ffff);
        }

        // `c` (U+0080 to U+10FFFF) in UTF-8.
        void appendUtf8 (std::string& out, juce::juce_wchar c)
        {
            const auto continuation = [&out] (juce::juce_wchar bits) { out.push_back ((char) (0x80 | (bits & 0x3f))); };

            if (c < 0x800)
            {
                out.push_back ((char) (0xc0 | (c >> 6)));
            }
            else if (c < 0x10000)
            {
                out.push_back ((char) (0xe0 | (c >> 12)));
                continuation (c >> 6);
            }
            else
            {
                out.push_back ((char) (0xf0 | (c >> 18)));
                continuation (c >> 12);
                continuation (c >> 6);
            }

            continuation (c);
        }

        // The name of the attribute whose value opens at `quote` (its '=' before it, blanks around), for messages.
        juce::String nameBefore (const char* quote, const char* tag)
        {
            const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            auto* nameEnd = quote;
            while (nameEnd > tag && (blank (nameEnd[-1]) || nameEnd[-1] == '='))
                --nameEnd;

            auto* name = nameEnd;
            while (name > tag + 1 && ! blank (name[-1]) && nameEnd - name < 64)
                --name;

            return juce::String::fromUTF8 (name, (int) (nameEnd - name));
        }

        Scan scan (const char* data, size_t size, const Limits& limits, bool writtenByJuce)
        {
            Scan result;
            const auto* const end = data + size;
            const auto* copied = data;
            const auto maxAttributes = limits.maxAttributesPerElement;
            int elements = 0, allAttributes = 0;

            const auto lineAt = [data] (const char* p) { return 1 + (int) std::count (data, p, '\n'); };

            // The text up to `p` that stands as it is, into the rewritten text (made once, about as large as the text).
            const auto copyUpTo = [&] (const char* p)
            {
                if (result.rewritten.empty())
                    result.rewritten.reserve (size + size / 16);

                if (p != copied)
                    result.rewritten.append (copied, (size_t) (p - copied));
            };

            for (const auto* p = data; p != nullptr && p < end;)
            {
                p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));

                if (p == nullptr)
                    break;

                if (startsWith (p, end, "<!--"))
                    p = find (p + 4, end, "-->");
                else if (startsWith (p, end, "<![CDATA["))
                    p = find (p + 9, end, "]]>");
                else if (startsWith (p, end, "<?"))
                    p = find (p + 2, end, "?>");
                else if (startsWith (p, end, "<!"))
                    break;   // a document type, which expat is told to refuse
                else if (startsWith (p, end, "</"))
                    p = find (p + 2, end, ">");
                else
                {
                    const auto* tag = p;
                    int attributes = 0;

                    // Counted before expat builds any of them: a text past the bounds costs this scan alone.
                    if (++elements > limits.maxElements)
                    {
                        result.refusal = "more than " + juce::String (limits.maxElements) + " elements";
                        result.line = lineAt (tag);
                        return result;
                    }

                    for (++p; p < end; ++p)
                    {
                        const auto c = *p;

                        if (c == '"' || c == '\'')
                        {
                            // A value's end is found once, then its references one by one: values are most of the
                            // bytes, and a value of many references must not cost a search to its end for each.
                            const auto* close = static_cast<const char*> (std::memchr (p + 1, c, (size_t) (end - p - 1)));
                            const auto* const until = close != nullptr ? close : end;
                            size_t referenceBytes = 0, references = 0;

                            for (auto* amp = p + 1; amp < until;)
                            {
                                amp = static_cast<const char*> (std::memchr (amp, '&', (size_t) (until - amp)));

                                if (amp == nullptr)
                                    break;

                                const char* after = nullptr;
                                const auto code = amp + 1 < until && amp[1] == '#' ? referenceAt (amp, until, after) : -1;

                                // Any other reference ends at its ';' before the next '&'; without one it is expat's
                                // to refuse.
                                if (after == nullptr)
                                {
                                    auto* semicolon = amp + 1;
                                    while (semicolon < until && *semicolon != ';' && *semicolon != '&')
                                        ++semicolon;

                                    if (semicolon == until || *semicolon == '&')
                                    {
                                        amp = semicolon;
                                        continue;
                                    }

                                    after = semicolon + 1;
                                }

                                referenceBytes += (size_t) (after - amp);
                                ++references;

                                // In JUCE's text a lead is its own character, as JUCE writes it: a reference.
                                const bool lead = code == xmlwriter::escapeLead || code == xmlwriter::wideEscapeLead;
                                if (code > 0 && code <= xmlwriter::largestWideCharacter && (writtenByJuce || ! lead)
                                    && xmlwriter::isEscaped ((juce::juce_wchar) code))
                                {
                                    copyUpTo (amp);
                                    xmlwriter::appendEscape (result.rewritten, (juce::juce_wchar) code);
                                    copied = after;
                                }
                                else if (code >= 0x80 && isXmlCharacter (code))
                                {
                                    // JUCE's writer writes every character past ASCII as a reference; expat reads
                                    // the character itself several times faster, and it stands for the same.
                                    copyUpTo (amp);
                                    appendUtf8 (result.rewritten, (juce::juce_wchar) code);
                                    copied = after;
                                }

                                amp = after;
                            }

                            // What the value holds at least once decoded (a reference is one byte or more, a CR LF
                            // one): past the attribute bound, refused before expat decodes it.
                            const auto rawBytes = (size_t) (until - (p + 1)) - referenceBytes;
                            if ((rawBytes / 2 + references) / 7 > limits.maxAttributeBytes)
                            {
                                result.refusal = "attribute \"" + nameBefore (p, tag) + "\" longer than "
                                               + juce::String ((juce::int64) limits.maxAttributeBytes) + " bytes";
                                result.line = lineAt (tag);
                                return result;
                            }

                            if (close == nullptr)
                            {
                                p = end;
                                break;
                            }

                            p = close;
                        }
                        else if (c == '=')
                        {
                            if (++allAttributes > limits.maxAttributes)
                            {
                                result.refusal = "more than " + juce::String (limits.maxAttributes) + " attributes";
                                result.line = lineAt (tag);
                                return result;
                            }

                            if (++attributes > maxAttributes)
                            {
                                const auto* name = tag + 1;
                                const auto* nameEnd = name;
                                while (nameEnd < end && nameEnd - name < 64 && std::strchr (" \t\r\n/>=", *nameEnd) == nullptr)
                                    ++nameEnd;

                                result.refusal = "more than " + juce::String (maxAttributes) + " attributes in <"
                                               + juce::String::fromUTF8 (name, (int) (nameEnd - name)) + ">";
                                result.line = lineAt (tag);
                                return result;
                            }
                        }
                        else if (c == '>' || c == '<')
                        {
                            break;
                        }
                    }
                }
            }

            if (! result.rewritten.empty())
                result.rewritten.append (copied, (size_t) (end - copied));

            return result;
        }

        // One element being read: what it was matched to, and its children so far (linked to it at its end, in
        // one pass: appending to JUCE's list one by one walks the whole list every time).
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            const Element* rule = nullptr;   // null below an element whose content is free
            std::vector<std::unique_ptr<juce::XmlElement>> children;
            std::vector<int> childrenPerRule;
        };

        class Reading
        {
        public:
            Reading (const Schema& s, bool juceText)
                : schema (s), writtenByJuce (juceText), parser (XML_ParserCreate ("UTF-8")) {}

            ~Reading()
            {
                if (parser != nullptr)
                    XML_ParserFree (parser);
            }

            Result run (const char* data, size_t size)
            {
                if (parser == nullptr)
                    return refuse ("out of memory");

                if (size > schema.limits.maxBytes)
                    return refuse ("larger than " + juce::String ((juce::int64) schema.limits.maxBytes) + " bytes");

                if (size > (size_t) std::numeric_limits<int>::max())
                    return refuse ("too large");

                // Refused before expat collects the tag whole: many distinct names cost it seconds.
                // expat would take a byte-order mark's word over the parser's encoding.
                if (size >= 2 && ((data[0] == '\xff' && data[1] == '\xfe') || (data[0] == '\xfe' && data[1] == '\xff')))
                    return refuse ("not UTF-8");

                auto scanned = scan (data, size, schema.limits, writtenByJuce);

                if (scanned.refusal.isNotEmpty())
                {
                    error = scanned.refusal;
                    line = scanned.line;
                    return refuse (error);
                }

                if (! scanned.rewritten.empty())
                {
                    rewrittenText = std::move (scanned.rewritten);
                    data = rewrittenText.data();
                    size = rewrittenText.size();

                    if (size > (size_t) std::numeric_limits<int>::max())
                        return refuse ("too large");
                }

                XML_SetUserData (parser, this);
                XML_SetElementHandler (parser, startElement, endElement);
                XML_SetCharacterDataHandler (parser, characters);
                XML_SetProcessingInstructionHandler (parser, instruction);
                XML_SetStartDoctypeDeclHandler (parser, documentType);
                XML_SetEntityDeclHandler (parser, entityDeclaration);
                XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

                if (XML_Parse (parser, data, (int) size, XML_TRUE) != XML_STATUS_OK)
                {
                    if (error.isEmpty())
                        error = XML_ErrorString (XML_GetErrorCode (parser));

                    return refuse (error);
                }

                if (root == nullptr)
                    return refuse ("no element");

                Result result;
                result.xml = std::move (root);
                return result;
            }

        private:
            Result refuse (const juce::String& why) const
            {
                Result result;
                result.error = schema.kind + (schema.kind.isNotEmpty() ? ": " : "")
                             + (line > 0 ? "line " + juce::String (line) + ": " : juce::String()) + why;
                return result;
            }

            void stop (const juce::String& why)
            {
                if (error.isEmpty())
                {
                    error = why;
                    line = (int) XML_GetCurrentLineNumber (parser);
                }

                XML_StopParser (parser, XML_FALSE);
            }

            // The name pooled once per text (JUCE pools every name under one lock); null past the bound.
            const juce::Identifier* addName (const char* name)
            {
                if (auto found = names.find (std::string_view (name)); found != names.end())
                    return &found->second;

                if (names.size() >= (size_t) schema.limits.maxDistinctNames)
                {
                    stop ("more than " + juce::String (schema.limits.maxDistinctNames) + " distinct names");
                    return nullptr;
                }

                // Keyed by the pooled name's own bytes, which live as long as the pool: a look-up allocates nothing.
                const juce::Identifier id { juce::String (juce::CharPointer_UTF8 (name)) };
                return &names.emplace (std::string_view (id.getCharPointer().getAddress()), id).first->second;
            }

            bool namedByAnyRule (const char* name) const
            {
                return std::any_of (schema.elements.begin(), schema.elements.end(),
                                    [name] (const Element& rule) { return sameName (rule.tag, name); });
            }

            // The rule for an element `name` inside `parent` (null for the root); null when the schema has none.
            const Element* ruleFor (const char* name, const Element* parent, int& index) const
            {
                const Element* any = nullptr;
                int anyIndex = -1;

                for (size_t i = 0; i < schema.elements.size(); ++i)
                {
                    const auto& rule = schema.elements[i];
                    const bool placed = parent == nullptr ? rule.parents.isEmpty()
                                                          : rule.parents.contains (parent->tag, true);
                    if (! placed)
                        continue;

                    if (sameName (rule.tag, name))
                    {
                        index = (int) i;
                        return &rule;
                    }

                    if (any == nullptr && isAny (rule.tag))
                    {
                        any = &rule;
                        anyIndex = (int) i;
                    }
                }

                index = anyIndex;
                return any;
            }

            void start (const char* name, const char** attributes)
            {
                // Expat may still call back once after a stop (the end of an empty element).
                if (error.isNotEmpty())
                    return;

                const auto& limits = schema.limits;

                if ((int) open.size() >= limits.maxDepth)
                    return stop ("nested deeper than " + juce::String (limits.maxDepth) + " elements");

                if (++elements > limits.maxElements)
                    return stop ("more than " + juce::String (limits.maxElements) + " elements");

                if (root != nullptr)
                    return stop ("a second root element");

                const auto* tag = addName (name);
                if (tag == nullptr)
                    return;

                OpenElement entry;
                const auto* parent = open.empty() ? nullptr : &open.back();
                const bool free = parent != nullptr && (parent->rule == nullptr || parent->rule->anyContent);

                if (! free)
                {
                    // Matched once per name and parent rule: the rules compare names ignoring case.
                    const auto* parentRule = parent == nullptr ? nullptr : parent->rule;
                    auto match = matches.find ({ parentRule, tag->getCharPointer().getAddress() });

                    if (match == matches.end())
                    {
                        Match m;
                        m.rule = ruleFor (name, parentRule, m.index);
                        m.named = m.rule == nullptr && namedByAnyRule (name);
                        match = matches.emplace (std::make_pair (parentRule, tag->getCharPointer().getAddress()), m).first;
                    }

                    const auto index = match->second.index;
                    entry.rule = match->second.rule;

                    // A later version's element, named by no rule, is kept as it stands within the bounds (what
                    // reads the tree passes over it); one the schema places elsewhere is a fault.
                    if (entry.rule == nullptr && (parent == nullptr || match->second.named))
                        return stop (parent == nullptr ? juce::String ("unexpected root <") + name + ">"
                                                       : juce::String ("<") + name + "> not allowed in <" + parent->element->getTagName() + ">");

                    // Counted from a parent's first child on: most elements have none.
                    if (entry.rule != nullptr && parent != nullptr)
                    {
                        auto& counts = open.back().childrenPerRule;

                        if (counts.empty())
                            counts.assign (schema.elements.size(), 0);

                        if (++counts[(size_t) index] > entry.rule->maxPerParent)
                            return stop ("more than " + juce::String (entry.rule->maxPerParent) + " <" + name + "> in <"
                                         + parent->element->getTagName() + ">");
                    }
                }

                entry.element = std::make_unique<juce::XmlElement> (*tag);

                int count = 0;
                for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                {
                    const char* attributeName = attribute[0];
                    const char* value = attribute[1];

                    if (++count > limits.maxAttributesPerElement)
                        return stop (juce::String ("more than ") + juce::String (limits.maxAttributesPerElement)
                                     + " attributes in <" + name + ">");

                    if (++attributesRead > limits.maxAttributes)
                        return stop ("more than " + juce::String (limits.maxAttributes) + " attributes");

                    // An attribute the rule does not name is a later version's: kept, within the bounds. The bound is
                    // on the value the writer's escape stands for, which takes at most seven bytes per character.
                    const auto length = std::strlen (value);
                    const auto tooLong = [&]
                    {
                        stop (juce::String ("attribute \"") + attributeName + "\" longer than "
                              + juce::String ((juce::int64) limits.maxAttributeBytes) + " bytes");
                    };

                    if (length / 7 > limits.maxAttributeBytes)
                        return tooLong();

                    auto text = valueOf (value, length);

                    if (length > limits.maxAttributeBytes && text.getNumBytesAsUTF8() > limits.maxAttributeBytes)
                        return tooLong();

                    const auto* attributeId = addName (attributeName);
                    if (attributeId == nullptr)
                        return;

                    // Expat refuses duplicate attributes, so each is appended once.
                    entry.element->setAttribute (*attributeId, std::move (text));
                }

                open.push_back (std::move (entry));
            }

            void end()
            {
                if (error.isNotEmpty() || open.empty())
                    return;

                auto entry = std::move (open.back());
                open.pop_back();

                for (auto child = entry.children.rbegin(); child != entry.children.rend(); ++child)
                    entry.element->prependChildElement (child->release());

                if (open.empty())
                    root = std::move (entry.element);
                else
                    open.back().children.push_back (std::move (entry.element));
            }

            void text (const char* characters, int length)
            {
                if (error.isNotEmpty())
                    return;

                for (int i = 0; i < length; ++i)
                {
                    const auto c = characters[i];
                    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                        return stop (open.empty() ? juce::String ("text outside the root")
                                                  : "text in <" + open.back().element->getTagName() + ">");
                }
            }

            // The writer's escape undone: only a value holding a lead (U+FDD0 or U+FDD1, bytes EF B7 90 or 91) can
            // hold one. Short values are shared: most are numbers that repeat from element to element, and a shared
            // one costs neither an allocation nor a copy.
            juce::String valueOf (const char* value, size_t length)
            {
                const auto* const end = value + length;

                for (auto* p = value; (p = static_cast<const char*> (std::memchr (p, '\xef', (size_t) (end - p)))) != nullptr; ++p)
                    if (end - p >= 3 && p[1] == '\xb7' && (p[2] == '\x90' || p[2] == '\x91'))
                        return xmlwriter::unescape (juce::String (juce::CharPointer_UTF8 (value)));

                // Expat hands over valid UTF-8 without a zero byte inside: copied as it is, not decoded again.
                const auto copy = [value, end] { return juce::String (juce::CharPointer_UTF8 (value), juce::CharPointer_UTF8 (end)); };

                if (length > maxSharedValueBytes)
                    return copy();

                if (const auto shared = sharedValues.find (std::string_view (value, length)); shared != sharedValues.end())
                    return shared->second;

                const auto text = copy();

                // Keyed by the shared text's own bytes, which live as long as the map holds it.
                if (sharedValues.size() < maxSharedValues)
                    sharedValues.emplace (std::string_view (text.toRawUTF8(), length), text);

                return text;
            }

            static Reading& of (void* userData) { return *static_cast<Reading*> (userData); }

            static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
            {
                of (userData).start (name, attributes);
            }

            static void XMLCALL endElement (void* userData, const XML_Char*)
            {
                of (userData).end();
            }

            static void XMLCALL characters (void* userData, const XML_Char* text, int length)
            {
                of (userData).text (text, length);
            }

            static void XMLCALL instruction (void* userData, const XML_Char*, const XML_Char*)
            {
                of (userData).stop ("processing instruction");
            }

            static void XMLCALL documentType (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                of (userData).stop ("document type");
            }

            static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                                   const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
            {
                of (userData).stop ("entity declaration");
            }

            const Schema& schema;
            const bool writtenByJuce;
            XML_Parser parser;
            std::vector<OpenElement> open;
            std::unique_ptr<juce::XmlElement> root;
            std::unordered_map<std::string_view, juce::Identifier> names;
            static constexpr size_t maxSharedValueBytes = 24;
            static constexpr size_t maxSharedValues = 4096;
            std::unordered_map<std::string_view, juce::String> sharedValues;
            struct Match { const Element* rule = nullptr; int index = -1; bool named = false; };
            std::map<std::pair<const Element*, const char*>, Match> matches;   // by parent rule and pooled name
            std::string rewrittenText;   // the text with earlier files' references rewritten, when it holds any
            int elements = 0;
            int attributesRead = 0;
            juce::String error;
            int line = 0;
        };

        FileResult fileRefused (FileResult::Status status, const Schema& schema, const juce::String& why)
        {
            FileResult result;
            result.status = status;
            result.error = schema.kind + (schema.kind.isNotEmpty() ? ": " : "") + why;
            return result;
        }

        juce::String systemError (int code)
        {
            return juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
        }
    }

    Result read (const void* data, size_t size, const Schema& schema)
    {
        return Reading (schema, false).run (static_cast<const char*> (data), data == nullptr ? 0 : size);
    }

    Result readWrittenByJuce (const juce::String& text, const Schema& schema)
    {
        return Reading (schema, true).run (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    namespace
    {
        constexpr juce::uint32 binaryStateMagic = 0x21324356;   // "VC2!"
    }

    size_t binaryStateEnd (const void* data, size_t size)
    {
        if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryStateMagic)
            return 0;

        const auto end = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)) + 9;
        return end <= size && static_cast<const char*> (data)[end - 1] == 0 ? end : 0;
    }

    Result readBinaryState (const void* data, size_t size, const Schema& schema)
    {
        if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryStateMagic)
        {
            Result result;
            result.error = schema.kind + ": not a state block";
            return result;
        }

        const auto* text = static_cast<const char*> (data) + 8;
        const auto length = std::min ((size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)), size - 8);
        return read (text, (size_t) (std::find (text, text + length, '\0') - text), schema);
    }

    FileResult readDescriptor (int fd, const Schema& schema)
    {
        struct stat status {};

        if (::fstat (fd, &status) != 0)
            return fileRefused (FileResult::Status::unreadable, schema, systemError (errno));

        if (! S_ISREG (status.st_mode))
            return fileRefused (FileResult::Status::refused, schema, "not a regular file");

        if ((juce::uint64) status.st_size > (juce::uint64) schema.limits.maxBytes)
            return fileRefused (FileResult::Status::refused, schema,
                                "larger than " + juce::String ((juce::int64) schema.limits.maxBytes) + " bytes");

        if (status.st_size == 0)
        {
            FileResult result;
            result.status = FileResult::Status::empty;
            return result;
        }

        // Read to the end, one byte past the bound at most: the file may have grown since fstat.
        // Room for the size fstat gave (within the bound) and the byte past it, so a large file is not copied as
        // it grows.
        std::string bytes;
        bytes.reserve ((size_t) status.st_size + 1);
        char chunk[65536];

        while (bytes.size() <= schema.limits.maxBytes)
        {
            const auto n = ::read (fd, chunk, std::min (sizeof (chunk), schema.limits.maxBytes + 1 - bytes.size()));

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return fileRefused (FileResult::Status::unreadable, schema, systemError (errno));

            if (n == 0)
                break;

            bytes.append (chunk, (size_t) n);
        }

        const auto got = bytes.size();

        if (got > schema.limits.maxBytes)
            return fileRefused (FileResult::Status::refused, schema,
                                "larger than " + juce::String ((juce::int64) schema.limits.maxBytes) + " bytes");

        FileResult result;
        static_cast<Result&> (result) = read (bytes.data(), got, schema);
        result.status = result.xml != nullptr ? FileResult::Status::read
                      : got == 0             ? FileResult::Status::empty
                                             : FileResult::Status::refused;
        return result;
    }

    FileResult readFile (const juce::File& file, const Schema& schema)
    {
        if (file == juce::File())
            return fileRefused (FileResult::Status::absent, schema, "no file");

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            return fileRefused (errno == ENOENT ? FileResult::Status::absent : FileResult::Status::unreadable,
                                schema, systemError (errno));

        auto result = readDescriptor (fd, schema);
        ::close (fd);
        return result;
    }
}
