#include "KitSwapJournal.h"

#include "XmlWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace KitSwap::detail
{
    namespace
    {
        // The journal is XML of one fixed shape, written and read here: a root element with attributes and empty
        // entries with attributes below it, nothing else. Every value is its text, escaped as XML escapes it, or,
        // where that would take more than twice its bytes (quotes, ampersands, characters XML cannot carry), its
        // UTF-8 bytes in hex under the attribute's name and "Hex": no name takes more than twice its bytes, which
        // bounds the journal by what an export writes. The reader is made for this shape and for hostile bytes (a
        // journal may come with a folder from anywhere): it holds no tree, never recurses, refuses what the shape
        // does not admit, and reads the journals of earlier versions (JUCE's writer: character references, lines
        // wrapped between attributes, the escape of xmlwriter).
        constexpr const char* hexSuffix = "Hex";
        constexpr int maxAttributesPerEntry = 16;   // a later version's extra ones among them

        bool isWhiteSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool isNameCharacter (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                || c == '.' || c == ':';
        }

        // A character an attribute's text carries as it is (in UTF-8): not markup, no control (XML turns tab and
        // line ends into spaces), not the writer's escape lead or a character XML refuses.
        bool isPlainCharacter (juce::juce_wchar c)
        {
            return c >= 0x20 && c != '&' && c != '"' && c != '<' && c != '>' && ! (c >= 0xd800 && c <= 0xdfff)
                && c != xmlwriter::escapeLead && c != 0xfffe && c != 0xffff && c <= 0x10ffff;
        }

        void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
            {
                out += (char) c;
            }
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        void appendAttribute (std::string& out, const char* name, const juce::String& value)
        {
            const auto bytes = value.getNumBytesAsUTF8();
            std::string text;
            text.reserve (bytes + 16);
            bool plain = true;

            for (auto p = value.getCharPointer(); plain && ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                switch (c)
                {
                    case '&': text += "&amp;"; break;
                    case '"': text += "&quot;"; break;
                    case '<': text += "&lt;"; break;
                    case '>': text += "&gt;"; break;
                    default:
                        if (isPlainCharacter (c))
                            appendUtf8 (text, (juce::uint32) c);
                        else
                            plain = false;
                }
            }

            out += ' ';
            out += name;

            if (plain && text.size() <= 2 * bytes)
            {
                out += "=\"";
                out += text;
            }
            else
            {
                static const char* const digits = "0123456789abcdef";
                out += hexSuffix;
                out += "=\"";

                for (auto* b = value.toRawUTF8(); *b != 0; ++b)
                {
                    out += digits[((unsigned char) *b) >> 4];
                    out += digits[((unsigned char) *b) & 0xf];
                }
            }

            out += '"';
        }

        // Whether `size` bytes are well-formed UTF-8: no overlong form, surrogate or value past U+10FFFF, which a
        // juce::String would not turn back into the same bytes.
        bool isWellFormedUtf8 (const char* data, size_t size)
        {
            const auto* p = reinterpret_cast<const unsigned char*> (data);
            const auto* end = p + size;

            while (p < end)
            {
                // Eight bytes of ASCII at a time.
                while (end - p >= 8)
                {
                    juce::uint64 word;
                    std::memcpy (&word, p, 8);

                    if ((word & 0x8080808080808080ull) != 0)
                        break;

                    p += 8;
                }

                if (p == end)
                    break;

                const auto b = *p;

                if (b < 0x80) { ++p; continue; }

                int more = 0;
                juce::uint32 c = 0, least = 0;

                if ((b & 0xe0) == 0xc0)      { more = 1; c = b & 0x1f; least = 0x80; }
                else if ((b & 0xf0) == 0xe0) { more = 2; c = b & 0x0f; least = 0x800; }
                else if ((b & 0xf8) == 0xf0) { more = 3; c = b & 0x07; least = 0x10000; }
                else return false;

                if (end - p <= more)
                    return false;

                for (int i = 1; i <= more; ++i)
                {
                    if ((p[i] & 0xc0) != 0x80)
                        return false;

                    c = (c << 6) | (p[i] & 0x3f);
                }

                if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                    return false;

                p += more + 1;
            }

            return true;
        }

        struct Attribute
        {
            std::string_view name;
            std::string value;   // well-formed UTF-8, at most a name's bytes
            bool hex = false;
        };

        // One element of the journal as read: its tag and attributes, values decoded. Reused from one entry to the
        // next, so that reading an entry allocates next to nothing.
        struct Element
        {
            std::string_view tag;
            std::vector<Attribute> attributes;
            size_t count = 0;

            const std::string* find (std::string_view name) const
            {
                for (size_t i = 0; i < count; ++i)
                    if (attributes[i].name == name)
                        return &attributes[i].value;

                return nullptr;
            }

            bool has (std::string_view name) const { return find (name) != nullptr; }

            std::string_view bytes (std::string_view name) const
            {
                const auto* value = find (name);
                return value != nullptr ? std::string_view (*value) : std::string_view();
            }

            // A value as text; an earlier version's escape of what XML cannot carry turned back.
            juce::String get (std::string_view name) const
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const auto& attribute = attributes[i];

                    if (attribute.name != name)
                        continue;

                    // Well-formed UTF-8 (checked as it was read): copied as it is, not decoded again.
                    const auto& value = attribute.value;
                    const juce::String text (juce::CharPointer_UTF8 (value.data()), juce::CharPointer_UTF8 (value.data() + value.size()));
                    return ! attribute.hex && value.find ("\xef\xb7\x90") != std::string::npos ? xmlwriter::unescape (text) : text;
                }

                return {};
            }

            Attribute& add (std::string_view name)
            {
                if (count == attributes.size())
                    attributes.emplace_back();

                auto& attribute = attributes[count++];
                attribute.name = name;
                attribute.value.clear();
                return attribute;
            }
        };

        bool tagIs (std::string_view tag, const char* name)
        {
            const auto length = std::strlen (name);

            if (tag.size() != length)
                return false;

            for (size_t i = 0; i < length; ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) tag[i])
                    != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) name[i]))
                    return false;

            return true;
        }

        class Scanner
        {
        public:
            Scanner (const char* text, size_t size) : p (text), end (text + size) {}

            // Calls `onElement` for the root, then each entry in order; false when the text is not the journal's
            // shape or past its bounds (then `onElement` may have been called for some).
            template <typename OnElement>
            bool scan (OnElement&& onElement)
            {
                // The XML declaration, only at the start.
                if (startsWith ("<?xml") && (size_t) (end - p) > 5 && isWhiteSpace (p[5]))
                {
                    const auto* close = find ("?>", 256);

                    if (close == nullptr)
                        return false;

                    p = close + 2;
                }

                Element root;
                bool rootEmpty = false;

                if (! (skipWhiteSpace() && readStartTag (root, rootEmpty) && tagIs (root.tag, journalTag) && onElement (root)))
                    return false;

                int entries = 0;

                while (! rootEmpty)
                {
                    skipWhiteSpace();

                    if (startsWith ("</"))
                    {
                        p += 2;

                        if (! tagIs (readName(), journalTag))
                            return false;

                        skipWhiteSpace();

                        if (! consume ('>'))
                            return false;

                        break;
                    }

                    auto& entry = reused;
                    bool empty = false;

                    if (++entries > maxEntries || ! readStartTag (entry, empty))
                        return false;

                    // An entry holds nothing: only its end tag may follow.
                    if (! empty)
                    {
                        skipWhiteSpace();

                        if (! (startsWith ("</") && (p += 2, readName() == entry.tag) && (skipWhiteSpace(), consume ('>'))))
                            return false;
                    }

                    if (! onElement (entry))
                        return false;
                }

                skipWhiteSpace();
                return p == end;
            }

            static constexpr int maxEntries = maxEarlierKitFiles + 2 * maxKitFiles;

        private:
            Element reused;

            bool startsWith (const char* text) const
            {
                const auto length = std::strlen (text);
                return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
            }

            const char* find (const char* text, size_t within) const
            {
                const std::string_view rest (p, (size_t) juce::jmin ((std::ptrdiff_t) within, end - p));
                const auto at = rest.find (text);
                return at == std::string_view::npos ? nullptr : p + at;
            }

            bool skipWhiteSpace()
            {
                while (p < end && isWhiteSpace (*p))
                    ++p;

                return true;
            }

            bool consume (char c)
            {
                if (p >= end || *p != c)
                    return false;

                ++p;
                return true;
            }

            std::string_view readName()
            {
                const auto* start = p;

                while (p < end && isNameCharacter (*p) && p - start < 64)
                    ++p;

                return { start, (size_t) (p - start) };
            }

            // `<`, a name, attributes, then `/>` (`empty`) or `>`.
            bool readStartTag (Element& element, bool& empty)
            {
                if (! consume ('<'))
                    return false;

                element.count = 0;
                element.tag = readName();

                if (element.tag.empty())
                    return false;

                for (;;)
                {
                    const auto spaced = p < end && isWhiteSpace (*p);
                    skipWhiteSpace();

                    if (consume ('>'))
                        return (empty = false, true);

                    if (startsWith ("/>"))
                        return (p += 2, empty = true, true);

                    if (! spaced || (int) element.count >= maxAttributesPerEntry)
                        return false;

                    auto name = readName();
                    skipWhiteSpace();

                    if (name.empty() || ! consume ('='))
                        return false;

                    skipWhiteSpace();

                    if (p >= end || (*p != '"' && *p != '\''))
                        return false;

                    const auto quote = *p++;
                    const auto* close = static_cast<const char*> (std::memchr (p, quote, (size_t) (end - p)));

                    if (close == nullptr)
                        return false;

                    const std::string_view raw (p, (size_t) (close - p));
                    p = close + 1;

                    const auto isHex = name.size() > 3 && name.substr (name.size() - 3) == hexSuffix;

                    if (isHex)
                        name = name.substr (0, name.size() - 3);

                    if (element.has (name))
                        return false;

                    auto& attribute = element.add (name);
                    attribute.hex = isHex;
                    auto& value = attribute.value;

                    if (! (isHex ? decodeHex (raw, value) : decodeText (raw, value))
                        || value.size() > maxNameBytes || value.find ('\0') != std::string::npos
                        || ! isWellFormedUtf8 (value.data(), value.size()))
                        return false;
                }
            }

            static bool decodeHex (std::string_view raw, std::string& bytes)
            {
                if (raw.size() % 2 != 0 || raw.size() > 2 * maxNameBytes)
                    return false;

                static const auto values = []
                {
                    std::array<signed char, 256> table {};
                    table.fill (-1);

                    for (int d = 0; d < 10; ++d)
                        table[(size_t) ('0' + d)] = (signed char) d;

                    for (int d = 0; d < 6; ++d)
                        table[(size_t) ('a' + d)] = (signed char) (10 + d);

                    return table;
                }();

                bytes.resize (raw.size() / 2);

                for (size_t i = 0; i < bytes.size(); ++i)
                {
                    const auto high = values[(unsigned char) raw[2 * i]], low = values[(unsigned char) raw[2 * i + 1]];

                    if ((high | low) < 0)
                        return false;

                    bytes[i] = (char) (high * 16 + low);
                }

                return true;
            }

            // XML's attribute text: the five named entities and character references; tab and line ends become
            // spaces (as XML reads them); an earlier version's escape of what XML cannot carry is turned back.
            static bool decodeText (std::string_view raw, std::string& bytes)
            {
                // Each byte of a value takes one byte of text at least.
                if (raw.size() > 12 * maxNameBytes)
                    return false;

                for (size_t i = 0; i < raw.size();)
                {
                    // A run of plain bytes in one append.
                    auto run = i;

                    while (run < raw.size() && raw[run] != '&' && raw[run] != '<' && (unsigned char) raw[run] >= 0x20)
                        ++run;

                    if (run != i)
                    {
                        bytes.append (raw.data() + i, run - i);
                        i = run;
                        continue;
                    }

                    const auto c = raw[i];

                    if (c == '<')
                        return false;

                    if ((unsigned char) c < 0x20)
                    {
                        if (! isWhiteSpace (c))
                            return false;

                        bytes += ' ';
                        ++i;
                        continue;
                    }

                    if (c != '&')
                    {
                        bytes += c;
                        ++i;
                        continue;
                    }

                    // (looked for within the longest reference, byte by byte: most are a few bytes long)
                    auto semicolon = i + 1;
                    while (semicolon < raw.size() && semicolon - i <= 12 && raw[semicolon] != ';')
                        ++semicolon;

                    if (semicolon == raw.size() || semicolon - i > 12)
                        return false;

                    const auto entity = raw.substr (i + 1, semicolon - i - 1);
                    i = semicolon + 1;

                    if (entity == "amp")       bytes += '&';
                    else if (entity == "lt")   bytes += '<';
                    else if (entity == "gt")   bytes += '>';
                    else if (entity == "quot") bytes += '"';
                    else if (entity == "apos") bytes += '\'';
                    else if (entity.size() >= 2 && entity[0] == '#')
                    {
                        const auto hex = entity[1] == 'x';
                        const auto digits = entity.substr (hex ? 2 : 1);
                        juce::uint32 code = 0;

                        if (digits.empty() || digits.size() > 8)
                            return false;

                        for (const auto d : digits)
                        {
                            const auto v = d >= '0' && d <= '9' ? d - '0'
                                         : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                                         : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;

                            if (v < 0)
                                return false;

                            code = code * (hex ? 16u : 10u) + (juce::uint32) v;
                        }

                        // An earlier version's references to characters XML cannot carry read as those characters.
                        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                            return false;

                        appendUtf8 (bytes, code);
                    }
                    else
                    {
                        return false;
                    }

                    if (bytes.size() > maxNameBytes)
                        return false;
                }

                return true;
            }

            const char* p;
            const char* end;
        };

        bool parseNumber (const juce::String& text, juce::uint64& value)
        {
            if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
                return false;

            value = 0;

            for (auto c : text)
            {
                const auto digit = (juce::uint64) (c - '0');

                if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                    return false;

                value = value * 10 + digit;
            }

            return true;
        }

        // A file's size and SHA-256 as an entry holds them: false when the size is no number a file can have or the
        // hash is neither empty nor 64 lowercase hex digits.
        bool parseContent (const Element& element, juce::int64& size, juce::String& sha256)
        {
            juce::uint64 number = 0;
            const auto sha = element.get ("sha256");

            if (! parseNumber (element.get ("size"), number) || number > (juce::uint64) std::numeric_limits<juce::int64>::max()
                || (sha.isNotEmpty() && (sha.length() != sha256HexLength || ! sha.containsOnly ("0123456789abcdef"))))
                return false;

            size = (juce::int64) number;
            sha256 = sha;
            return true;
        }

        // A file's bytes, in a buffer that is not cleared before they are read over it.
        struct Bytes
        {
            std::unique_ptr<char[]> data;
            size_t size = 0;
        };

        // The journal's bytes from the descriptor: a regular file within the bound, read whole at the size it had.
        bool readBytes (int fd, Bytes& bytes)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0 || (juce::uint64) info.st_size > maxJournalBytes)
                return false;

            const auto size = (size_t) info.st_size;
            bytes.data.reset (new char[size + 1]);
            size_t done = 0;

            while (done <= size)
            {
                const auto got = ::pread (fd, bytes.data.get() + done, size + 1 - done, (off_t) done);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                done += (size_t) got;
            }

            bytes.size = juce::jmin (done, size);
            return done == size;
        }

        bool readJournalText (const char* text, size_t size, const IsOwnBase& isOwnBase, Journal& journal);

        std::string_view bytesOf (const juce::String& text)
        {
            // (a juce::String holds its UTF-8 with a terminating zero, and a journal's names hold no zero)
            return { text.toRawUTF8() };
        }

        // isKitFileName for names compared by their bytes (the same answer for well-formed UTF-8), without making
        // a string but the base's, and that only when it differs from the last one asked about.
        struct KitNameCheck
        {
            explicit KitNameCheck (const IsOwnBase& own) : isOwnBase (own) {}

            bool operator() (std::string_view file, std::string_view folder)
            {
                // base, "_", the folder, "_v", then "NN_rrNN.wav"
                constexpr size_t tagsLength = 11;

                if (folder.empty() || file.size() < tagsLength + folder.size() + 3 + 1)
                    return false;

                const auto tags = file.substr (file.size() - tagsLength);
                const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

                if (! (isDigit (tags[0]) && isDigit (tags[1]) && tags.substr (2, 3) == "_rr" && isDigit (tags[5]) && isDigit (tags[6])
                       && tags.substr (7) == ".wav"))
                    return false;

                const auto column = (tags[0] - '0') * 10 + (tags[1] - '0');
                const auto row = (tags[5] - '0') * 10 + (tags[6] - '0');
                const auto slotStart = file.size() - tagsLength - folder.size() - 3;

                if (column < 1 || column > maxColumns || row < 1 || row > maxRows || file[slotStart] != '_'
                    || file.substr (slotStart + 1, folder.size()) != folder || file.substr (slotStart + 1 + folder.size(), 2) != "_v")
                    return false;

                const auto base = file.substr (0, slotStart);

                if (! asked || base != lastBase)
                {
                    lastBase.assign (base);
                    lastAnswer = isOwnBase (juce::String (juce::CharPointer_UTF8 (base.data()), juce::CharPointer_UTF8 (base.data() + base.size())));
                    asked = true;
                }

                return lastAnswer;
            }

            const IsOwnBase& isOwnBase;
            std::string lastBase;
            bool lastAnswer = false, asked = false;
        };

        // The names of a journal's entries seen so far, as views of the strings that hold them.
        struct NamePairHash
        {
            size_t operator() (const std::pair<std::string_view, std::string_view>& names) const noexcept
            {
                const std::hash<std::string_view> hash;
                return hash (names.first) * 31 + hash (names.second);
            }
        };

        using SeenNames = std::unordered_set<std::pair<std::string_view, std::string_view>, NamePairHash>;
    }

    juce::String keyOf (const KitFile& file)
    {
        return file.folderName + "/" + file.fileName;
    }

    bool isLeftoversName (const juce::String& name)
    {
        return name.startsWith (leftoversFolderPrefix) && name.length() > (int) std::strlen (leftoversFolderPrefix)
            && ! name.containsChar ('/') && name.getNumBytesAsUTF8() <= maxNameBytes;
    }

    bool Journal::Content::isKnown() const
    {
        return size >= 0 && size <= maxKitFileBytes && sha256.length() == sha256HexLength;
    }

    bool Journal::knowsEveryNewFile() const
    {
        if (form != Form::content)
            return true;

        for (const auto& file : newKit)
            if (file.size < 0 || file.size > maxKitFileBytes || file.sha256.length() != sha256HexLength)
                return false;

        return true;
    }

    juce::MemoryBlock journalBytes (const Journal& journal)
    {
        // A replacement's own new file without its hash could not be told apart by the next export (a journal set
        // aside keeps what the cut-off one said).
        if (journal.phase != setAsidePhase && ! journal.knowsEveryNewFile())
            return {};

        std::string out;
        out.reserve (256 + 64 * (journal.oldKit.size() + journal.newKit.size() + (size_t) journal.madeFolders.size()));
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
        out += journalTag;
        appendAttribute (out, "phase", journal.phase);
        appendAttribute (out, "base", journal.base);

        if (journal.leftovers.isNotEmpty())
            appendAttribute (out, "leftovers", journal.leftovers);

        if (journal.keptAfter.isNotEmpty())
            appendAttribute (out, "after", journal.keptAfter);

        out += ">\n";

        for (const auto& file : journal.oldKit)
        {
            out += "<OLD";
            appendAttribute (out, "folder", file.folderName);
            appendAttribute (out, "file", file.fileName);
            out += "/>\n";
        }

        for (const auto& file : journal.newKit)
        {
            out += "<NEW";
            appendAttribute (out, "folder", file.file.folderName);
            appendAttribute (out, "file", file.file.fileName);

            if (journal.form == Journal::Form::content)
            {
                appendAttribute (out, "size", juce::String (file.size));
                appendAttribute (out, "sha256", file.sha256);
            }
            else if (journal.form == Journal::Form::inode)
            {
                appendAttribute (out, "inode", juce::String (file.inode));
            }

            out += "/>\n";
        }

        for (const auto& name : journal.madeFolders)
        {
            out += "<MADE";
            appendAttribute (out, "folder", name);
            out += "/>\n";
        }

        out += "</";
        out += journalTag;
        out += ">\n";

        // A journal past the bounds, or one the reader takes differently, would leave the next export unable to
        // finish this one: it reads back as what it says, checked here.
        if (out.size() > maxJournalBytes)
            return {};

        Journal readBack;

        if (! readJournalText (out.data(), out.size(), [] (const juce::String&) { return true; }, readBack)
            || readBack.phase != journal.phase || readBack.base != journal.base || readBack.leftovers != journal.leftovers
            || readBack.keptAfter != journal.keptAfter
            || readBack.oldKit != journal.oldKit || readBack.newKit.size() != journal.newKit.size()
            || readBack.madeFolders != journal.madeFolders || readBack.namesOthers)
            return {};

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& a = readBack.newKit[i];
            const auto& b = journal.newKit[i];

            if (! (a.file == b.file) || (journal.form == Journal::Form::content && (a.size != b.size || a.sha256 != b.sha256))
                || (journal.form == Journal::Form::inode && a.inode != b.inode))
                return {};
        }

        return juce::MemoryBlock (out.data(), out.size());
    }

    bool readJournal (int fd, const IsOwnBase& isOwnBase, Journal& journal)
    {
        Bytes bytes;
        return readBytes (fd, bytes) && readJournalText (bytes.data.get(), bytes.size, isOwnBase, journal);
    }

    namespace
    {
        bool readJournalText (const char* text, size_t size, const IsOwnBase& isOwnBase, Journal& journal)
        {
            if (size > maxJournalBytes)
                return false;

            journal = {};
            // An export names each file once.
            SeenNames oldSeen, newSeen;

            // Room for every entry the text can hold, made once: growing the lists and sets entry by entry costs
            // more than reading them.
            const auto entries = (size_t) juce::jmin ((std::ptrdiff_t) Scanner::maxEntries, std::count (text, text + size, '<'));
            journal.oldKit.reserve (juce::jmin (entries, (size_t) maxEarlierKitFiles));
            oldSeen.reserve (juce::jmin (entries, (size_t) maxEarlierKitFiles));
            newSeen.reserve (juce::jmin (entries, (size_t) maxKitFiles));
            // The old kit's bases: those exports into the folder use, or, for a journal of another base, that base
            // and the cuts an export makes of it (an export cuts its own base, never lengthens it; a longer base
            // beside it is another kit's).
            const IsOwnBase isOldKitBase = [&journal, &isOwnBase] (const juce::String& base)
            {
                return journal.ownBase ? isOwnBase (base) : isCutOfBase (base, journal.base);
            };
            KitNameCheck isOwnKitName (isOldKitBase);
            const IsOwnBase isJournalBaseFunction = [&journal] (const juce::String& base) { return base == journal.base; };
            KitNameCheck isJournalKitName (isJournalBaseFunction);

            // A file spelling its slot folder otherwise than the entry names it is none an export lists so.
            const auto isKitName = [] (KitNameCheck& check, const KitFile& file)
            {
                return check (bytesOf (file.fileName), bytesOf (file.folderName));
            };

            const auto isFirst = [] (SeenNames& seen, const KitFile& file)
            {
                return seen.insert ({ bytesOf (file.folderName), bytesOf (file.fileName) }).second;
            };
            int withContent = 0, withInode = 0, olds = 0, news = 0, made = 0;
            bool atRoot = true;

            std::string lastFolderBytes;
            juce::String lastFolder;

            const auto onElement = [&] (const Element& element)
            {
                if (atRoot)
                {
                    atRoot = false;
                    journal.phase = element.get ("phase");
                    journal.base = element.get ("base");
                    journal.leftovers = element.get ("leftovers");

                    // (a value a later version adds is none of these: its leftovers are said as not told apart)
                    if (const auto after = element.get ("after");
                        juce::StringArray ({ keptAfterFinishing, keptAfterUndoing, keptAfterStaging }).contains (after))
                        journal.keptAfter = after;

                    journal.ownBase = isOwnBase (journal.base);

                    return journal.base.isNotEmpty() && ! journal.base.containsChar ('/')
                        && juce::StringArray ({ stagingPhase, forwardPhase, backPhase, keptPhase, setAsidePhase }).contains (journal.phase)
                        && (journal.phase != setAsidePhase || isLeftoversName (journal.leftovers));
                }

                // isSlotFolderName, by the bytes.
                const auto folderBytes = element.bytes ("folder");

                if (folderBytes.empty() || folderBytes[0] == '.' || folderBytes[0] == '~')
                    return false;

                // Entries of one slot folder follow each other: they share its name, checked once.
                if (folderBytes != lastFolderBytes)
                {
                    if (std::any_of (folderBytes.begin(), folderBytes.end(), [] (char c) { return c == '/' || c == '\\'; }))
                        return false;

                    lastFolderBytes.assign (folderBytes);
                    lastFolder = element.get ("folder");

                    if (lastFolderBytes.find ("\xef\xb7\x90") != std::string::npos && ! isSlotFolderName (lastFolder))
                        return false;
                }

                const auto& folderName = lastFolder;
                const KitFile file { folderName, element.get ("file") };

                if (tagIs (element.tag, "MADE"))
                {
                    if (++made > maxKitFiles)
                        return false;

                    journal.madeFolders.add (folderName);
                }
                else if (tagIs (element.tag, "OLD") && ++olds <= maxEarlierKitFiles && ! isKitName (isOwnKitName, file))
                {
                    // A journal of the export's shape that names another file is not this folder's export's.
                    journal.namesOthers = true;
                }
                else if (tagIs (element.tag, "OLD") && olds <= maxEarlierKitFiles && isFirst (oldSeen, file))
                {
                    // (what the release before this one recorded of an old file: of the shape it wrote, and unused)
                    Journal::Content content;

                    if ((element.has ("size") || element.has ("sha256")) && ! parseContent (element, content.size, content.sha256))
                        return false;

                    journal.oldKit.push_back (file);
                }
                else if (tagIs (element.tag, "NEW") && ++news <= maxKitFiles && ! isKitName (isJournalKitName, file))
                {
                    journal.namesOthers = true;
                }
                else if (tagIs (element.tag, "NEW") && news <= maxKitFiles && isFirst (newSeen, file))
                {
                    NewFile entry;
                    entry.file = file;

                    if (element.has ("size") || element.has ("sha256"))
                    {
                        // An empty hash is an earlier export's where none could be computed: read, and never matched.
                        if (! parseContent (element, entry.size, entry.sha256))
                            return false;

                        ++withContent;
                    }
                    else if (element.has ("inode"))
                    {
                        if (! parseNumber (element.get ("inode"), entry.inode))
                            return false;

                        ++withInode;
                    }

                    journal.newKit.push_back (entry);
                }
                else
                {
                    return false;
                }

                return true;
            };

            if (! Scanner (text, size).scan (onElement))
                return false;

            // An export cuts its base only as far as its longest slot folder name needs: an old kit under a cut that
            // its own folders' names do not call for (a base of 120 bytes beside slot folders of a few) is none an
            // export of the journal's base wrote.
            if (! journal.ownBase && ! journal.namesOthers)
            {
                std::unordered_map<int, int> longestFolderOfCut;
                const auto baseBytes = (int) journal.base.getNumBytesAsUTF8();

                for (const auto& file : journal.oldKit)
                {
                    const auto folderBytes = (int) file.folderName.getNumBytesAsUTF8();
                    // base, "_", the folder, then "_vNN_rrNN.wav"
                    const auto cut = (int) file.fileName.getNumBytesAsUTF8() - 1 - folderBytes - 13;

                    if (cut < baseBytes)
                        longestFolderOfCut[cut] = juce::jmax (longestFolderOfCut[cut], folderBytes);
                }

                for (const auto& [cut, longest] : longestFolderOfCut)
                    if ((int) cutToBytes (journal.base, juce::jmax (minBaseCutBytes, maxNamePairBytes - longest)).getNumBytesAsUTF8() != cut)
                        journal.namesOthers = true;
            }

            const auto newFiles = (int) journal.newKit.size();

            if (withContent == newFiles)
                journal.form = Journal::Form::content;
            else if (withInode == newFiles)
                journal.form = Journal::Form::inode;
            else if (withContent == 0 && withInode == 0)
                journal.form = Journal::Form::place;
            else
                return false;

            return true;
        }
    }
}
