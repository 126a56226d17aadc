/*
 * Tests how the processor saves and restores its state: the exact bytes that getStateInformation
 * writes, how each attribute text reads back through setStateInformation, and which cut, malformed
 * or hostile blocks leave the parameters unchanged. Blocks are built as the writer lays them out:
 * the magic "VC2!", a four-byte little-endian text length, the XML text and a zero byte. Every
 * restore goes through an exactly sized heap copy. Restore tests first set all eight parameters
 * with setAll and then compare the values read back with an expected array. Mutation runs and the
 * parameterised hostile texts check that no restore crashes or leaves a value outside 0..1.
 */
#include "ProcessorTestHelpers.h"
#include "StateTextGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Copies the whole block, the trailing zero byte included; the pointer-and-size constructor keeps
// any zero bytes inside it as well.
std::string save (SkarvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Restores from a heap copy of exactly the given size, so that any read past the end is caught.
void restore (SkarvelAudioProcessor& processor, const std::string& bytes)
{
    // An empty string is handed on as a null pointer with size 0, since there is no first byte to
    // copy.
    if (bytes.empty())
    {
        processor.setStateInformation (nullptr, 0);
        return;
    }

    const auto copy = std::make_unique<char[]> (bytes.size());
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    processor.setStateInformation (copy.get(), (int) bytes.size());
}

// Lowest byte first, as the block header stores its length; for example, 300 gives the bytes 2C 01
// 00 00.
std::string littleEndian (std::uint32_t value)
{
    std::string bytes (4, '\0');

    for (int i = 0; i < 4; ++i)
        bytes[(size_t) i] = (char) ((value >> (8 * i)) & 0xff);

    return bytes;
}

// A block as the writer makes it: magic, text length, text, zero byte.
std::string blockOf (const std::string& text)
{
    // The stored length counts the text only, not the zero byte, so a 162-byte text makes a block
    // of 4 + 4 + 162 + 1 = 171 bytes.
    return "VC2!" + littleEndian ((std::uint32_t) text.size()) + text + std::string (1, '\0');
}

// The text between the quotes of an attribute in a saved block.
std::string attributeText (const std::string& block, const std::string& name)
{
    // Searching for a space, the name and =" matches whole attribute names only, so dbPosi is not
    // found inside a longer name ending in it; a name that is absent gives the marker text.
    const auto start = block.find (" " + name + "=\"");

    if (start == std::string::npos)
        return "<missing>";

    // Three characters past the name skip the space, the equals sign and the opening quote.
    // Without a closing quote, find gives npos and substr takes the rest of the block.
    const auto valueStart = start + name.size() + 3;
    return block.substr (valueStart, block.find ('"', valueStart) - valueStart);
}

// Two distinct full states: the one the processor holds before a restore, and the one stored.
// Links are off in the stored one, so that every continuous value arrives as stored. The stored
// values are ones that the 0.001 grid holds exactly.
const std::array<float, 8> before{0.0f, 1.0f, 1.0f, 1.0f, 0.111f, 0.222f, 0.333f, 0.444f};
// Indices follow the processor's parameter order (power, metal, link 1, link 2, then positive,
// negative, input and output), which is also the attribute order of the element below.
const std::array<float, 8> stored{1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f, 0.125f, 1.0f};

const std::string element =
    "<MYPLUGINSETTINGS dbEnable=\"1\" dbMetal=\"0\" dbLink1=\"0\" dbLink2=\"0\" dbPosi=\"0.5\" "
    "dbNega=\"0.25\" dbInput=\"0.125\" dbOutput=\"1.0\"/>";
// A single space separates declaration and element, as in the block the processor writes by
// default.
const std::string fullText = declaration + " " + element;

std::string repeated (const std::string& piece, int count)
{
    std::string result;
    result.reserve (piece.size() * (size_t) count);

    for (int i = 0; i < count; ++i)
        result += piece;

    return result;
}

// '<' in an overlong three-byte form, which is not UTF-8 but which JUCE decodes as '<'.
const std::string overlongLessThan = "\xE0\x80\xBC";

// The stored element, opened for content and closed after it.
std::string elementAround (const std::string& content)
{
    // Dropping the last two characters removes the closing /> so the element can be reopened with
    // > and closed by its own end tag.
    return element.substr (0, element.size() - 2) + ">" + content + "</MYPLUGINSETTINGS>";
}

std::string nestedElements (int depth)
{
    return elementAround (repeated ("<a>", depth) + repeated ("</a>", depth));
}

// The stored element with one more attribute, whose value is written as given.
std::string elementWithAttribute (const std::string& quotedValue)
{
    // quotedValue carries its own quotes, so single-quoted and double-quoted values can both be
    // tried.
    return element.substr (0, element.size() - 2) + " name=" + quotedValue + "/>";
}

// Sets every parameter without letting the links interfere.
void setAll (SkarvelAudioProcessor& processor, const std::array<float, 8>& values)
{
    // Both links are switched off first, since with a link on, setting one value moves its partner
    // (see LinksFollowTheRestoredSwitches). The link values, indices 2 and 3, are written last,
    // after every continuous value is in place.
    processor.link1Param->setValueNotifyingHost (0.0f);
    processor.link2Param->setValueNotifyingHost (0.0f);

    for (int i : {0, 1, 4, 5, 6, 7, 2, 3})
        processor.getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
}

void expectValues (const SkarvelAudioProcessor& processor, const std::array<float, 8>& expected)
{
    // Exact comparison, as every expected array either comes from valuesOf itself or holds values
    // that lie on the 0.001 grid.
    const auto values = testHelpers::valuesOf (processor);

    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (values[i], expected[i]) << "parameter " << i;
}

// Checks both the values from valuesOf and the four continuous parameters' own get() results
// against 0..1; the first value out of range ends the test.
void expectLegal (const SkarvelAudioProcessor& processor)
{
    for (const float value : testHelpers::valuesOf (processor))
        ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << value;

    for (auto* parameter :
         {processor.positiveParam, processor.negativeParam, processor.inputParam, processor.outputParam})
        ASSERT_TRUE (parameter->get() >= 0.0f && parameter->get() <= 1.0f) << parameter->get();
}
} // namespace

