// The VST 2.4 module driven straight through its effect record by a host that breaks the rules:
// audio after the host suspended the effect, blocks longer than announced (in place, with aliased
// or missing outputs), negative lengths, the largest block size there is, null buffers, texts that
// are not UTF-8 or name no finite number, and values that are not finite. JUCE's hosting layer
// would send none of these, so the host here is the interface's own records and nothing else.

#include "PluginIdentity.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using EntryProc = AEffect* (*) (audioMasterCallback);

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

using Channels = std::vector<std::vector<double>>;
using ParameterValues = std::array<float, pluginIdentity::numParameters>;

enum Parameter : VstInt32
{
    power,
    metal,
    link1,
    link2,
    positive,
    negative,
    input,
    output
};

// One effect, opened as a host opens it and closed when it goes.
class Effect final
{
public:
    explicit Effect (EntryProc entry)
        : effect (entry (hostCallback))
    {
        if (effect != nullptr)
            dispatch (effOpen);
    }

    ~Effect()
    {
        if (effect != nullptr)
            dispatch (effClose);
    }

    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

    bool isValid() const noexcept { return effect != nullptr; }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f) const
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // Rate, precision and block size announced, then resumed, as a host starts playback.
    void start (bool isDouble, VstInt32 blockSize) const
    {
        dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (effSetProcessPrecision, 0, isDouble ? kVstProcessPrecision64 : kVstProcessPrecision32);
        dispatch (effSetBlockSize, 0, blockSize);
        dispatch (effMainsChanged, 0, 1);
    }

    // Links off first, so that every value stays as it is set; drive and fold on, so that the audio
    // goes through every part of the chain.
    void setAudibleSettings() const
    {
        for (const auto& [index, value] : std::initializer_list<std::pair<VstInt32, float>>{{link1, 0.0f},
                                                                                            {link2, 0.0f},
                                                                                            {metal, 1.0f},
                                                                                            {positive, 0.7f},
                                                                                            {negative, 0.45f},
                                                                                            {input, 0.4f},
                                                                                            {output, 0.8f}})
            effect->setParameter (effect, index, value);
    }

    ParameterValues parameters() const
    {
        ParameterValues values{};
        for (VstInt32 i = 0; i < pluginIdentity::numParameters; ++i)
            values[(size_t) i] = effect->getParameter (effect, i);
        return values;
    }

    template <typename Sample>
    void process (Sample** inputs, Sample** outputs, VstInt32 numFrames) const
    {
        if constexpr (std::is_same_v<Sample, double>)
            effect->processDoubleReplacing (effect, inputs, outputs, numFrames);
        else
            effect->processReplacing (effect, inputs, outputs, numFrames);
    }

    AEffect* const effect;
};

class Vst2ClientTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = dlopen (SKARVEL_VST_MODULE, RTLD_NOW | RTLD_LOCAL);

        if (module != nullptr)
            entry = reinterpret_cast<EntryProc> (dlsym (module, "VSTPluginMain"));
    }

    static void TearDownTestSuite()
    {
        if (module != nullptr)
            dlclose (module);

        module = nullptr;
        entry = nullptr;
    }

    void SetUp() override { ASSERT_NE (entry, nullptr) << "the module did not load: " << dlerror(); }

    static void* module;
    static EntryProc entry;
};

void* Vst2ClientTest::module = nullptr;
EntryProc Vst2ClientTest::entry = nullptr;

Channels makeInput (int numFrames)
{
    Channels in (2, std::vector<double> ((size_t) numFrames));

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < in[channel].size(); ++i)
            in[channel][i] = 0.6 * std::sin (0.031 * (double) i * (double) (channel + 1)) +
                             0.25 * std::sin (0.0021 * (double) i);

    return in;
}

bool isFiniteAndBounded (const std::vector<double>& channel)
{
    return std::all_of (channel.begin(), channel.end(),
                        [] (double s) { return std::isfinite (s) && std::abs (s) <= 1.0; });
}

