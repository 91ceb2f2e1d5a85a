// Feeds arbitrary bytes to the framework's text code: every way bytes become a String, then what the
// plug-in does with names, paths and preset text (search, replace, tokens, files, URLs, streams).
//
// Beyond not crashing (ASan and UBSan watch every access; raw text sits in heap blocks of exactly
// its size, so a read past it is caught), every String must hold well-formed UTF-8 that equals the
// strict decoder's reading of the bytes it came from: each byte that is not part of a well-formed
// sequence reads as U+FFFD. An operation given raw bytes must agree with the same operation given
// the String made from them, and conversions to other encodings and escapings must come back equal.
//
// Input: up to four byte strings split at '|': the text, a second operand (needle, child path,
// separator), a third (replacement, break or trim characters) and bytes for indices and sizes.
// Without a second or third, slices of the text cut at arbitrary bytes stand in.

#include "Utf8.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void expect (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "text_fuzzer: %s\n", what);
        std::abort();
    }
}

// The bytes in heap blocks of exactly their size, without and with a terminating null.
struct RawText
{
    explicit RawText (std::string_view source)
        : size (source.size()), exact (new char[source.size()]), terminated (new char[source.size() + 1])
    {
        std::copy (source.begin(), source.end(), exact.get());
        std::copy (source.begin(), source.end(), terminated.get());
        terminated[size] = 0;
    }

    const juce::uint8* bytes() const { return reinterpret_cast<const juce::uint8*> (exact.get()); }
    juce::StringRef ref() const { return juce::StringRef (terminated.get()); }

    std::size_t size;
    std::unique_ptr<char[]> exact, terminated;
};

// The strict decoder's reading of bytes up to a null, the size or maxChars characters: well-formed
// sequences as they are, every other byte as U+FFFD.
std::string normalise (const juce::uint8* bytes, std::size_t size, std::size_t maxChars = SIZE_MAX)
{
    std::string out;
    for (std::size_t i = 0, n = 0; i < size && bytes[i] != 0 && n < maxChars; ++n)
    {
        const auto start = i;
        if (gravlok::utf8::next (bytes, size, i) == gravlok::utf8::kMalformed)
            gravlok::utf8::append (out, gravlok::utf8::kReplacement);
        else
            out.append (reinterpret_cast<const char*> (bytes + start), i - start);
    }
    return out;
}

void appendScalar (std::string& out, juce::uint32 c)
{
    gravlok::utf8::append (out, gravlok::utf8::isScalarValue (c) ? c : gravlok::utf8::kReplacement);
}

// UTF-16 up to a null unit: a high surrogate followed by a low one is a pair, any other surrogate
// U+FFFD.
std::string decodeUtf16 (const juce::uint16* units, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && units[i] != 0; ++i)
    {
        juce::uint32 c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (juce::uint32) (units[++i] - 0xDC00);
        appendScalar (out, c);
    }
    return out;
}

// What createStringFromData makes of the bytes: UTF-16 after its byte order mark, UTF-8 (after
// its mark, if any) when it is well-formed, else Windows-1252; a single byte is that code point.
std::string fromUnknownData (const juce::uint8* bytes, std::size_t size)
{
    std::string out;
    if (size == 1)
    {
        if (bytes[0] != 0)
            appendScalar (out, bytes[0]);
        return out;
    }
    if (size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)))
    {
        std::vector<juce::uint16> units;
        for (std::size_t i = 2; i + 1 < size; i += 2)
            units.push_back (bytes[0] == 0xFE ? (juce::uint16) ((bytes[i] << 8) | bytes[i + 1])
                                              : (juce::uint16) ((bytes[i + 1] << 8) | bytes[i]));
        return decodeUtf16 (units.data(), units.size());
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }
    std::size_t end = 0;
    while (end < size && bytes[end] != 0)
        ++end;
    if (gravlok::utf8::isValid (reinterpret_cast<const char*> (bytes), end))
        return std::string (reinterpret_cast<const char*> (bytes), end);
    for (std::size_t i = 0; i < end; ++i)
        appendScalar (out, (juce::uint32) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));
    return out;
}