TEST (StateSave, DefaultBlockIsExact)
{
    SkarvelAudioProcessor processor;
    const auto block = save (processor);

    const std::string text =
        declaration +
        " <MYPLUGINSETTINGS dbEnable=\"1\" dbMetal=\"0\" dbLink1=\"1\" dbLink2=\"1\" dbPosi=\"0.0\" "
        "dbNega=\"0.0\" dbInput=\"0.0\" dbOutput=\"1.0\"/>";
    // 162 bytes of text plus the eight-byte header and the zero byte give 171. The header's length
    // bytes hold 162, lowest byte first.
    ASSERT_EQ (text.size(), 162u);
    ASSERT_EQ (block.size(), 171u);
    EXPECT_EQ (block, std::string ("VC2!\xA2\0\0\0", 8) + text + std::string (1, '\0'));
}

TEST (StateSave, ValueTexts)
{
    struct Case
    {
        float value;
        const char* text;
    };

    // The texts are long enough to read back as the very same float, which the restore into fresh
    // checks below. Exact binary values such as 0.5 and 0.25 are written short, and whole values
    // keep a trailing .0.
    const Case cases[] = {
        {0.3f, "0.300000011920929"},
        {0.123f, "0.1230000033974648"},
        {0.05f, "0.05000000074505806"},
        {0.001f, "0.001000000047497451"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {0.5f, "0.5"},
        {0.25f, "0.25"},
    };

    SkarvelAudioProcessor processor;
    // Link 1 is off so that changing Positive does not also move Negative.
    processor.link1Param->setValueNotifyingHost (0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor.positiveParam->setValueNotifyingHost (c.value);
        // Asserting the held value first makes sure each case value is one the parameter keeps as
        // given, so the text compared below belongs to that exact float.
        ASSERT_EQ (processor.positiveParam->get(), c.value);

        const auto block = save (processor);
        EXPECT_EQ (attributeText (block, "dbPosi"), c.text);

        // Read back, the text gives exactly the float that was written.
        SkarvelAudioProcessor fresh;
        // Starts from a different value, so the restore has to change it for the check to pass.
        fresh.positiveParam->setValueNotifyingHost (0.777f);
        restore (fresh, block);
        EXPECT_EQ (fresh.positiveParam->get(), c.value);
    }
}

TEST (StateSave, SwitchesAreWrittenAsOneOrZero)
{
    struct Case
    {
        float value;
        const char* text;
    };

    // The switch writes 1 from 0.5 upward and 0 below it: 0.5 and 0.75 give 1, while 0.4999 gives
    // 0.
    const Case cases[] = {{1.0f, "1"}, {0.5f, "1"}, {0.4999f, "0"}, {0.0f, "0"}, {0.75f, "1"}};

    SkarvelAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        processor.metalParam->setValueNotifyingHost (c.value);
        EXPECT_EQ (attributeText (save (processor), "dbMetal"), c.text);
    }
}

TEST (StateSave, OverwritesWhateverTheBlockHeld)
{
    SkarvelAudioProcessor processor;
    const auto expected = save (processor);

    // Blocks smaller than, equal to and larger than the 171 bytes written, filled with 0xAB. Each
    // comes back with exactly the saved size and bytes, with nothing of the old content left.
    for (const size_t previousSize : {(size_t) 3, (size_t) 171, (size_t) 5000})
    {
        juce::MemoryBlock block (previousSize);
        block.fillWith (0xAB);
        processor.getStateInformation (block);
        ASSERT_EQ (block.getSize(), expected.size());
        EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), block.getSize()), expected);
    }
}

