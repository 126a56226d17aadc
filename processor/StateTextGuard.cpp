#include "StateTextGuard.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace util
{
namespace
{
// JUCE's UTF-8 iteration trusts lead bytes: a multi-byte sequence that is cut short or malformed
// makes its XML parser step over the text's terminating zero and read past the end of the string.
// It also decodes overlong forms, in which '<', '&' or a quote could hide from the scan below.
bool isUtf8 (const juce::uint8* text, int length) noexcept
{
    for (int i = 0; i < length;)
    {
        const auto lead = text[i];
        const int extra = lead < 0x80                    ? 0
                          : lead >= 0xc2 && lead <= 0xdf ? 1
                          : lead >= 0xe0 && lead <= 0xef ? 2
                          : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                         : -1;

        if (extra < 0 || i + extra >= length)
            return false;

        if (extra > 0)
        {
            // No overlong form, no surrogate, nothing above U+10FFFF.
            const int low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
            const int high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

            if (text[i + 1] < low || text[i + 1] > high)
                return false;
        }

        for (int k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// Walks a state text the way JUCE's XmlDocument reads it (parseDocumentElement, readNextElement,
// readChildElements, readQuotedString, skipNextWhiteSpace) and refuses it where that reader would
// meet a DTD, a reference or too deep a nesting. Where the two could read the text differently (a
// character outside ASCII, or a control character, where the reader looks for space or a name)
// or where the reader reports an error, it refuses as well. Where the reader runs out of text it
// stops: after that the reader opens no element and expands no reference.
class Scanner final
{
public:
    Scanner (const char* text, int length) noexcept
        : p (text)
        , end (text + length)
    {
    }

    bool isSafe() noexcept
    {
        skipSpaceAndMarkup();

        if (!finished() && startsWith ("<!DOCTYPE"))
            refused = true;

        readElement (1);
        return !refused;
    }

private:
    bool finished() const noexcept { return stopped || refused; }

    char at (int offset) const noexcept { return offset < end - p ? p[offset] : '\0'; }

    bool startsWith (const char* marker) const noexcept
    {
        const auto length = (std::ptrdiff_t) std::strlen (marker);
        return end - p >= length && std::memcmp (p, marker, (size_t) length) == 0;
    }

    // Moves past the next occurrence of the marker; false when there is none.
    bool skipPast (const char* marker) noexcept
    {
        const auto length = (std::ptrdiff_t) std::strlen (marker);

        for (auto* q = p; end - q >= length; ++q)
            if (std::memcmp (q, marker, (size_t) length) == 0)
            {
                p = q + length;
                return true;
            }

        return false;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // The reader asks the C library whether other characters are space or letters, and the answer
    // depends on the platform and the locale.
    static bool isUnclear (char c) noexcept
    {
        const auto u = (juce::uint8) c;
        return u >= 0x80 || (u < 0x20 && !isSpace (c));
    }

    static bool isNameCharacter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';
    }

    void skipName() noexcept
    {
        while (p < end && isNameCharacter (*p))
            ++p;
    }

    // skipNextWhiteSpace: space, comments and processing instructions.
    void skipSpaceAndMarkup() noexcept
    {
        for (;;)
        {
            while (p < end && isSpace (*p))
                ++p;

            if (p == end)
            {
                stopped = true;
                return;
            }

            if (*p == '<' && at (1) == '!' && at (2) == '-' && at (3) == '-')
            {
                p += 4;
                stopped = !skipPast ("-->");
            }
            else if (*p == '<' && at (1) == '?')
            {
                p += 2;
                stopped = !skipPast ("?>");
            }
            else
            {
                return;
            }

            if (stopped)
                return;
        }
    }

    void skipSpaceInTag() noexcept
    {
        skipSpaceAndMarkup();

        if (!finished() && isUnclear (*p))
            refused = true;
    }

    // readNextElement; depth counts the elements open with this one.
    void readElement (int depth) noexcept
    {
        skipSpaceInTag();

        if (finished())
            return;

        if (*p != '<')
        {
            stopped = true; // no element at all
            return;
        }

        if (depth > maxStateElementDepth)
        {
            refused = true;
            return;
        }

        ++p;

        if (!isNameCharacter (at (0)))
        {
            skipSpaceInTag();

            if (finished())
                return;

            if (!isNameCharacter (*p))
            {
                refused = true; // no tag name
                return;
            }
        }

        skipName();

        for (;;)
        {
            skipSpaceInTag();

            if (finished())
                return;

            if (*p == '/' && at (1) == '>')
            {
                p += 2;
                return;
            }

            if (*p == '>')
            {
                ++p;
                readChildren (depth);
                return;
            }

            if (!isNameCharacter (*p))
            {
                refused = true; // an illegal character in the tag
                return;
            }

            skipName();
            skipSpaceInTag();

            if (finished())
                return;

            if (*p != '=')
            {
                refused = true;
                return;
            }

            ++p;
            skipSpaceInTag();

            if (finished())
                return;

            // Without a quote the reader ends the element here, and no error.
            if (*p != '"' && *p != '\'')
                return;

            readQuoted();

            if (finished())
                return;
        }
    }

    void readQuoted() noexcept
    {
        const char quote = *p++;

        for (; p < end; ++p)
        {
            if (*p == quote)
            {
                ++p;
                return;
            }

            if (*p == '&')
            {
                refused = true;
                return;
            }
        }

        stopped = true;
    }

    // readChildElements of an element at the given depth, up to its closing tag.
    void readChildren (int depth) noexcept
    {
        for (;;)
        {
            const auto* textStart = p;
            skipSpaceAndMarkup();

            if (finished())
                return;

            if (*p == '<')
            {
                if (at (1) == '/')
                {
                    // The reader moves past the next '>', if there is one, and ends the element.
                    skipPast (">");
                    return;
                }

                if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    stopped = !skipPast ("]]>");
                }
                else
                {
                    readElement (depth + 1);
                }

                if (finished())
                    return;

                continue;
            }

            // Text, read again from before the space.
            p = textStart;
            readText();

            if (finished())
                return;

            // A processing instruction right at the start of the text: the reader would take the
            // same steps for ever.
            if (p == textStart)
            {
                refused = true;
                return;
            }
        }
    }

    void readText() noexcept
    {
        for (;;)
        {
            if (p == end)
            {
                stopped = true;
                return;
            }

            if (*p == '&')
            {
                refused = true;
                return;
            }

            if (*p == '<')
            {
                if (at (1) != '!' || at (2) != '-' || at (3) != '-')
                    return;

                p += 4;

                if (!skipPast ("-->"))
                {
                    stopped = true;
                    return;
                }

                continue;
            }

            ++p;
        }
    }

    const char* p;
    const char* const end;
    bool stopped = false;
    bool refused = false;
};
} // namespace

bool isStateTextSafeToParse (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // refused by getXmlFromBinary before any text is read

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (storedLength <= 0)
        return true;

    const auto* text = bytes + 8;
    const int available = juce::jmin (sizeInBytes - 8, storedLength);
    int length = 0;

    while (length < available && text[length] != 0)
        if (++length > maxStateTextLength)
            return false;

    return isUtf8 (text, length) && Scanner (reinterpret_cast<const char*> (text), length).isSafe();
}
} // namespace util
