#include "StateFormat.h"
#include "StateTextGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A block as the writer makes it: magic, stored length, text, zero byte.
std::vector<char> stateBlock (const std::string& text, int storedLength)
{
    std::vector<char> block (8 + text.size() + 1, '\0');
    std::memcpy (block.data(), "VC2!", 4);
    const auto length = (juce::uint32) storedLength;

    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);

    std::memcpy (block.data() + 8, text.data(), text.size());
    return block;
}

bool isSafe (const std::string& text)
{
    const auto block = stateBlock (text, (int) text.size() + 1);
    return util::isStateTextSafeToParse (block.data(), (int) block.size());
}

std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}
} // namespace

TEST (StateFormat, ReadNumberBoundsLongExponents)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* text;
        double expected;
    };

    const Case cases[] = {
        // Up to six exponent digits go to JUCE's reader unchanged.
        {"1e999999", infinity},
        {"1e-999999", 0.0},
        {"2.5e+000003", 2500.0},
        // Seven digits and more are shortened to six; the magnitude stays infinite or zero.
        {"1e1234567", infinity},
        {"-2.5e1234567", -infinity},
        {"0.5e12345678901234", infinity},
        {"0.5e-12345678901234", 0.0},
        {"1e+99999999999999xyz", infinity},
        // Leading zeros of an exponent are no digits of its size.
        {"0.5E-00000000000000001", 0.05},
        {"  -4.5e000000000002", -450.0},
        // Text without an exponent reads as JUCE reads it.
        {"0.25", 0.25},
        {"word", 0.0},
    };

    for (const auto& c : cases)
    {
        juce::XmlElement xml ("MYPLUGINSETTINGS");
        xml.setAttribute ("dbPosi", c.text);
        EXPECT_EQ (util::readNumber (xml, "dbPosi", 7.0), c.expected) << c.text;
    }
}

TEST (StateFormat, ReadNumberGivesTheDefaultForAMissingAttribute)
{
    juce::XmlElement xml ("MYPLUGINSETTINGS");
    xml.setAttribute ("dbPosi", "0.5");
    EXPECT_EQ (util::readNumber (xml, "dbNega", 7.0), 7.0);
    EXPECT_EQ (util::readNumber (xml, "dbposi", 7.0), 7.0);
}

TEST (StateTextGuard, AcceptsWhatThePluginWritesAndRefusesTheRest)
{
    const std::string written =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MYPLUGINSETTINGS dbEnable=\"1\" "
        "dbPosi=\"0.5\"/>\n";

    struct Case
    {
        const char* name;
        std::string text;
        bool safe;
    };

    const Case cases[] = {
        {"written", written, true},
        {"non-ASCII UTF-8 in a value", "<S a=\"\xc3\xa9\xe3\x81\x82\xf0\x9f\x8e\xb8\"/>", true},
        {"nested to the limit", nested (util::maxStateElementDepth), true},
        {"nested one deeper", nested (util::maxStateElementDepth + 1), false},
        {"overlong less-than sign", "<S>\xc0\xbc</S>", false},
        {"surrogate", "<S a=\"\xed\xa0\x80\"/>", false},
        {"above U+10FFFF", "<S a=\"\xf4\x90\x80\x80\"/>", false},
        {"sequence cut at the end", "<S/>\xe3\x81", false},
        {"document type", "<!DOCTYPE S><S/>", false},
        {"entity reference", "<S a=\"&amp;\"/>", false},
        {"character reference", "<S>&#65;</S>", false},
        {"at the length limit", "<S a=\"" + std::string ((size_t) util::maxStateTextLength - 9, 'x') + "\"/>",
         true},
        {"one byte longer", "<S a=\"" + std::string ((size_t) util::maxStateTextLength - 8, 'x') + "\"/>",
         false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSafe (c.text), c.safe) << c.name;
}

TEST (StateTextGuard, ReadsOnlyTheTextThatJuceWouldRead)
{
    // Nothing past the zero byte or the stored length is read by JUCE, so nothing there is refused.
    const std::string refused = "\xc0\xbc<!DOCTYPE S>";
    const auto afterZero = stateBlock (std::string ("<S/>") + '\0' + refused, 64);
    EXPECT_TRUE (util::isStateTextSafeToParse (afterZero.data(), (int) afterZero.size()));

    const auto pastStoredLength = stateBlock ("<S/>" + refused, 4);
    EXPECT_TRUE (util::isStateTextSafeToParse (pastStoredLength.data(), (int) pastStoredLength.size()));

    const auto withinStoredLength = stateBlock ("<S/>" + refused, 6);
    EXPECT_FALSE (util::isStateTextSafeToParse (withinStoredLength.data(), (int) withinStoredLength.size()));

    // Blocks that getXmlFromBinary refuses before reading any text are left to it.
    EXPECT_TRUE (util::isStateTextSafeToParse (nullptr, 0));
    EXPECT_TRUE (util::isStateTextSafeToParse ("VC2!", 4));
}