TEST (StateSave, RoundTripIsExact)
{
    // A fixed seed keeps the twenty rounds the same on every run.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        SkarvelAudioProcessor original;
        original.link1Param->setValueNotifyingHost (0.0f);
        original.link2Param->setValueNotifyingHost (0.0f);

        for (int i : {0, 1, 4, 5, 6, 7, 2, 3})
            original.getParameters()[i]->setValueNotifyingHost (unit (random));

        const auto block = save (original);
        // The block's size is the eight header bytes, the text up to its first zero byte, and that
        // zero byte, so the text itself holds no zero byte.
        EXPECT_EQ (block.size(), (size_t) std::strlen (block.c_str() + 8) + 9);

        SkarvelAudioProcessor copy;
        restore (copy, block);

        for (auto [a, b] : {std::pair{original.positiveParam, copy.positiveParam},
                            std::pair{original.negativeParam, copy.negativeParam},
                            std::pair{original.inputParam, copy.inputParam},
                            std::pair{original.outputParam, copy.outputParam}})
        {
            const float x = a->get(), y = b->get();
            // memcmp compares the bit patterns, so the round trip must keep each float exact, not
            // merely equal within a tolerance.
            EXPECT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << x << " vs " << y;
        }

        for (auto [a, b] : {std::pair{original.powerParam, copy.powerParam},
                            std::pair{original.metalParam, copy.metalParam},
                            std::pair{original.link1Param, copy.link1Param},
                            std::pair{original.link2Param, copy.link2Param}})
            EXPECT_EQ (a->get(), b->get());

        // Saving the restored copy must give the same block byte for byte.
        EXPECT_EQ (save (copy), block);
    }
}