// How the host lays out its buffers for a block.
enum class Buffers
{
    separate,       // an input and an output buffer per channel
    inPlace,        // each output is its input
    aliasedOutputs, // both outputs write into one buffer
    missingOutput   // the second output is null
};

const char* nameOf (Buffers buffers)
{
    switch (buffers)
    {
        case Buffers::separate:
            return "separate";
        case Buffers::inPlace:
            return "in place";
        case Buffers::aliasedOutputs:
            return "aliased outputs";
        case Buffers::missingOutput:
            return "missing output";
    }

    return "?";
}

// Sends the input, in blocks of the given lengths, through a fresh effect started with the given
// block size, into outputs that start out holding 7; returns the output buffers.
template <typename Sample>
Channels processInBlocks (EntryProc entry, VstInt32 blockSize, Buffers buffers, const Channels& input,
                          const std::vector<VstInt32>& blockLengths)
{
    const Effect effect (entry);
    EXPECT_TRUE (effect.isValid());

    if (!effect.isValid())
        return {};

    effect.start (std::is_same_v<Sample, double>, blockSize);
    effect.setAudibleSettings();

    std::vector<std::vector<Sample>> in, out;
    for (const auto& channel : input)
    {
        in.emplace_back (channel.begin(), channel.end());
        out.emplace_back (buffers == Buffers::inPlace ? in.back()
                                                      : std::vector<Sample> (channel.size(), Sample (7)));
    }

    VstInt32 start = 0;
    for (const auto length : blockLengths)
    {
        Sample* outputs[2] = {out[0].data() + start, out[1].data() + start};
        Sample* inputs[2] = {in[0].data() + start, in[1].data() + start};

        if (buffers == Buffers::inPlace)
            std::copy (std::begin (outputs), std::end (outputs), inputs);
        else if (buffers == Buffers::aliasedOutputs)
            outputs[1] = outputs[0];
        else if (buffers == Buffers::missingOutput)
            outputs[1] = nullptr;

        effect.process (inputs, outputs, length);
        start += length;
    }

    Channels result;
    for (const auto& channel : out)
        result.emplace_back (channel.begin(), channel.end());
    return result;
}

struct LongBlockCase
{
    bool isDouble;
    Buffers buffers;
};

template <typename Sample>
void expectLongBlockMatchesLegalBlocks (EntryProc entry, Buffers buffers)
{
    // A block of 4N + 3 frames, then one of N, against the same frames in blocks of at most N.
    constexpr VstInt32 blockSize = 64;
    const auto input = makeInput (5 * blockSize + 3);
    const auto fromLongBlock =
        processInBlocks<Sample> (entry, blockSize, buffers, input, {4 * blockSize + 3, blockSize});
    const auto fromLegalBlocks = processInBlocks<Sample> (
        entry, blockSize, buffers, input, {blockSize, blockSize, blockSize, blockSize, 3, blockSize});
    ASSERT_EQ (fromLongBlock.size(), 2u);
    ASSERT_EQ (fromLegalBlocks.size(), 2u);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (fromLongBlock[channel], fromLegalBlocks[channel]);
    }

    EXPECT_NE (fromLongBlock[0], input[0]) << "the block passed unprocessed";
    EXPECT_TRUE (isFiniteAndBounded (fromLongBlock[0]));
}

TEST_F (Vst2ClientTest, BlockLongerThanAnnouncedIsProcessedAsInLegalBlocks)
{
    for (const auto& row : std::initializer_list<LongBlockCase>{
             {false, Buffers::separate},
             {false, Buffers::inPlace},
             {false, Buffers::aliasedOutputs},
             {false, Buffers::missingOutput},
             {true, Buffers::separate},
             {true, Buffers::inPlace},
             {true, Buffers::aliasedOutputs},
             {true, Buffers::missingOutput},
         })
    {
        SCOPED_TRACE (std::string (row.isDouble ? "double, " : "float, ") + nameOf (row.buffers));

        if (row.isDouble)
            expectLongBlockMatchesLegalBlocks<double> (entry, row.buffers);
        else
            expectLongBlockMatchesLegalBlocks<float> (entry, row.buffers);
    }
}