// Every String holds well-formed UTF-8 whose byte count is what the String reports, and its length
// counts the code points (the bytes that are not continuation bytes).
void check (const juce::String& s)
{
    const auto* raw = s.toRawUTF8();
    const auto numBytes = s.getNumBytesAsUTF8();
    expect (numBytes == std::strlen (raw), "getNumBytesAsUTF8 differs from the text's length");
    expect (gravlok::utf8::isValid (raw, numBytes), "a String holds malformed UTF-8");
    int codePoints = 0;
    for (std::size_t i = 0; i < numBytes; ++i)
        codePoints += (raw[i] & 0xC0) != 0x80 ? 1 : 0;
    expect (s.length() == codePoints, "length() differs from the number of code points");
}

// copyToUTF16 or copyToUTF32 (`copy`) into the size it asks for gives the String back; into a buffer
// of `small` units it gives a well-formed start of it.
template <typename CharPointer, typename Copy>
void checkCopyTo (const juce::String& s, std::size_t small, Copy copy)
{
    using Unit = typename CharPointer::CharType;
    const auto needed = copy (static_cast<Unit*> (nullptr), 0);
    std::unique_ptr<Unit[]> all (new Unit[needed / sizeof (Unit)]), part (new Unit[small + 1]);
    copy (all.get(), needed);
    expect (juce::String (CharPointer (all.get())) == s, "copyToUTF16/32 into the size it asks for");
    copy (part.get(), (small + 1) * sizeof (Unit));
    const juce::String copied (CharPointer (part.get()));
    check (copied);
    expect (s.startsWith (copied), "copyToUTF16/32 into a small buffer");
}

void expectText (const juce::String& s, const std::string& expected, const char* what)
{
    check (s);
    expect (expected == s.toRawUTF8(), what);
}

// Every way in for 8-bit text reads the bytes by the same rule.
juce::String fromBytes (const RawText& text, std::size_t maxChars, std::size_t cutA, std::size_t cutB)
{
    const auto expected = normalise (text.bytes(), text.size);
    const auto* start = text.exact.get();
    const auto* end = start + text.size;

    expectText (juce::String::fromUTF8 (start, (int) text.size), expected, "fromUTF8 with a length");
    expectText (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)), expected,
                "String (start, end)");
    expectText (juce::String (std::string (start, text.size)), expected, "String (std::string)");
    // A cut anywhere, empty or at the very end: nothing outside it may be read.
    const auto from = cutA % (text.size + 1);
    const auto to = from + cutB % (text.size - from + 1);
    expectText (juce::String (juce::CharPointer_UTF8 (start + from), juce::CharPointer_UTF8 (start + to)),
                normalise (text.bytes() + from, to - from), "String (start, end) of a cut");
    expectText (juce::String (juce::CharPointer_UTF8 (text.terminated.get())), expected, "String (CharPointer_UTF8)");
    expectText (juce::String (text.ref()), expected, "String (StringRef)");
    expectText (juce::String::fromUTF8 (text.terminated.get()), expected, "fromUTF8 to the null");
    expectText (juce::String (juce::CharPointer_UTF8 (text.terminated.get()), maxChars),
                normalise (text.bytes(), text.size, maxChars), "String (CharPointer_UTF8, maxChars)");

    juce::String appended ("Kick ");
    appended += text.terminated.get();
    expectText (appended, "Kick " + expected, "operator+= (const char*)");
    appended = "Kick ";
    appended.appendCharPointer (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
    expectText (appended, "Kick " + expected, "appendCharPointer (start, end)");

    juce::MemoryInputStream in (start, text.size, false);
    expectText (in.readString(), expected, "InputStream::readString");

    expectText (juce::String::createStringFromData (start, (int) text.size), fromUnknownData (text.bytes(), text.size),
                "createStringFromData");
    return juce::String (text.ref());
}