TEST (StateRestore, BlocksThatCannotBeUsedOrAreCut)
{
    // With unchanged, the values held before the restore are expected; with restored, the stored
    // array; with onlySwitches, the four stored switch values followed by the held continuous
    // ones.
    enum Outcome
    {
        unchanged,
        restored,
        onlySwitches
    };

    struct Case
    {
        const char* name;
        std::string bytes;
        Outcome outcome;
    };

    const auto header = [] (std::uint32_t length) { return "VC2!" + littleEndian (length); };
    // Keeps the text up to the marker plus offset characters; a marker that is not found is
    // reported as a test failure.
    const auto cutAt = [] (const std::string& text, const std::string& marker, int offset = 0)
    {
        const auto at = text.find (marker);
        EXPECT_NE (at, std::string::npos) << marker;
        return text.substr (0, at + (size_t) offset);
    };
    // The full text and its zero byte follow, but the stored length ends at the cut. For example,
    // cutBlock ("dbPosi=", 7) keeps everything through the equals sign of dbPosi, so the switches
    // before it are read and no continuous value is.
    const auto cutBlock = [&] (const std::string& marker, int offset)
    {
        const auto text = cutAt (fullText, marker, offset);
        return header ((std::uint32_t) text.size()) + fullText + std::string (1, '\0');
    };

    // The offset just past dbLink2="0", so a text cut there holds the four switches and none of
    // the continuous values.
    const auto afterLink2 = fullText.find ("dbLink2=\"0\"") + std::strlen ("dbLink2=\"0\"");
    // Where the attribute after dbMetal starts, so that comments and an instruction can be placed
    // between attributes.
    const auto afterMetal = element.find (" dbLink1");
    const auto full = blockOf (fullText);

    // A stored length of 0, 0xFFFFFFFF or one with the top bit set leaves everything unchanged. A
    // length running past the block, or a block without its zero byte, is still restored in full.
    // The tag name matches in lower case, while another tag name is refused.
    const Case cases[] = {
        {"complete", full, restored},
        {"empty", "", unchanged},
        {"header only", header ((std::uint32_t) fullText.size()), unchanged},
        {"eight bytes of magic and length 1", header (1), unchanged},
        {"nine bytes, text length 1", header (1) + "<", unchanged},
        {"wrong magic", "VC2?" + full.substr (4), unchanged},
        {"magic in other case", "vc2!" + full.substr (4), unchanged},
        {"length 0", header (0) + fullText + std::string (1, '\0'), unchanged},
        {"negative length", header (0xFFFFFFFFu) + fullText + std::string (1, '\0'), unchanged},
        {"length with top bit", header (0x80000010u) + fullText + std::string (1, '\0'), unchanged},
        {"no terminator", full.substr (0, full.size() - 1), restored},
        {"length larger than the block", header (0x7FFFFFFFu) + fullText, restored},
        {"length one larger", header ((std::uint32_t) fullText.size() + 1) + fullText + std::string (1, '\0'),
         restored},
        {"text starts with a zero byte", header (5) + std::string (1, '\0') + fullText, unchanged},
        {"length cuts after dbLink2", header ((std::uint32_t) afterLink2) + fullText + std::string (1, '\0'),
         onlySwitches},
        {"block cuts after dbLink2",
         header ((std::uint32_t) fullText.size()) + fullText.substr (0, afterLink2), onlySwitches},
        {"cut after the equals sign of dbPosi", cutBlock ("dbPosi=", 7), onlySwitches},
        {"cut inside the value of dbPosi", cutBlock ("0.5\"", 2), unchanged},
        {"cut inside the name dbPosi", cutBlock ("dbPosi", 4), unchanged},
        {"cut after the tag name", cutBlock (" dbEnable", 0), unchanged},
        {"cut inside the tag name", cutBlock ("SETTINGS", 3), unchanged},
        {"cut inside the declaration", cutBlock ("encoding", 4), unchanged},
        {"cut before the element", cutBlock ("<MYPLUGIN", 0), unchanged},
        {"cut between / and >", cutBlock ("/>", 1), unchanged},
        {"element without declaration", blockOf (element), restored},
        {"tag in lower case", blockOf (declaration + " <mypluginsettings" + element.substr (17)), restored},
        {"another tag", blockOf (declaration + " <OTHERSETTINGS" + element.substr (17)), unchanged},
        {"declaration without ?>", blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\" " + element),
         unchanged},
        {"attribute without equals sign",
         blockOf (declaration +
                  " <MYPLUGINSETTINGS dbEnable \"1\" dbMetal=\"0\" dbLink1=\"0\" dbLink2=\"0\"/>"),
         unchanged},
        {"value without closing quote",
         blockOf (declaration + " <MYPLUGINSETTINGS dbEnable=\"1\" dbMetal=\"0 dbLink1=\"0\"/>"), unchanged},
        {"stray character in the tag",
         blockOf (declaration + " <MYPLUGINSETTINGS dbEnable=\"1\" ! dbMetal=\"0\"/>"), unchanged},
        {"children, text and trailing content ignored",
         blockOf (declaration + " " + element.substr (0, element.size() - 2) +
                  " other=\"9\">some text<child dbPosi=\"0.9\"/></MYPLUGINSETTINGS> trailing <x/>"),
         restored},
        {"line breaks and indentation", blockOf (declaration + "\r\n\r\n" + element + "\r\n"), restored},
        {"well-formed UTF-8 in another attribute",
         blockOf (element.substr (0, element.size() - 2) +
                  " name=\"Verzerrung \xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB8\"/>"),
         restored},
        // Text that is not well-formed UTF-8 makes JUCE's parser step past the end of its text.
        // (four lengths, so that one of them ends right at the end of the string's memory)
        {"lead byte after the tag name", blockOf ("<MYPLUGINSETTINGS\xE9"), unchanged},
        {"lead byte after the tag name, 2", blockOf ("<MYPLUGINSETTINGS \xE9"), unchanged},
        {"lead byte after the tag name, 3", blockOf ("<MYPLUGINSETTINGS  \xE9"), unchanged},
        {"lead byte after the tag name, 4", blockOf ("<MYPLUGINSETTINGS   \xE9"), unchanged},
        {"cut multi-byte sequence at the end of the block",
         header ((std::uint32_t) fullText.size() + 1) + fullText + "\xF0", unchanged},
        {"lead byte before the terminator",
         header ((std::uint32_t) fullText.size() + 1) + fullText + std::string ("\xE2\0", 2), unchanged},
        {"stray continuation byte", blockOf (element.substr (0, element.size() - 2) + " name=\"\x80\"/>"),
         unchanged},
        {"invalid lead byte", blockOf (element.substr (0, element.size() - 2) + " name=\"\xFF\xBF\"/>"),
         unchanged},
        {"overlong form in the element's text", blockOf (elementAround (overlongLessThan)), unchanged},
        {"surrogate in another attribute", blockOf (elementWithAttribute ("\"\xED\xA0\x80\"")), unchanged},
        // The bounds of the guard, then texts it refuses although JUCE's reader takes them (the
        // plug-in writes none of them).
        {"children nested to the depth bound", blockOf (nestedElements (util::maxStateElementDepth - 1)),
         restored},
        {"children nested one deeper", blockOf (nestedElements (util::maxStateElementDepth)), unchanged},
        {"many children side by side", blockOf (elementAround (repeated ("<c x=\"1\">t</c><d/>", 1000))),
         restored},
        {"text as long as the bound",
         blockOf (fullText + std::string ((size_t) util::maxStateTextLength - fullText.size(), ' ')),
         restored},
        {"text one byte longer",
         blockOf (fullText + std::string ((size_t) util::maxStateTextLength + 1 - fullText.size(), ' ')),
         unchanged},
        {"a longer block whose text ends at a zero byte",
         header ((std::uint32_t) util::maxStateTextLength * 2) + fullText + std::string (1, '\0') +
             std::string ((size_t) util::maxStateTextLength * 2, '<'),
         restored},
        {"comments, processing instructions and character data",
         blockOf ("<!-- saved --><?p x?>" + declaration + " <!-- - --> " + element.substr (0, afterMetal) +
                  " <!-- a --> <?q?>" + element.substr (afterMetal, element.size() - 2 - afterMetal) +
                  "><?p?><c/>t<![CDATA[<a>&amp;]]>t<!-- <b> -->t</MYPLUGINSETTINGS>"),
         restored},
        {"references and nesting after the element's end",
         blockOf (fullText + "&#x" + repeated ("<a>", 1000) + "<!DOCTYPE s>"), restored},
        {"entity reference in another attribute", blockOf (elementWithAttribute ("\"a&amp;b\"")), unchanged},
        {"character reference in the element's text", blockOf (elementAround ("&#65;")), unchanged},
        {"DTD without references", blockOf (declaration + "<!DOCTYPE MYPLUGINSETTINGS>" + element),
         unchanged},
        {"attribute name outside ASCII",
         blockOf (element.substr (0, element.size() - 2) + " \xC3\xA4=\"1\"/>"), unchanged},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SkarvelAudioProcessor processor;
        setAll (processor, before);
        const auto held = testHelpers::valuesOf (processor);
        auto switchesOnly = held;
        // The first four entries are the switches, so this array holds the stored switches
        // together with the continuous values that were held.
        std::copy (stored.begin(), stored.begin() + 4, switchesOnly.begin());

        restore (processor, c.bytes);
        expectValues (processor, c.outcome == unchanged  ? held
                                 : c.outcome == restored ? stored
                                                         : switchesOnly);
    }
}