// A block size that no buffer can be prepared for (the largest the interface can announce, none,
// a negative one): what is prepared stays bounded, and a block of ordinary length comes out as from
// an effect started with that length.
template <typename Sample>
void expectUnboundedBlockSizeProcessesNormally (EntryProc entry, VstInt32 blockSize, Buffers buffers)
{
    constexpr VstInt32 frames = 512;
    const auto input = makeInput (frames);
    const auto fromUnbounded = processInBlocks<Sample> (entry, blockSize, buffers, input, {frames});
    const auto fromExact = processInBlocks<Sample> (entry, frames, buffers, input, {frames});
    ASSERT_EQ (fromUnbounded.size(), 2u);
    EXPECT_EQ (fromUnbounded, fromExact);
    EXPECT_TRUE (isFiniteAndBounded (fromUnbounded[0]));
}

TEST_F (Vst2ClientTest, AnnouncedBlockSizeOutOfBoundsIsPreparedWithinBounds)
{
    struct Case
    {
        bool isDouble;
        VstInt32 blockSize;
        Buffers buffers;
    };

    constexpr auto largest = std::numeric_limits<VstInt32>::max();

    for (const auto& row : std::initializer_list<Case>{
             {false, largest, Buffers::separate},
             {false, largest, Buffers::aliasedOutputs},
             {true, largest, Buffers::separate},
             {true, largest, Buffers::aliasedOutputs},
             {false, 0, Buffers::aliasedOutputs},
             {true, 0, Buffers::missingOutput},
             {false, -1, Buffers::missingOutput},
             {true, -1, Buffers::aliasedOutputs},
         })
    {
        SCOPED_TRACE (std::string (row.isDouble ? "double, " : "float, ") + std::to_string (row.blockSize) +
                      ", " + nameOf (row.buffers));

        if (row.isDouble)
            expectUnboundedBlockSizeProcessesNormally<double> (entry, row.blockSize, row.buffers);
        else
            expectUnboundedBlockSizeProcessesNormally<float> (entry, row.blockSize, row.buffers);
    }
}

// The input as the host's own channels, and outputs filled with 7, which no processing gives.
template <typename Sample>
void makeHostChannels (const Channels& input, std::vector<std::vector<Sample>>& in,
                       std::vector<std::vector<Sample>>& out)
{
    for (const auto& channel : input)
    {
        in.emplace_back (channel.begin(), channel.end());
        out.emplace_back (channel.size(), Sample (7));
    }
}

// Audio sent while the host has the effect suspended comes out silent or unchanged, never
// processed and never out of bounds; after the host resumes it, processing starts afresh, as in a
// new effect.
template <typename Sample>
void expectSuspendedEffectPassesNothingProcessed (EntryProc entry, bool processedBeforeSuspend)
{
    constexpr VstInt32 frames = 256;
    const auto input = makeInput (frames);
    const auto fresh = processInBlocks<Sample> (entry, frames, Buffers::separate, input, {frames});

    const Effect effect (entry);
    ASSERT_TRUE (effect.isValid());
    effect.start (std::is_same_v<Sample, double>, frames);
    effect.setAudibleSettings();

    std::vector<std::vector<Sample>> in, out;
    makeHostChannels (input, in, out);

    Sample* inputs[2] = {in[0].data(), in[1].data()};
    Sample* outputs[2] = {out[0].data(), out[1].data()};

    if (processedBeforeSuspend)
        effect.process (inputs, outputs, frames);

    effect.dispatch (effMainsChanged, 0, 0);

    for (auto& channel : out)
        std::fill (channel.begin(), channel.end(), Sample (7));

    effect.process (inputs, outputs, frames);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const bool silent =
            std::all_of (out[channel].begin(), out[channel].end(), [] (Sample s) { return s == 0; });
        EXPECT_TRUE (silent || out[channel] == in[channel]) << "first sample: " << out[channel][0];
    }

    effect.dispatch (effMainsChanged, 0, 1);
    effect.process (inputs, outputs, frames);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (std::vector<double> (out[channel].begin(), out[channel].end()), fresh[channel]);
    }
}