// The same bytes as UTF-16 and UTF-32 units, with and without a terminating null.
void fromUnits (const RawText& text)
{
    using Utf16 = juce::CharPointer_UTF16::CharType;
    const auto count16 = text.size / 2;
    std::vector<juce::uint16> units16 (count16);
    std::unique_ptr<Utf16[]> exact16 (new Utf16[count16]), terminated16 (new Utf16[count16 + 1]);
    for (std::size_t i = 0; i < count16; ++i)
    {
        units16[i] = (juce::uint16) (text.bytes()[2 * i] | (text.bytes()[2 * i + 1] << 8));
        exact16[i] = terminated16[i] = (Utf16) units16[i];
    }
    terminated16[count16] = 0;
    const auto expected16 = decodeUtf16 (units16.data(), count16);

    expectText (juce::String (juce::CharPointer_UTF16 (terminated16.get())), expected16, "String (CharPointer_UTF16)");
    const juce::CharPointer_UTF16 start16 (exact16.get()), end16 (exact16.get() + count16);
    expectText (juce::String (start16, end16), expected16, "String (CharPointer_UTF16 start, end)");
    juce::String appended ("Kick ");
    appended.appendCharPointer (start16, end16);
    expectText (appended, "Kick " + expected16, "appendCharPointer (UTF-16 start, end)");

    const auto count32 = text.size / 4;
    std::string expected32;
    std::unique_ptr<juce::juce_wchar[]> exact32 (new juce::juce_wchar[count32]),
                                        terminated32 (new juce::juce_wchar[count32 + 1]);
    for (std::size_t i = 0; i < count32; ++i)
    {
        juce::uint32 unit = 0;
        for (int k = 3; k >= 0; --k)
            unit = (unit << 8) | text.bytes()[4 * i + (std::size_t) k];
        exact32[i] = terminated32[i] = (juce::juce_wchar) unit;
    }
    terminated32[count32] = 0;
    for (std::size_t i = 0; i < count32 && exact32[i] != 0; ++i)
        appendScalar (expected32, (juce::uint32) exact32[i]);

    expectText (juce::String (juce::CharPointer_UTF32 (terminated32.get())), expected32, "String (CharPointer_UTF32)");
    expectText (juce::String (juce::CharPointer_UTF32 (exact32.get()), juce::CharPointer_UTF32 (exact32.get() + count32)),
                expected32, "String (CharPointer_UTF32 start, end)");
}

// Conversions to other encodings, into buffers of any size, through escaping and streams.
void roundTrips (const juce::String& s, juce::uint8 param)
{
    expect (juce::String (s.toUTF16()) == s, "round trip through UTF-16");
    expect (juce::String (s.toUTF32()) == s, "round trip through UTF-32");
    expect (juce::String (s.toWideCharPointer()) == s, "round trip through wchar_t");

    const auto escaped = juce::URL::addEscapeChars (s, (param & 1) != 0, (param & 2) != 0);
    check (escaped);
    expect (juce::URL::removeEscapeChars (escaped) == s, "addEscapeChars then removeEscapeChars");
    check (juce::URL::removeEscapeChars (s));

    // The whole text into a buffer of the size asked for, then the part that fits a smaller one.
    const auto small = (std::size_t) (param % 9);
    {
        const auto needed = s.copyToUTF8 (nullptr, 0);
        expect (needed == s.getNumBytesAsUTF8() + 1, "copyToUTF8 asks for a different size");
        std::unique_ptr<char[]> all (new char[needed]), part (new char[small + 1]);
        expect (s.copyToUTF8 (all.get(), needed) == needed && s == juce::CharPointer_UTF8 (all.get()),
                "copyToUTF8 into the size it asks for");
        const auto written = s.copyToUTF8 (part.get(), small + 1);
        expect (written >= 1 && written <= small + 1 && part[written - 1] == 0, "copyToUTF8 into a small buffer");
        expect (s.startsWith (juce::String::fromUTF8 (part.get(), (int) written - 1))
                    && gravlok::utf8::isValid (part.get(), written - 1),
                "copyToUTF8 cuts a character");
    }
    checkCopyTo<juce::CharPointer_UTF16> (s, small, [&] (auto* dest, std::size_t bytes) { return s.copyToUTF16 (dest, bytes); });
    checkCopyTo<juce::CharPointer_UTF32> (s, small, [&] (auto* dest, std::size_t bytes) { return s.copyToUTF32 (dest, bytes); });

    juce::MemoryOutputStream out;
    out.writeString (s);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    expect (in.readString() == s, "writeString then readString");

    // (OutputStream::writeText as UTF-16 writes only the low 16 bits of a character past U+FFFF,
    // so the units come from toUTF16.)
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xFF);
    utf16.writeByte ((char) 0xFE);
    for (auto* unit = s.toUTF16().getAddress(); *unit != 0; ++unit)
        utf16.writeShort (*unit);
    expect (juce::String::createStringFromData (utf16.getData(), (int) utf16.getDataSize()) == s,
            "UTF-16 with a byte order mark through createStringFromData");
}