TEST (StateRestore, HowAttributeTextsRead)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        float startValue;
        float expected;
    };

    const Case cases[] = {
        // Switches: any number other than 0, NaN included, is on; text that is no number reads 0.
        {"dbEnable", "true", 1.0f, 0.0f},
        {"dbEnable", "false", 1.0f, 0.0f},
        {"dbEnable", "2", 0.0f, 1.0f},
        {"dbEnable", "-1", 0.0f, 1.0f},
        {"dbEnable", "0.3", 0.0f, 1.0f},
        {"dbEnable", "nan", 0.0f, 1.0f},
        {"dbEnable", "0", 1.0f, 0.0f},
        {"dbEnable", " 1", 0.0f, 1.0f},
        {"dbEnable", "", 1.0f, 0.0f},
        {"dbMetal", "1e-300", 0.0f, 1.0f},
        // A switch already in the stored state keeps its exact value.
        {"dbMetal", "1", 0.75f, 0.75f},
        {"dbMetal", "0", 0.25f, 0.25f},
        // Continuous values are limited to 0..1 and snapped to the 0.001 grid.
        {"dbPosi", "2.5", 0.3f, 1.0f},
        {"dbPosi", "-1", 0.3f, 0.0f},
        {"dbPosi", "0.1234", 0.3f, 0.123f},
        {"dbPosi", "0.12351", 0.3f, 0.124f},
        {"dbPosi", "word", 0.3f, 0.0f},
        {"dbPosi", " 0.5", 0.3f, 0.5f},
        {"dbPosi", "0.5abc", 0.3f, 0.5f},
        {"dbPosi", "5e-1", 0.3f, 0.5f},
        {"dbPosi", "inf", 0.3f, 1.0f},
        {"dbPosi", "-inf", 0.3f, 0.0f},
        {"dbPosi", "1e400", 0.3f, 1.0f},
        // Exponents too long for an int still read as infinite or zero magnitudes.
        {"dbPosi", "0.5e12345678901234", 0.3f, 1.0f},
        {"dbPosi", "0.5e-12345678901234", 0.3f, 0.0f},
        {"dbPosi", "0.5E-00000000000000001", 0.3f, 0.05f},
        {"dbEnable", "1e-99999999999999", 1.0f, 0.0f},
        {"dbEnable", "1e+99999999999999", 0.0f, 1.0f},
        // Not-a-number counts as missing.
        {"dbPosi", "nan", 0.3f, 0.3f},
        {"dbPosi", "NaN", 0.3f, 0.3f},
        {"dbPosi", "-nan", 0.3f, 0.3f},
        {"dbOutput", "nan", 0.6f, 0.6f},
        // Names are matched with their letter case.
        {"dbposi", "0.5", 0.3f, 0.3f},
        {"DBENABLE", "0", 1.0f, 1.0f},
    };

    // Continuous values are compared with what the parameter holds when a host sets the same value.
    SkarvelAudioProcessor scratch;
    // Gives what the parameter holds after a host sets the value, so continuous expectations pass
    // through the same 0.001 grid instead of being rounded here.
    const auto heldFor = [&] (float value)
    {
        scratch.positiveParam->setValueNotifyingHost (value);
        return scratch.positiveParam->get();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.attribute) + "=\"" + c.text + "\"");
        SkarvelAudioProcessor processor;
        processor.link1Param->setValueNotifyingHost (0.0f);
        processor.link2Param->setValueNotifyingHost (0.0f);

        // Compared without regard to case, so the DBENABLE case targets the power switch. Because
        // that case expects the switch unchanged, it shows that attribute names are matched with
        // their case.
        const bool isPower = juce::String (c.attribute).equalsIgnoreCase ("dbEnable");
        const bool isMetal = juce::String (c.attribute) == "dbMetal";
        const bool isOutput = juce::String (c.attribute) == "dbOutput";
        juce::AudioProcessorParameter* target = processor.positiveParam;

        if (isPower)
            target = processor.powerParam;
        else if (isMetal)
            target = processor.metalParam;
        else if (isOutput)
            target = processor.outputParam;
        target->setValueNotifyingHost (c.startValue);
        // Taken after the target's start value is set, so that every other parameter can be
        // checked below for no change.
        const auto others = testHelpers::valuesOf (processor);

        restore (processor,
                 blockOf ("<MYPLUGINSETTINGS " + std::string (c.attribute) + "=\"" + c.text + "\"/>"));

        const bool isSwitch = isPower || isMetal;
        // Switch cases compare the raw expected value. Continuous ones compare with what a host
        // setting that value would leave; for example, 0.12351 expects what the parameter holds
        // for 0.124.
        EXPECT_EQ (target->getValue(), isSwitch ? c.expected : heldFor (c.expected));
        expectLegal (processor);

        const auto after = testHelpers::valuesOf (processor);

        for (int i = 0; i < 8; ++i)
        {
            if (processor.getParameters()[i] != target)
            {
                EXPECT_EQ (after[(size_t) i], others[(size_t) i]) << "parameter " << i;
            }
        }
    }
}