TEST_F (Vst2ClientTest, SuspendedEffectPassesNothingProcessedAndResumesAfresh)
{
    struct Case
    {
        bool isDouble;
        bool processedBeforeSuspend;
    };

    for (const auto& row :
         std::initializer_list<Case>{{false, true}, {true, true}, {false, false}, {true, false}})
    {
        SCOPED_TRACE (std::string (row.isDouble ? "double" : "float") +
                      (row.processedBeforeSuspend ? ", processed before" : ", suspended before processing"));

        if (row.isDouble)
            expectSuspendedEffectPassesNothingProcessed<double> (entry, row.processedBeforeSuspend);
        else
            expectSuspendedEffectPassesNothingProcessed<float> (entry, row.processedBeforeSuspend);
    }
}

// A negative length processes nothing and writes nothing; the next block is processed as usual.
template <typename Sample>
void expectNegativeLengthWritesNothing (EntryProc entry, VstInt32 numFrames)
{
    constexpr VstInt32 frames = 128;
    const auto input = makeInput (frames);
    const auto fresh = processInBlocks<Sample> (entry, frames, Buffers::separate, input, {frames});

    const Effect effect (entry);
    ASSERT_TRUE (effect.isValid());
    effect.start (std::is_same_v<Sample, double>, frames);
    effect.setAudibleSettings();

    std::vector<std::vector<Sample>> in, out;
    makeHostChannels (input, in, out);

    const auto original = in;
    Sample* inputs[2] = {in[0].data(), in[1].data()};
    Sample* outputs[2] = {out[0].data(), out[1].data()};
    effect.process (inputs, outputs, numFrames);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_TRUE (
            std::all_of (out[channel].begin(), out[channel].end(), [] (Sample s) { return s == 7; }));
        EXPECT_EQ (in[channel], original[channel]);
    }

    effect.process (inputs, outputs, frames);

    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::vector<double> (out[channel].begin(), out[channel].end()), fresh[channel]) << channel;
}

TEST_F (Vst2ClientTest, NegativeLengthWritesNothing)
{
    struct Case
    {
        bool isDouble;
        VstInt32 numFrames;
    };

    for (const auto& row : std::initializer_list<Case>{{false, -1},
                                                       {false, std::numeric_limits<VstInt32>::min()},
                                                       {true, -1},
                                                       {true, std::numeric_limits<VstInt32>::min()}})
    {
        SCOPED_TRACE (std::string (row.isDouble ? "double, " : "float, ") + std::to_string (row.numFrames));

        if (row.isDouble)
            expectNegativeLengthWritesNothing<double> (entry, row.numFrames);
        else
            expectNegativeLengthWritesNothing<float> (entry, row.numFrames);
    }
}