// A piece cut from the text is found where it was cut.
void search (const juce::String& s, int start, int end)
{
    expect (s.substring (0, s.length()) == s, "substring (0, length())");
    const auto piece = s.substring (start, end);
    check (piece);
    expect (piece.length() == end - start, "substring has the wrong length");
    expect (s.substring (0, start) + s.substring (start) == s, "the two sides of a cut make the text");
    if (piece.isEmpty())
        return;

    const auto first = s.indexOf (piece);
    const auto last = s.lastIndexOf (piece);
    expect (first >= 0 && first <= start && last >= start, "indexOf/lastIndexOf miss a piece of the text");
    expect (s.substring (first, first + piece.length()) == piece && s.substring (last, last + piece.length()) == piece,
            "indexOf/lastIndexOf point at something else");
    const auto firstIgnoringCase = s.indexOfIgnoreCase (piece);
    expect (firstIgnoringCase >= 0 && firstIgnoringCase <= first, "indexOfIgnoreCase misses a piece of the text");
    expect (s.lastIndexOfIgnoreCase (piece) >= last, "lastIndexOfIgnoreCase misses a piece of the text");
    expect (s.indexOf (start, piece) == start, "indexOf from the cut");
    expect (s.substring (start).startsWith (piece) && s.substring (0, end).endsWith (piece),
            "startsWith/endsWith miss a piece of the text");
}

int sign (int n)
{
    return (n > 0) - (n < 0);
}