TEST (StateRestore, FirstOfTwoEqualAttributesCounts)
{
    SkarvelAudioProcessor processor;
    // Duplicated attributes: the first of each pair is used, so Input reads 0.3 and link 1 stays
    // off despite the later dbLink1="1".
    restore (processor,
             blockOf ("<MYPLUGINSETTINGS dbLink1=\"0\" dbInput=\"0.3\" dbInput=\"0.6\" dbLink1=\"1\"/>"));
    EXPECT_EQ (processor.inputParam->get(), 0.3f);
    EXPECT_FALSE (processor.link1Param->get());
}

TEST (StateRestore, LinksFollowTheRestoredSwitches)
{
    struct Case
    {
        const char* name;
        std::string element;
        float positive, negative, input, output;
    };

    // Every case starts from positive 0.1, negative 0.6, input 0.2 and output 0.9 with both links
    // off. With link 2 on and only dbInput stored as 0.3, Output becomes 1 - 0.3 = 0.7. With link
    // 1 on and Positive stored at its held 0.1, nothing is copied.
    const Case cases[] = {
        {"Link1 on, dbNega missing: Negative copies the restored Positive",
         "<MYPLUGINSETTINGS dbLink1=\"1\" dbLink2=\"0\" dbPosi=\"0.4\"/>", 0.4f, 0.4f, 0.2f, 0.9f},
        {"Link2 on, dbOutput missing: Output is 1 minus the restored Input",
         "<MYPLUGINSETTINGS dbLink1=\"0\" dbLink2=\"1\" dbInput=\"0.3\"/>", 0.1f, 0.6f, 0.3f, 0.7f},
        {"links on, all present: the stored values win",
         "<MYPLUGINSETTINGS dbLink1=\"1\" dbLink2=\"1\" dbPosi=\"0.4\" dbNega=\"0.8\" dbInput=\"0.3\" "
         "dbOutput=\"0.25\"/>",
         0.4f, 0.8f, 0.3f, 0.25f},
        {"Link1 stored off: Negative keeps its value", "<MYPLUGINSETTINGS dbLink1=\"0\" dbPosi=\"0.4\"/>",
         0.4f, 0.6f, 0.2f, 0.9f},
        {"Link1 on but Positive unchanged: nothing copied",
         "<MYPLUGINSETTINGS dbLink1=\"1\" dbPosi=\"0.1\"/>", 0.1f, 0.6f, 0.2f, 0.9f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SkarvelAudioProcessor processor;
        setAll (processor, {1.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.6f, 0.2f, 0.9f});
        restore (processor, blockOf (c.element));

        // EXPECT_FLOAT_EQ, since a derived value such as 1 - 0.3 need not equal the float 0.7
        // exactly.
        EXPECT_FLOAT_EQ (processor.positiveParam->get(), c.positive);
        EXPECT_FLOAT_EQ (processor.negativeParam->get(), c.negative);
        EXPECT_FLOAT_EQ (processor.inputParam->get(), c.input);
        EXPECT_FLOAT_EQ (processor.outputParam->get(), c.output);
    }
}

TEST (StateRestore, EqualValuesNotifyNothing)
{
    SkarvelAudioProcessor processor;
    setAll (processor, {1.0f, 1.0f, 1.0f, 0.0f, 0.3f, 0.3f, 0.123f, 0.05f});
    const auto block = save (processor);

    testHelpers::HostRecorder host (processor);
    // Three restores whose values all match what is held: the saved block itself, an element with
    // no attributes, and one where dbEnable 7 reads as on, dbLink2 is already 0 and dbInput
    // 0.1230000001 lands on the held 0.123.
    restore (processor, block);
    restore (processor, blockOf ("<MYPLUGINSETTINGS/>"));
    restore (processor,
             blockOf ("<MYPLUGINSETTINGS dbEnable=\"7\" dbLink2=\"0\" dbInput=\"0.1230000001\"/>"));
    EXPECT_EQ (host.size(), 0u);

    // A real change is told once, and only for that parameter.
    restore (processor, blockOf ("<MYPLUGINSETTINGS dbInput=\"0.5\"/>"));
    ASSERT_EQ (host.size(), 1u);
    // Index 6 is Input in the processor's parameter order.
    EXPECT_EQ (host.events[0].index, 6);
    EXPECT_EQ (host.events[0].value, 0.5f);
}

namespace
{
// Restores mutations of the given blocks: bytes replaced, inserted, erased, cut off, and the text
// length rewritten. No restore may crash or leave a value outside 0..1.
void restoreMutations (const std::vector<std::string>& bases, std::uint32_t seed, int iterations)
{
    std::mt19937 random (seed);

    // Bytes that matter to the parser and the number reader, and some that are not UTF-8.
    const std::string interesting = "<>/=\"'? !-+.eE0123456789naNiIfx\t\r\n&;#";
    // A uniform index in 0..n-1. n must not be zero, which the loop below ensures by stopping once
    // the bytes are empty.
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    SkarvelAudioProcessor processor;

    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        auto bytes = bases[pick (bases.size())];
        // One to six mutations per block.
        const int mutations = 1 + (int) pick (6);

        for (int m = 0; m < mutations && !bytes.empty(); ++m)
        {
            const auto at = pick (bytes.size());

            // Seven kinds of change: any byte replaced, an interesting byte replaced, one to four
            // bytes erased, an interesting byte inserted, a byte from 0x80 to 0xFF inserted, a cut
            // at the position, or a rewritten length field.
            switch (pick (7))
            {
                case 0:
                    bytes[at] = (char) pick (256);
                    break;
                case 1:
                    bytes[at] = interesting[pick (interesting.size())];
                    break;
                case 2:
                    bytes.erase (at, 1 + pick (4));
                    break;
                case 3:
                    bytes.insert (at, 1, interesting[pick (interesting.size())]);
                    break;
                case 4:
                    bytes.insert (at, 1, (char) (0x80 + pick (128)));
                    break;
                case 5:
                    bytes.resize (at);
                    break;
                default:
                    // The length field is rewritten only when all eight header bytes are there.
                    // Half the time the new value is a random 32-bit value; otherwise it is a
                    // value from 0 to the block size plus 3, near the real text length.
                    if (bytes.size() >= 8)
                        bytes.replace (4, 4,
                                       littleEndian (pick (2) == 0
                                                         ? (std::uint32_t) random()
                                                         : (std::uint32_t) pick (bytes.size() + 4)));
                    break;
            }
        }

        restore (processor, bytes);

        const auto values = testHelpers::valuesOf (processor);
        const auto isLegal = [] (float v) { return v >= 0.0f && v <= 1.0f; };
        const bool legal = std::all_of (values.begin(), values.end(), isLegal) &&
                           isLegal (processor.positiveParam->get()) &&
                           isLegal (processor.negativeParam->get()) &&
                           isLegal (processor.inputParam->get()) && isLegal (processor.outputParam->get());
        // The message carries the seed, the iteration and the block in hex, so a failing restore
        // can be repeated.
        ASSERT_TRUE (legal) << "seed " << seed << ", iteration " << iteration << ", block "
                            << juce::String::toHexString (bytes.data(), (int) bytes.size()).toStdString();
    }
}

// Another seed can be tried with SKARVEL_MUTATION_SEED.
std::uint32_t mutationSeed()
{
    const char* seedText = std::getenv ("SKARVEL_MUTATION_SEED");
    // strtoul reads base 10; text that is not a number gives 0, which is then used as the seed.
    return seedText != nullptr ? (std::uint32_t) std::strtoul (seedText, nullptr, 10) : 20261213u;
}
} // namespace

