// The VST3 component driven straight through its interfaces by a host that breaks the rules: saved
// states whose size fields lie or that are cut short, and blocks longer than the maximum that the
// host announced. JUCE's hosting layer would never send such data, so the SDK's headers are used.

#include "LoadedVst3Module.h"
#include "PluginIdentity.h"
#include "windows/Vst3MemoryStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg
{
namespace Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
} // namespace Vst
} // namespace Steinberg

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

using Bytes = std::vector<char>;

// The audio component's class identifier, plain byte order as off Windows.
constexpr auto componentClassId = pluginIdentity::classId ('T');

// The saved state: a "VstW" header of 16 bytes, a bank chunk whose 160-byte header ends in the size
// of its content, then the content: the processor's block and JUCE's private data, which starts
// with a 64-bit zero and ends in its own 64-bit size and the text "JUCEPrivateData".
constexpr size_t headerSizeField = 4;
constexpr size_t bankStart = 16;
constexpr size_t chunkSizeField = bankStart + 156;
constexpr size_t chunkStart = bankStart + 160;
constexpr size_t privateDataTagLength = 15;
constexpr size_t privateDataSizeFromEnd = 8 + privateDataTagLength;

class Vst3ComponentTest : public testing::Test
{
protected:
    using GetFactoryProc = Steinberg::IPluginFactory* (*) ();

    static void SetUpTestSuite()
    {
        module = std::make_unique<LoadedVst3Module>();

        if (module->handle == nullptr)
            return;

        if (auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module->handle, "GetPluginFactory")))
            factory = Steinberg::owned (getFactory());
    }

    static void TearDownTestSuite()
    {
        factory = nullptr;
        module.reset();
    }

    void SetUp() override { ASSERT_TRUE (factory) << "the module did not load: " << dlerror(); }

    static std::unique_ptr<LoadedVst3Module> module;
    static Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};

std::unique_ptr<LoadedVst3Module> Vst3ComponentTest::module;
Steinberg::IPtr<Steinberg::IPluginFactory> Vst3ComponentTest::factory;

// One audio component, initialised as a host does; no controller is needed for its state or audio.
class Component final
{
public:
    explicit Component (Steinberg::IPluginFactory& factory)
    {
        Vst::IComponent* created = nullptr;
        factory.createInstance (reinterpret_cast<const char*> (componentClassId.data()),
                                Vst::IComponent::iid.toTUID(), reinterpret_cast<void**> (&created));
        component = Steinberg::owned (created);

        if (!component)
            return;

        component->initialize (nullptr);
        processor = Steinberg::FUnknownPtr<Vst::IAudioProcessor> (component);
    }

    ~Component()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (component)
            component->terminate();
    }

    Component (const Component&) = delete;
    Component& operator= (const Component&) = delete;

    bool isValid() const { return component && processor; }

    Bytes save() const
    {
        Vst3MemoryStream stream;
        EXPECT_EQ (component->getState (&stream), kResultOk);
        return stream.getData();
    }

    // A refused container may be reported either way; only what it changed counts.
    void load (Bytes bytes) const
    {
        Vst3MemoryStream stream (std::move (bytes));
        component->setState (&stream);
    }

    // Stereo in and out, announced with the given largest block, active and processing.
    void start (int32 sampleSize, int32 maxSamplesPerBlock)
    {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        EXPECT_EQ (processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
        Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxSamplesPerBlock, 48000.0};
        EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
        EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
        EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
        EXPECT_EQ (component->setActive (true), kResultTrue);
        processor->setProcessing (true);
        active = true;
    }

    Steinberg::IPtr<Vst::IComponent> component;
    Steinberg::IPtr<Vst::IAudioProcessor> processor;

private:
    bool active = false;
};

void replaceText (Bytes& bytes, const std::string& from, const std::string& to)
{
    ASSERT_EQ (from.size(), to.size());
    const auto at = std::search (bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE (at, bytes.end()) << from;
    std::copy (to.begin(), to.end(), at);
}

// A saved default state with every value moved; texts of the same length keep every size true.
Bytes withStoredValues (Bytes state)
{
    replaceText (state, R"(dbMetal="0")", R"(dbMetal="1")");
    replaceText (state, R"(dbLink1="1")", R"(dbLink1="0")");
    replaceText (state, R"(dbLink2="1")", R"(dbLink2="0")");
    replaceText (state, R"(dbPosi="0.0")", R"(dbPosi="0.5")");
    replaceText (state, R"(dbNega="0.0")", R"(dbNega="1.0")");
    replaceText (state, R"(dbInput="0.0")", R"(dbInput="0.5")");
    replaceText (state, R"(dbOutput="1.0")", R"(dbOutput="0.0")");
    return state;
}

Bytes withBigEndian32 (Bytes bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at (offset + i) = static_cast<char> (value >> (24 - 8 * i));
    return bytes;
}

void appendLittleEndian (Bytes& bytes, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes.push_back (static_cast<char> (value >> (8 * i)));
}

Bytes withLittleEndian64 (Bytes bytes, size_t offset, uint64_t value)
{
    Bytes field;
    appendLittleEndian (field, value, 8);
    std::copy (field.begin(), field.end(), bytes.begin() + (std::ptrdiff_t) offset);
    return bytes;
}

// A .vstpreset file around a state, as some hosts hand it over whole: "VST3", a version, the class
// identifier as 32 characters, the offset of the chunk list, the state, and the list with one
// "Comp" entry (offset and size, 64-bit little-endian each).
struct PresetFields
{
    uint64_t listOffset;
    uint64_t chunkOffset;
    uint64_t chunkSize;
};

constexpr size_t presetDataStart = 48;

Bytes presetFile (const Bytes& state, const PresetFields& fields)
{
    Bytes file{'V', 'S', 'T', '3'};
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), 32, '0');
    appendLittleEndian (file, fields.listOffset, 8);
    file.insert (file.end(), state.begin(), state.end());
    file.insert (file.end(), {'L', 'i', 's', 't'});
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), {'C', 'o', 'm', 'p'});
    appendLittleEndian (file, fields.chunkOffset, 8);
    appendLittleEndian (file, fields.chunkSize, 8);
    return file;
}