// Raw bytes as an operand read as the String made from them would.
void rawOperands (const juce::String& s, const RawText& rawText, const RawText& rawB, const juce::String& b,
                  const RawText& rawC, const juce::String& c, const std::vector<juce::uint8>& params)
{
    const auto rb = rawB.ref();
    const auto rc = rawC.ref();

    expect (s.indexOf (rb) == s.indexOf (b) && s.lastIndexOf (rb) == s.lastIndexOf (b)
                && s.indexOfIgnoreCase (rb) == s.indexOfIgnoreCase (b)
                && s.lastIndexOfIgnoreCase (rb) == s.lastIndexOfIgnoreCase (b)
                && s.indexOf (params[0] % 8, rb) == s.indexOf (params[0] % 8, b),
            "indexOf with raw bytes");
    expect ((s == rb) == (s == b) && sign (s.getCharPointer().compare (rb.text)) == sign (s.compare (b))
                && s.compareNatural (rb) == s.compareNatural (b)
                && s.compareNatural (rb, true) == s.compareNatural (b, true)
                && s.equalsIgnoreCase (rb) == s.equalsIgnoreCase (b)
                && sign (s.getCharPointer().compareIgnoreCase (rb.text)) == sign (s.compareIgnoreCase (b)),
            "comparison with raw bytes");
    expect (s.startsWith (rb) == s.startsWith (b) && s.startsWithIgnoreCase (rb) == s.startsWithIgnoreCase (b)
                && s.endsWith (rb) == s.endsWith (b) && s.endsWithIgnoreCase (rb) == s.endsWithIgnoreCase (b),
            "startsWith/endsWith with raw bytes");

    const bool ignoreCase = (params[1] & 1) != 0;
    const bool include = (params[1] & 2) != 0;
    expect (s.upToFirstOccurrenceOf (rb, include, ignoreCase) == s.upToFirstOccurrenceOf (b, include, ignoreCase)
                && s.fromLastOccurrenceOf (rb, include, ignoreCase) == s.fromLastOccurrenceOf (b, include, ignoreCase),
            "upToFirstOccurrenceOf/fromLastOccurrenceOf with raw bytes");
    expect (s.trimCharactersAtStart (rc) == s.trimCharactersAtStart (c)
                && s.trimCharactersAtEnd (rc) == s.trimCharactersAtEnd (c),
            "trimCharacters with raw bytes");

    // Each replacement copies the whole text: a bound on the work keeps every input quick.
    const auto matches = (juce::int64) (s.length() / juce::jmax (1, b.length()));
    if (matches * (s.length() + matches * c.length()) <= (1 << 22))
    {
        const auto replaced = s.replace (rb, rc, ignoreCase);
        check (replaced);
        expect (replaced == s.replace (b, c, ignoreCase), "replace with raw bytes");
    }
    const auto index = params[2] % (s.length() + 1);
    const auto count = params[3] % (s.length() - index + 1);
    const auto section = s.replaceSection (index, count, rc);
    check (section);
    expect (section == s.replaceSection (index, count, c), "replaceSection with raw bytes");

    const char* rawSecond = rawB.terminated.get();
    const auto joined = s + rawSecond;
    expectText (joined, std::string (s.toRawUTF8()) + b.toRawUTF8(), "operator+ (String, const char*)");

    const auto times = params[4] % 4;
    juce::String repeated;
    for (int i = 0; i < times; ++i)
        repeated += b;
    expectText (juce::String::repeatedString (rb, times), repeated.toRawUTF8(), "repeatedString with raw bytes");

    juce::MemoryOutputStream out;
    out << rb;
    expect (juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize()) == b,
            "OutputStream << StringRef");

    // Tokens with break and quote characters from the input, joined with a raw separator.
    const auto tokens = juce::StringArray::fromTokens (rawText.ref(), rb, rc);
    expect (tokens == juce::StringArray::fromTokens (s, b, c), "addTokens with raw bytes");
    for (const auto& token : tokens)
        check (token);
    const auto joinedTokens = tokens.joinIntoString (rc);
    check (joinedTokens);
    expect (joinedTokens == tokens.joinIntoString (c), "joinIntoString with a raw separator");
    expect (juce::StringArray::fromLines (rawText.ref()) == juce::StringArray::fromLines (s), "addLines with raw bytes");

    const auto number = juce::CharacterFunctions::getDoubleValue (juce::CharPointer_UTF8 (rawText.terminated.get()));
    const auto stringNumber = s.getDoubleValue();
    expect (number == stringNumber || (std::isnan (number) && std::isnan (stringNumber)), "getDoubleValue on raw bytes");
    [[maybe_unused]] volatile juce::int64 sink = s.getIntValue();
    sink = s.getLargeIntValue();
    sink = s.getHexValue32();
    sink = s.hashCode();
    sink = s.hashCode64();
}

void caseAndTrim (const juce::String& s)
{
    const auto upper = s.toUpperCase();
    const auto lower = s.toLowerCase();
    check (upper);
    check (lower);
    expect (upper.length() == s.length() && lower.length() == s.length(), "changing case changes the length");

    const auto trimmed = s.trim();
    check (trimmed);
    check (s.trimStart());
    check (s.trimEnd());
    expect (trimmed == s.trimStart().trimEnd() && s.contains (trimmed), "trim");
}