TEST (StateRestore, MutatedBlocksNeverCrashOrLeaveIllegalValues)
{
    SkarvelAudioProcessor source;
    setAll (source, {1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 0.123f, 0.05f, 0.001f});
    // Three bases: a saved block with other values, the full stored text, and the element without
    // a declaration.
    restoreMutations ({save (source), blockOf (fullText), blockOf (element)}, mutationSeed(), 6000);
}

// Small relatives of the texts that JUCE's reader cannot take, so that mutations reach around them.
TEST (StateRestore, MutatedHostileBlocksNeverCrashOrLeaveIllegalValues)
{
    // Seed plus 1, so this run draws a different random sequence from the test above.
    restoreMutations (
        {blockOf (nestedElements (util::maxStateElementDepth + 8)),
         blockOf (declaration + "<!DOCTYPE s [<!ENTITY e \"&&e;\">]>" + elementWithAttribute ("\"&e;\"")),
         blockOf (elementAround ("&#x")), blockOf (elementAround ("&#x41;&amp;&lt;b/&gt;")),
         blockOf (elementWithAttribute ("'&amp;&quot;&#65;&#x42;'")),
         blockOf (elementAround ("<c><?p?>t</c>")),
         blockOf (elementAround ("<!-- c --><![CDATA[d]]><c x='1'/>\xE2\x82\xAC"))},
        mutationSeed() + 1, 6000);
}