PresetFields truePresetFields (const Bytes& state)
{
    return {presetDataStart + state.size(), presetDataStart, state.size()};
}

struct HostileState
{
    std::string what;
    Bytes bytes;
};

// Containers whose size fields point outside the data (or into the wrong part of it), built from a
// saved state whose bank content runs to its end.
std::vector<HostileState> hostileStates (const Bytes& saved)
{
    const auto size = static_cast<uint32_t> (saved.size());
    const auto content = static_cast<uint32_t> (saved.size() - chunkStart);
    const auto privateSizeField = saved.size() - privateDataSizeFromEnd;
    const uint64_t privateDataRoom = content - privateDataTagLength - 16;
    const auto truePreset = truePresetFields (saved);

    std::vector<HostileState> cases{
        {"header size one past the end", withBigEndian32 (saved, headerSizeField, size - 7)},
        {"header size wrapping to a negative offset", withBigEndian32 (saved, headerSizeField, 0x7ffffff8)},
        {"header size wrapping to the header itself", withBigEndian32 (saved, headerSizeField, 0xfffffff8)},
        {"header size all ones", withBigEndian32 (saved, headerSizeField, 0xffffffff)},
        {"header size of the bank's middle", withBigEndian32 (saved, headerSizeField, 4)},
        {"chunk size one past the end", withBigEndian32 (saved, chunkSizeField, content + 1)},
        {"chunk size 0x7fffffff", withBigEndian32 (saved, chunkSizeField, 0x7fffffff)},
        {"chunk size with the top bit set", withBigEndian32 (saved, chunkSizeField, 0x80000000)},
        {"chunk size all ones", withBigEndian32 (saved, chunkSizeField, 0xffffffff)},
        {"chunk size shorter than a state block", withBigEndian32 (saved, chunkSizeField, 8)},
        {"private data one byte larger than its room",
         withLittleEndian64 (saved, privateSizeField, privateDataRoom + 1)},
        {"private data without room for its leading zero",
         withLittleEndian64 (saved, privateSizeField, privateDataRoom + 8)},
        {"private data size 2^63 - 1", withLittleEndian64 (saved, privateSizeField, INT64_MAX)},
        {"private data size with the top bit set", withLittleEndian64 (saved, privateSizeField, 1ull << 63)},
        {"private data size all ones", withLittleEndian64 (saved, privateSizeField, UINT64_MAX)},
        {"preset list past the end", presetFile (saved, {0x7ffffff0, presetDataStart, size})},
        {"preset list before the start", presetFile (saved, {0xfffffff0, presetDataStart, size})},
        {"preset chunk before the start",
         presetFile (saved, {truePreset.listOffset, UINT64_MAX - 63, size + 64})},
        {"preset chunk whose end wraps around",
         presetFile (saved, {truePreset.listOffset, INT64_MAX, INT64_MAX})},
        {"preset chunk shorter than its header",
         presetFile (saved, {truePreset.listOffset, presetDataStart, 4})},
    };

    // Every cut of the state, with and without the "VstW" header.
    for (size_t length = 0; length < saved.size(); ++length)
        cases.push_back ({"cut to " + std::to_string (length) + " bytes",
                          Bytes (saved.begin(), saved.begin() + (std::ptrdiff_t) length)});

    for (size_t length = 0; length < saved.size() - bankStart; ++length)
        cases.push_back (
            {"bank alone cut to " + std::to_string (length) + " bytes",
             Bytes (saved.begin() + bankStart, saved.begin() + (std::ptrdiff_t) (bankStart + length))});

    return cases;
}