// Names starting with '~' name a user's home folder: looking that up is no business of this test.
bool isHomeName (const juce::String& name)
{
    return name.startsWithChar ('~');
}

// A file named by the text, in a folder that does not exist: nothing is written or created.
void files (const juce::String& s, const RawText& rawText, const RawText& rawB, const juce::String& b,
            const RawText& rawC)
{
    if (isHomeName (s))
        return;

    const juce::File folder ("/gravlok-text-fuzz/presets");
    const auto file = folder.getChildFile (rawText.ref());
    expect (file == folder.getChildFile (s), "getChildFile with raw bytes");

    const auto name = file.getFileName();
    const auto extension = file.getFileExtension();
    const auto stem = file.getFileNameWithoutExtension();
    const auto parent = file.getParentDirectory();
    check (file.getFullPathName());
    check (name);
    check (extension);
    check (stem);
    check (parent.getFullPathName());
    expect (name.endsWith (extension) && name.startsWith (stem), "a file's name, stem and extension disagree");
    if (! isHomeName (name))
        check (file.withFileExtension (rawC.ref()).getFullPathName());

    if (! isHomeName (b))
    {
        const auto child = file.getChildFile (rawB.ref());
        expect (child == file.getChildFile (b), "getChildFile with a raw relative path");
        check (child.getFullPathName());
        check (child.getRelativePathFrom (file));
        check (file.getRelativePathFrom (child));
    }

    const juce::URL url (file);
    check (url.toString (true));
    check (url.getLocalFile().getFullPathName());

    // Inside the folder a file is its parent's child of its name and comes back from its file URL.
    // (Outside it the framework's own path rules get in the way: "//name" keeps both slashes while
    // its parent is "/", and a file URL's first folder comes back with a '+' escaped again.)
    if (file.isAChildOf (folder) && name != "." && name != ".." && ! isHomeName (name))
    {
        expect (parent.getChildFile (name) == file, "a file is not its parent's child of its name");
        expect (url.getLocalFile() == file, "a file through a file URL and back");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Longer inputs find nothing new; they only make each run slower.
    if (size > (1 << 16))
        return 0;

    std::vector<std::string_view> parts;
    std::string_view rest (reinterpret_cast<const char*> (data), size);
    while (parts.size() < 3)
    {
        const auto bar = rest.find ('|');
        if (bar == std::string_view::npos)
            break;
        parts.push_back (rest.substr (0, bar));
        rest.remove_prefix (bar + 1);
    }
    parts.push_back (rest);

    const auto text = parts[0];
    const auto paramBytes = parts.size() > 3 ? parts[3] : text;
    std::vector<juce::uint8> params (8, 0);
    for (std::size_t i = 0; i < params.size() && ! paramBytes.empty(); ++i)
        params[i] = (juce::uint8) paramBytes[i % paramBytes.size()];

    // Stand-ins cut from the text at arbitrary bytes, so they may split a sequence.
    const auto second = parts.size() > 1 ? parts[1] : text.substr (text.size() / 3, text.size() / 3 + 1);
    const auto third = parts.size() > 2 ? parts[2]
                                        : text.substr (text.size() - juce::jmin<std::size_t> (text.size(), 2));

    const RawText rawText (text), rawB (second), rawC (third);
    const auto s = fromBytes (rawText, params[5], params[3], params[4]);
    const auto b = fromBytes (rawB, params[6], params[0], params[1]);
    const auto c = fromBytes (rawC, params[7], params[2], params[3]);
    fromUnits (rawText);

    roundTrips (s, params[0]);
    const auto length = s.length();
    const auto start = params[1] % (length + 1);
    search (s, start, start + params[2] % (length - start + 1));
    rawOperands (s, rawText, rawB, b, rawC, c, params);
    caseAndTrim (s);
    files (s, rawText, rawB, b, rawC);
    return 0;
}