namespace
{
// A text the plug-in never writes, which JUCE's XML reader would take with a crash, a read past
// the end of the text or minutes of work. Built on demand: some are megabytes long.
struct HostileText
{
    const char* name;
    // Called once per run of IsRefusedAndChangesNothing; one entry may yield several texts.
    std::vector<std::string> (*texts)();
};

// googletest prints a test parameter through PrintTo; printing only the name keeps megabyte texts
// out of the test output.
void PrintTo (const HostileText& hostile, std::ostream* out)
{
    *out << hostile.name;
}

const HostileText hostileTexts[] = {
    // 700 KB overflow the stack of the main thread; 70 KB do under ASan.
    {"ElementsNested100000Deep", [] { return std::vector<std::string>{nestedElements (100000)}; }},
    {"ElementsNested10000Deep", [] { return std::vector<std::string>{nestedElements (10000)}; }},
    {"SelfReferringEntity",
     []
     {
         return std::vector<std::string>{declaration + "<!DOCTYPE s [<!ENTITY e \"&&e;\">]>" +
                                         elementWithAttribute ("\"&e;\"")};
     }},
    // In the element's text; four lengths, so that one of them ends right at the end of the
    // string's memory.
    {"CharacterReferenceCutAtTheEnd",
     []
     {
         std::vector<std::string> texts;

         for (int padding = 0; padding < 4; ++padding)
             texts.push_back (element.substr (0, element.size() - 2) + ">" +
                              std::string ((size_t) padding, ' ') + "&#x");

         return texts;
     }},
    // The reader would never return: it rereads the text from the instruction.
    {"ProcessingInstructionBeforeText", [] { return std::vector<std::string>{elementAround ("<?p?>t")}; }},
    {"OverlongLessThanSignsNested100000Deep",
     [] { return std::vector<std::string>{elementAround (repeated (overlongLessThan + "a>", 100000))}; }},
    // The reader's time grows with the square of their number: seconds here, minutes on a host.
    {"FourMegabytesOfAmpersands", []
     { return std::vector<std::string>{elementWithAttribute ("\"" + repeated ("&amp;", 800000) + "\"")}; }},
    {"FiveMegabytesOfAmpersands", []
     { return std::vector<std::string>{elementWithAttribute ("\"" + repeated ("&amp;", 1000000) + "\"")}; }},
};

class HostileStateText : public testing::TestWithParam<HostileText>
{
};

// The name generator turns each entry's name into the test's name, so every hostile text is
// reported by its own name.
INSTANTIATE_TEST_SUITE_P (StateRestore, HostileStateText, testing::ValuesIn (hostileTexts),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace

// The stored element in each differs from what the processor holds.
TEST_P (HostileStateText, IsRefusedAndChangesNothing)
{
    // Each text gets a fresh processor holding the before values, and after the restore every
    // value must still be the held one.
    for (const auto& text : GetParam().texts())
    {
        SkarvelAudioProcessor processor;
        setAll (processor, before);
        const auto held = testHelpers::valuesOf (processor);

        restore (processor, blockOf (text));
        expectValues (processor, held);
    }
}