TEST_F (Vst3ComponentTest, SavedStateRestoresWithAndWithoutItsHeaderAndInAPresetFile)
{
    const Component original (*factory);
    ASSERT_TRUE (original.isValid());
    const auto defaults = original.save();
    ASSERT_GT (defaults.size(), chunkStart);
    const auto stored = withStoredValues (defaults);
    ASSERT_NE (stored, defaults);

    const Bytes bankAlone (stored.begin() + bankStart, stored.end());
    const std::vector<std::pair<const char*, Bytes>> forms{
        {"as saved", stored},
        {"bank alone", bankAlone},
        {"preset file", presetFile (stored, truePresetFields (stored))},
    };

    for (const auto& [what, bytes] : forms)
    {
        SCOPED_TRACE (what);
        const Component restored (*factory);
        ASSERT_TRUE (restored.isValid());
        restored.load (bytes);
        EXPECT_EQ (restored.save(), stored);
    }
}

TEST_F (Vst3ComponentTest, ContainersWithLyingSizesOrCutShortChangeNothing)
{
    const Component component (*factory);
    ASSERT_TRUE (component.isValid());
    const auto defaults = component.save();
    ASSERT_GT (defaults.size(), chunkStart);

    std::vector<std::string> changed;

    for (const auto& hostile : hostileStates (withStoredValues (defaults)))
    {
        component.load (hostile.bytes);

        if (component.save() != defaults)
        {
            changed.push_back (hostile.what);
            component.load (defaults);
        }
    }

    EXPECT_TRUE (changed.empty()) << changed.size()
                                  << " containers changed the state, first: " << changed.front();
}

using Channels = std::vector<std::vector<double>>;

Channels makeInput (int numSamples)
{
    Channels input (2, std::vector<double> ((size_t) numSamples));

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < input[channel].size(); ++i)
            input[channel][i] = 0.6 * std::sin (0.031 * (double) i * (double) (channel + 1)) +
                                0.25 * std::sin (0.0021 * (double) i);

    return input;
}

// Runs the input through a component announced with the given largest block, in blocks of the
// given lengths, into output buffers that start out holding 7.
template <typename Sample>
Channels processInBlocks (Steinberg::IPluginFactory& factory, int32 maxSamplesPerBlock, const Channels& input,
                          const std::vector<int32>& blockLengths)
{
    constexpr bool isDouble = std::is_same_v<Sample, double>;
    Component component (factory);
    EXPECT_TRUE (component.isValid());

    if (!component.isValid())
        return {};

    component.start (isDouble ? Vst::kSample64 : Vst::kSample32, maxSamplesPerBlock);

    std::vector<std::vector<Sample>> in, out;
    for (const auto& channel : input)
    {
        in.emplace_back (channel.begin(), channel.end());
        out.emplace_back (channel.size(), Sample (7));
    }

    int32 start = 0;
    for (const auto length : blockLengths)
    {
        Sample* inPointers[2] = {in[0].data() + start, in[1].data() + start};
        Sample* outPointers[2] = {out[0].data() + start, out[1].data() + start};
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;

        if constexpr (isDouble)
        {
            inBus.channelBuffers64 = inPointers;
            outBus.channelBuffers64 = outPointers;
        }
        else
        {
            inBus.channelBuffers32 = inPointers;
            outBus.channelBuffers32 = outPointers;
        }

        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = isDouble ? Vst::kSample64 : Vst::kSample32;
        data.numSamples = length;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        EXPECT_EQ (component.processor->process (data), kResultTrue);
        start += length;
    }

    Channels result;
    for (const auto& channel : out)
        result.emplace_back (channel.begin(), channel.end());
    return result;
}

template <typename Sample>
void expectLongBlockMatchesLegalBlocks (Steinberg::IPluginFactory& factory)
{
    // A block of 4N + 3 samples, then one of N, against the same samples in blocks of at most N.
    constexpr int32 maxBlock = 64;
    const auto input = makeInput (5 * maxBlock + 3);
    const auto fromLongBlock =
        processInBlocks<Sample> (factory, maxBlock, input, {4 * maxBlock + 3, maxBlock});
    const auto fromLegalBlocks = processInBlocks<Sample> (
        factory, maxBlock, input, {maxBlock, maxBlock, maxBlock, maxBlock, 3, maxBlock});
    ASSERT_EQ (fromLongBlock.size(), 2u);
    ASSERT_EQ (fromLegalBlocks.size(), 2u);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (fromLongBlock[channel], fromLegalBlocks[channel]);
        EXPECT_NE (fromLongBlock[channel], input[channel]) << "the block passed unprocessed";
        EXPECT_TRUE (std::all_of (fromLongBlock[channel].begin(), fromLongBlock[channel].end(),
                                  [] (double s) { return std::isfinite (s) && std::abs (s) <= 1.0; }));
    }
}

TEST_F (Vst3ComponentTest, BlockLongerThanAnnouncedIsProcessedAsInLegalBlocks_Float)
{
    expectLongBlockMatchesLegalBlocks<float> (*factory);
}

TEST_F (Vst3ComponentTest, BlockLongerThanAnnouncedIsProcessedAsInLegalBlocks_Double)
{
    expectLongBlockMatchesLegalBlocks<double> (*factory);
}
} // namespace