// Every opcode that takes a buffer (or a pointer to where one goes) refuses a null one: it answers
// 0 and changes nothing.
TEST_F (Vst2ClientTest, NullBuffersAreRefused)
{
    struct Case
    {
        const char* name;
        VstInt32 opcode;
        VstInt32 index;
        bool validValuePointer; // whether value points to a place the effect may write to
    };

    const Effect effect (entry);
    ASSERT_TRUE (effect.isValid());
    effect.start (false, 256);
    effect.setAudibleSettings();
    const auto before = effect.parameters();
    VstSpeakerArrangement* arrangement = nullptr;

    for (const auto& row : std::initializer_list<Case>{
             {"effSetProgramName", effSetProgramName, 0, false},
             {"effGetProgramName", effGetProgramName, 0, false},
             {"effGetParamLabel", effGetParamLabel, positive, false},
             {"effGetParamDisplay", effGetParamDisplay, positive, false},
             {"effGetParamName", effGetParamName, positive, false},
             {"effEditGetRect", effEditGetRect, 0, false},
             {"effEditOpen", effEditOpen, 0, false},
             {"effGetChunk (bank)", effGetChunk, 0, false},
             {"effGetChunk (program)", effGetChunk, 1, false},
             {"effSetChunk", effSetChunk, 0, false},
             {"effProcessEvents", effProcessEvents, 0, false},
             {"effString2Parameter", effString2Parameter, positive, false},
             {"effGetProgramNameIndexed", effGetProgramNameIndexed, 0, false},
             {"effGetInputProperties", effGetInputProperties, 0, false},
             {"effGetOutputProperties", effGetOutputProperties, 0, false},
             {"effGetEffectName", effGetEffectName, 0, false},
             {"effGetVendorString", effGetVendorString, 0, false},
             {"effGetProductString", effGetProductString, 0, false},
             {"effCanDo", effCanDo, 0, false},
             {"effGetSpeakerArrangement (both null)", effGetSpeakerArrangement, 0, false},
             {"effGetSpeakerArrangement (output null)", effGetSpeakerArrangement, 0, true},
         })
    {
        SCOPED_TRACE (row.name);
        const VstIntPtr value = row.validValuePointer ? (VstIntPtr) &arrangement : 64;
        EXPECT_EQ (effect.dispatch (row.opcode, row.index, value, nullptr), 0);
        EXPECT_EQ (effect.parameters(), before);
    }

    // And with the input's place null but the output's given.
    EXPECT_EQ (effect.dispatch (effGetSpeakerArrangement, 0, 0, &arrangement), 0);

    std::array<char, 256> name{};
    EXPECT_EQ (effect.dispatch (effGetEffectName, 0, 0, name.data()), 1);
    EXPECT_STREQ (name.data(), pluginIdentity::name);
}

// Text from the host goes to the parameter only when it is UTF-8 and names a finite value;
// anything else is refused (0) and changes nothing.
TEST_F (Vst2ClientTest, ParameterTextThatIsNotUtf8OrNotFiniteIsRefused)
{
    struct Case
    {
        VstInt32 index;
        const char* text;
        bool accepted;
        float expected; // the value read back when accepted
    };

    for (const auto& row : std::initializer_list<Case>{
             {power, "on\xe4", false, 0},
             {metal, "\xe4", false, 0},
             {link1, "1\xe4", false, 0},
             {link2, "off\xc3", false, 0},
             {metal, "\xf0\x9f", false, 0},
             {positive, "nan", false, 0},
             {negative, "NaN", false, 0},
             {input, "-nan", false, 0},
             {output, "inf", false, 0},
             {positive, "-inf", false, 0},
             {input, "0.5\xe4", false, 0},
             // Legal texts still set their parameters.
             {metal, "Off", true, 0.0f},
             {link2, "On", true, 1.0f},
             {input, "0.25", true, 0.25f},
             {output, "1", true, 1.0f},
         })
    {
        SCOPED_TRACE (std::to_string (row.index) + ": \"" + row.text + "\"");
        const Effect effect (entry);
        ASSERT_TRUE (effect.isValid());
        effect.setAudibleSettings();
        const auto before = effect.parameters();

        // A copy of exactly the text's length, so that any read past its end is a heap over-read.
        std::vector<char> text (row.text, row.text + std::strlen (row.text) + 1);
        EXPECT_EQ (effect.dispatch (effString2Parameter, row.index, 0, text.data()), row.accepted ? 1 : 0);

        auto expected = before;
        if (row.accepted)
            expected[(size_t) row.index] = row.expected;

        const auto after = effect.parameters();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR (after[i], expected[i], 1e-6f) << "parameter " << i;
    }
}

// A value that is not finite changes no parameter: each reads back what it read before.
TEST_F (Vst2ClientTest, NonFiniteParameterValuesChangeNothing)
{
    const Effect effect (entry);
    ASSERT_TRUE (effect.isValid());
    effect.setAudibleSettings();
    const auto before = effect.parameters();

    for (const float value :
         {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
    {
        for (VstInt32 index = 0; index < pluginIdentity::numParameters; ++index)
        {
            SCOPED_TRACE (std::to_string (index) + " set to " + std::to_string (value));
            effect.effect->setParameter (effect.effect, index, value);
            EXPECT_EQ (effect.parameters(), before);
        }
    }
}
} // namespace
