// The VST3 component and controller driven straight through their interfaces by a host that breaks
// the rules: saved states whose size fields lie, that are cut short or whose private data is not what
// the plug-in writes, streams that write short, blocks longer than the maximum that the host
// announced or with sizes that make no sense, indexes out of range, values, automation and texts
// that are no finite numbers, and null pointers. JUCE's hosting layer would never send such data, so
// the SDK's headers are used.

#include "LoadedVst3Module.h"
#include "PluginIdentity.h"
#include "windows/Vst3MemoryStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Steinberg
{
namespace Vst
{
// Defines the interface identifiers that this file reads through ::iid and through FUnknownPtr
// queries. The interface headers included above only declare them.
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IUnitInfo)
} // namespace Vst
} // namespace Steinberg

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

using Bytes = std::vector<char>;

// The audio component's class identifier, plain byte order as off Windows.
constexpr auto componentClassId = pluginIdentity::classId ('T');
// The controller's class identifier, from the same helper with another letter. Controller passes
// it to createInstance.
constexpr auto controllerClassId = pluginIdentity::classId ('E');

// The saved state: a "VstW" header of 16 bytes, a bank chunk whose 160-byte header ends in the size
// of its content, then the content: the processor's block and JUCE's private data, which starts
// with a 64-bit zero and ends in its own 64-bit size and the text "JUCEPrivateData".
constexpr size_t headerSizeField = 4;
// The bank record begins right after the 16-byte header, so every bank offset below is shifted by
// 16.
constexpr size_t bankStart = 16;
// 16 + 156 = 172: the bank's big-endian chunk size, the last 4 bytes of its 160-byte header.
constexpr size_t chunkSizeField = bankStart + 156;
// 16 + 160 = 176, where the bank content starts. The tests require a saved state longer than this.
constexpr size_t chunkStart = bankStart + 160;
// The length of the closing text "JUCEPrivateData": 15 characters, with nothing after them.
constexpr size_t privateDataTagLength = 15;
// 8 + 15 = 23: the 64-bit private-data size starts 23 bytes before the end of the state.
constexpr size_t privateDataSizeFromEnd = 8 + privateDataTagLength;

// Shares one loaded module and one factory among all tests of the suite. Each test creates its own
// component and controller from the factory.
class Vst3ComponentTest : public testing::Test
{
protected:
    using GetFactoryProc = Steinberg::IPluginFactory* (*) ();

    // Runs once before the suite. A module without a handle, or one without the GetPluginFactory
    // export, leaves factory null, and SetUp then reports that for each test.
    static void SetUpTestSuite()
    {
        module = std::make_unique<LoadedVst3Module>();

        if (module->handle == nullptr)
            return;

        // owned() adopts the reference the entry point returns, so the IPtr's release at teardown
        // is the only one.
        if (auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module->handle, "GetPluginFactory")))
            factory = Steinberg::owned (getFactory());
    }

    // The factory is released before the module object goes, so its release still has the module
    // behind it.
    static void TearDownTestSuite()
    {
        factory = nullptr;
        module.reset();
    }

    // A fatal assertion in SetUp skips the test body, so no test runs against a null factory.
    // dlerror() adds the loader's last error text.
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
    // If createInstance fails, created stays null, component stays empty and isValid() is false.
    // The instance is then neither initialised nor terminated.
    explicit Component (Steinberg::IPluginFactory& factory)
    {
        Vst::IComponent* created = nullptr;
        factory.createInstance (reinterpret_cast<const char*> (componentClassId.data()),
                                Vst::IComponent::iid.toTUID(), reinterpret_cast<void**> (&created));
        component = Steinberg::owned (created);

        if (!component)
            return;

        // No host context is passed. The processor interface is queried from the component
        // afterwards and stays empty if the component does not offer it.
        component->initialize (nullptr);
        processor = Steinberg::FUnknownPtr<Vst::IAudioProcessor> (component);
    }

    // Undoes start() in reverse order, turning processing off before deactivating, and only if
    // start() ran. terminate pairs the constructor's initialize.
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

    // Copies would share one instance and terminate it twice.
    Component (const Component&) = delete;
    Component& operator= (const Component&) = delete;

    bool isValid() const { return component && processor; }

    // A non-fatal expectation records a failing getState, but whatever the stream received is
    // still returned for comparison.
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
        // One stereo arrangement serves both the single input bus and the single output bus.
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        EXPECT_EQ (processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
        // Members in order: process mode, sample size, the largest block the host promises, and
        // the sample rate. The long-block tests later break that promise.
        Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxSamplesPerBlock, 48000.0};
        EXPECT_EQ (processor->setupProcessing (setup), kResultTrue);
        EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
        EXPECT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
        // Activation comes after the arrangement, the processing setup and the bus activation.
        // active is set only once the whole sequence has run.
        EXPECT_EQ (component->setActive (true), kResultTrue);
        processor->setProcessing (true);
        active = true;
    }

    // One block of stereo in and out as a host sends it; adjust may change the data before it goes.
    template <typename Sample>
    Steinberg::tresult process (Sample** inputs, Sample** outputs, int32 numSamples,
                                const std::function<void (Vst::ProcessData&)>& adjust = {}) const
    {
        // Chooses which buffer member is filled and which sample size is declared. The other
        // member stays null from the zero initialisation.
        constexpr bool isDouble = std::is_same_v<Sample, double>;
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;

        if constexpr (isDouble)
        {
            inBus.channelBuffers64 = inputs;
            outBus.channelBuffers64 = outputs;
        }
        else
        {
            inBus.channelBuffers32 = inputs;
            outBus.channelBuffers32 = outputs;
        }

        // Zero-initialised, so no parameter changes, events or process context go with the block
        // unless adjust adds them.
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = isDouble ? Vst::kSample64 : Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;

        // adjust runs after every field is filled, so a test can break or replace any of them, bus
        // pointers and counts included.
        if (adjust)
            adjust (data);

        return processor->process (data);
    }

    // Public so tests can call interface methods the wrapper does not cover. Both are empty when
    // creation or the interface query failed.
    Steinberg::IPtr<Vst::IComponent> component;
    Steinberg::IPtr<Vst::IAudioProcessor> processor;

private:
    // Set by start(), so the destructor knows whether to stop processing and deactivate.
    bool active = false;
};

// Overwrites the first occurrence of from with to. The sizes must match, so no byte moves and no
// size field in the state goes stale. A failed assertion returns only from this helper, not from
// the test.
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
    // Each default text must occur in the saved state, or replaceText fails. Every pair keeps its
    // length, for example "0.0" becoming "0.5".
    replaceText (state, R"(dbMetal="0")", R"(dbMetal="1")");
    replaceText (state, R"(dbLink1="1")", R"(dbLink1="0")");
    replaceText (state, R"(dbLink2="1")", R"(dbLink2="0")");
    replaceText (state, R"(dbPosi="0.0")", R"(dbPosi="0.5")");
    replaceText (state, R"(dbNega="0.0")", R"(dbNega="1.0")");
    replaceText (state, R"(dbInput="0.0")", R"(dbInput="0.5")");
    replaceText (state, R"(dbOutput="1.0")", R"(dbOutput="0.0")");
    return state;
}

// Writes value most significant byte first at offset, into a copy: 0x12345678 becomes 12 34 56 78.
// at() throws if the field would run past the end.
Bytes withBigEndian32 (Bytes bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at (offset + i) = static_cast<char> (value >> (24 - 8 * i));
    return bytes;
}

// Appends width bytes, least significant first, and drops bits above width bytes. Value 1 with
// width 4 gives 01 00 00 00.
void appendLittleEndian (Bytes& bytes, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes.push_back (static_cast<char> (value >> (8 * i)));
}

// Overwrites 8 bytes at offset, little-endian, in a copy. offset + 8 must not exceed the size.
Bytes withLittleEndian64 (Bytes bytes, size_t offset, uint64_t value)
{
    Bytes field;
    appendLittleEndian (field, value, 8);
    std::copy (field.begin(), field.end(), bytes.begin() + (std::ptrdiff_t) offset);
    return bytes;
}

// Each byte goes through unsigned char first. A byte of 0x80 or more then adds only its own 8 bits
// instead of sign-extending over the higher ones.
uint64_t readLittleEndian64 (const Bytes& bytes, size_t offset)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= static_cast<uint64_t> (static_cast<unsigned char> (bytes.at (offset + i))) << (8 * i);
    return value;
}

// JUCE's private data is a serialised ValueTree: a type name, a compressed count of properties (each
// a name and a value: a compressed size, a type marker and the bytes), a compressed count of
// children, then the children. The plug-in writes one tree with a single boolean "Bypass".
namespace privateData
{
// The type markers written after a value's size field, which counts the marker as part of the
// value.
constexpr char boolTrue = 2, boolFalse = 3, array = 7, binary = 8;

// Writes a length byte, then the value's nonzero bytes least significant first, taken from its
// unsigned 32-bit form. 300 gives 02 2C 01, 0 gives the single byte 00, and -1 gives 04 FF FF FF
// FF.
void appendCompressed (Bytes& bytes, int32 value)
{
    auto magnitude = static_cast<uint32_t> (value);
    Bytes digits;
    for (; magnitude > 0; magnitude >>= 8)
        digits.push_back (static_cast<char> (magnitude & 0xff));
    bytes.push_back (static_cast<char> (digits.size()));
    bytes.insert (bytes.end(), digits.begin(), digits.end());
}

// Names end in a zero byte.
void appendName (Bytes& bytes, const std::string& name)
{
    bytes.insert (bytes.end(), name.begin(), name.end());
    bytes.push_back (0);
}

// The tree's type and its properties so far; children and their count are left to the caller.
Bytes withProperties (int32 numProperties)
{
    Bytes tree;
    // The root's type name, the same text as the closing tag of the private data.
    appendName (tree, "JUCEPrivateData");
    appendCompressed (tree, numProperties);
    return tree;
}

void appendBypass (Bytes& tree, bool bypassed)
{
    appendName (tree, "Bypass");
    // The value's size is 1 because the value is only its marker. The bytes are "Bypass", 0, then
    // 01 01, then 02 or 03.
    appendCompressed (tree, 1);
    tree.push_back (bypassed ? boolTrue : boolFalse);
}

Bytes asWritten (bool bypassed)
{
    // One property followed by a child count of 0. The first test checks that this matches the
    // plug-in's own output by rebuilding the saved state byte for byte.
    auto tree = withProperties (1);
    appendBypass (tree, bypassed);
    appendCompressed (tree, 0);
    return tree;
}

// The plug-in's tree whose last node has a chain of children of the given depth below it.
Bytes nested (int depth)
{
    auto tree = withProperties (1);
    appendBypass (tree, false);

    // Each level writes a child count of 1, the child's type "a" and its property count 0, which
    // adds 5 bytes per level. The child's own child count is the next level's 1, and the final 0
    // closes the deepest child.
    for (int level = 0; level < depth; ++level)
    {
        appendCompressed (tree, 1);
        appendName (tree, "a");
        appendCompressed (tree, 0);
    }

    appendCompressed (tree, 0);
    return tree;
}

// The bypass, then one more property whose value has the given size field, marker and bytes.
Bytes withValue (int32 sizeField, char marker, const Bytes& rest)
{
    // Two properties: the bypass as written, then "x" with whatever size the caller's field
    // claims, which may disagree with the bytes that follow.
    auto tree = withProperties (2);
    appendBypass (tree, false);
    appendName (tree, "x");
    appendCompressed (tree, sizeField);
    tree.push_back (marker);
    tree.insert (tree.end(), rest.begin(), rest.end());
    appendCompressed (tree, 0);
    return tree;
}
} // namespace privateData

// A saved state with its private data replaced, every size field made to fit the new data.
Bytes withPrivateData (const Bytes& saved, const Bytes& tree)
{
    // The size field 23 bytes from the end gives the old tree's length, and the tree lies directly
    // before that field.
    const auto oldSize = readLittleEndian64 (saved, saved.size() - privateDataSizeFromEnd);
    const auto treeStart = saved.size() - privateDataSizeFromEnd - static_cast<size_t> (oldSize);
    // Keeps everything before the old tree, then appends the new tree, its size and the closing
    // tag copied from the end of the saved state.
    Bytes state (saved.begin(), saved.begin() + (std::ptrdiff_t) treeStart);
    state.insert (state.end(), tree.begin(), tree.end());
    appendLittleEndian (state, tree.size(), 8);
    state.insert (state.end(), saved.end() - (std::ptrdiff_t) privateDataTagLength, saved.end());
    // Everything after the bank header is content, so the chunk size is recomputed from the new
    // length.
    const auto content = static_cast<uint32_t> (state.size() - chunkStart);
    state = withBigEndian32 (state, chunkSizeField, content);
    // The bank's own size counts its 160-byte header less the first 8 bytes, plus the content.
    // With 1000 bytes of content it is 1152.
    return withBigEndian32 (state, bankStart + 4, 160 - 8 + content);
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

// 4 bytes of "VST3", a 4-byte version, 32 identifier characters and the 8-byte list offset: 4 + 4
// + 32 + 8 = 48, where the state starts.
constexpr size_t presetDataStart = 48;

Bytes presetFile (const Bytes& state, const PresetFields& fields)
{
    // Only offsets and sizes vary between cases. The version is always 1 and the identifier is 32
    // '0' characters.
    Bytes file{'V', 'S', 'T', '3'};
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), 32, '0');
    appendLittleEndian (file, fields.listOffset, 8);
    file.insert (file.end(), state.begin(), state.end());
    // The list: its tag, an entry count of 1, then the single "Comp" entry with the offset and
    // size taken from fields.
    file.insert (file.end(), {'L', 'i', 's', 't'});
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), {'C', 'o', 'm', 'p'});
    appendLittleEndian (file, fields.chunkOffset, 8);
    appendLittleEndian (file, fields.chunkSize, 8);
    return file;
}

PresetFields truePresetFields (const Bytes& state)
{
    // The list follows the state directly, at 48 + size. The chunk starts at 48 and spans the
    // state exactly.
    return {presetDataStart + state.size(), presetDataStart, state.size()};
}

// A hostile container, and the label reported if loading it changes the state.
struct HostileState
{
    std::string what;
    Bytes bytes;
};

// Containers whose size fields point outside the data (or into the wrong part of it), built from a
// saved state whose bank content runs to its end.
std::vector<HostileState> hostileStates (const Bytes& saved)
{
    // These cases assume the bank content runs to the end of the saved state, as the comment above
    // requires.
    const auto size = static_cast<uint32_t> (saved.size());
    const auto content = static_cast<uint32_t> (saved.size() - chunkStart);
    const auto privateSizeField = saved.size() - privateDataSizeFromEnd;
    // Content less the 15-byte tag and 16 further bytes. The two private-data cases claim 1 and 8
    // bytes more than this.
    const uint64_t privateDataRoom = content - privateDataTagLength - 16;
    const auto truePreset = truePresetFields (saved);

    // Header sizes go into the field at offset 4, chunk sizes at 172 and private-data sizes 23
    // bytes from the end. Each edit leaves every other byte as saved.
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

    // Private data that the plug-in never writes: deeper, larger, or with counts and sizes far
    // beyond the data, which JUCE's reader would follow without a bound.
    auto withOneChild = privateData::withProperties (1);
    // The root keeps its bypass but gets a child count of 1 and one child "a" with no properties
    // and no children.
    privateData::appendBypass (withOneChild, false);
    privateData::appendCompressed (withOneChild, 1);
    privateData::appendName (withOneChild, "a");
    privateData::appendCompressed (withOneChild, 0);
    privateData::appendCompressed (withOneChild, 0);

    // Counts with nothing behind them: INT32_MAX properties, or no properties and INT32_MAX
    // children.
    auto claimingProperties = privateData::withProperties (INT32_MAX);
    auto claimingChildren = privateData::withProperties (0);
    privateData::appendCompressed (claimingChildren, INT32_MAX);
    // -1 is written in its 32-bit form, four FF bytes after the length byte.
    auto claimingNegativeChildren = privateData::withProperties (0);
    privateData::appendCompressed (claimingNegativeChildren, -1);
    Bytes arrayCount;
    // A compressed INT32_MAX, 04 FF FF FF 7F, used as the whole body of an array value.
    privateData::appendCompressed (arrayCount, INT32_MAX);

    // A million levels at 5 bytes each come to about 5,000,000 bytes. The array case's size field
    // is true (marker plus count bytes), so only the element count lies. The megabyte case's size
    // is true as well: the marker plus 2^20 - 1 bytes.
    const std::vector<std::pair<std::string, Bytes>> trees{
        {"with a child", withOneChild},
        {"nested a million deep", privateData::nested (1000000)},
        {"claiming 2^31 - 1 properties", claimingProperties},
        {"claiming 2^31 - 1 children", claimingChildren},
        {"claiming -1 children", claimingNegativeChildren},
        {"with a value claiming 2^31 - 1 bytes", privateData::withValue (INT32_MAX, privateData::binary, {})},
        {"with an array claiming 2^31 - 1 elements",
         privateData::withValue (static_cast<int32> (arrayCount.size() + 1), privateData::array, arrayCount)},
        {"with a value of a megabyte",
         privateData::withValue (1 << 20, privateData::binary, Bytes ((1 << 20) - 1))},
    };

    // Each tree goes in through withPrivateData, so the outer sizes fit and only the tree itself
    // is hostile.
    for (const auto& [what, tree] : trees)
        cases.push_back ({"private data " + what, withPrivateData (saved, tree)});

    // Every cut of the state, with and without the "VstW" header.
    for (size_t length = 0; length < saved.size(); ++length)
        cases.push_back ({"cut to " + std::to_string (length) + " bytes",
                          Bytes (saved.begin(), saved.begin() + (std::ptrdiff_t) length)});

    // The same cuts of the bank without its 16-byte header, from 0 up to size - 17 bytes.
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
    // The state must reach past the bank header, or the offsets above would point beyond it.
    ASSERT_GT (defaults.size(), chunkStart);
    // Moves every value away from its default, so an ignored load can be told apart from one that
    // works.
    const auto stored = withStoredValues (defaults);
    // Fatal failures in replaceText leave only that helper. This check stops the test when nothing
    // was replaced at all.
    ASSERT_NE (stored, defaults);

    // Rebuilding the state around the tree the plug-in should write must give its bytes back
    // exactly. This checks both the tree format and withPrivateData's size arithmetic.
    ASSERT_EQ (withPrivateData (stored, privateData::asWritten (false)), stored);
    // Bypassed: in the header's fourth field and in the private data, as the plug-in writes it.
    const auto bypassed = withBigEndian32 (withPrivateData (stored, privateData::asWritten (true)), 12, 1);

    // The bank without its 16-byte header. A component loaded from it must still save the full
    // state, header included.
    const Bytes bankAlone (stored.begin() + bankStart, stored.end());
    // expected refers to stored or bypassed, both of which outlive forms.
    struct Form
    {
        const char* what;
        Bytes bytes;
        const Bytes& expected;
    };
    // Each form is paired with the bytes a fresh save must produce after loading it. The empty
    // tree expects stored back unchanged.
    const std::vector<Form> forms{
        {"as saved", stored, stored},
        {"bank alone", bankAlone, stored},
        {"preset file", presetFile (stored, truePresetFields (stored)), stored},
        {"bypassed", bypassed, bypassed},
        {"without private data", withPrivateData (stored, {}), stored},
    };

    for (const auto& [what, bytes, expected] : forms)
    {
        SCOPED_TRACE (what);
        // A fresh component for each form, so one load cannot carry into the next comparison.
        const Component restored (*factory);
        ASSERT_TRUE (restored.isValid());
        restored.load (bytes);
        EXPECT_EQ (restored.save(), expected);
    }
}

TEST_F (Vst3ComponentTest, ContainersWithLyingSizesOrCutShortChangeNothing)
{
    const Component component (*factory);
    ASSERT_TRUE (component.isValid());
    const auto defaults = component.save();
    ASSERT_GT (defaults.size(), chunkStart);

    std::vector<std::string> changed;

    // The hostile containers are built from moved values, so a container applied even in part
    // leaves the state away from the defaults.
    for (const auto& hostile : hostileStates (withStoredValues (defaults)))
    {
        component.load (hostile.bytes);

        // Compared with the defaults, not with the hostile bytes: a refused container must leave
        // the state exactly as the component started.
        if (component.save() != defaults)
        {
            changed.push_back (hostile.what);
            // Resets after a change, so each later case starts from the defaults and is judged on
            // its own.
            component.load (defaults);
        }
    }

    // gtest builds the message only when the expectation fails, so front() is only reached when
    // the list is not empty.
    EXPECT_TRUE (changed.empty()) << changed.size()
                                  << " containers changed the state, first: " << changed.front();
}

using Channels = std::vector<std::vector<double>>;

// Two channels of two summed sines whose amplitudes add to at most 0.85, so every sample is finite
// and within ±1. Channel 1's faster sine runs at twice the rate of channel 0's.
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
    // A new component for each call, so runs that are compared start from the same default state.
    Component component (factory);
    EXPECT_TRUE (component.isValid());

    // An empty result fails the callers' check for two channels.
    if (!component.isValid())
        return {};

    component.start (isDouble ? Vst::kSample64 : Vst::kSample32, maxSamplesPerBlock);

    // The copies convert the double input to the tested sample type. Outputs start at 7, so any
    // sample the plug-in never writes stays visible.
    std::vector<std::vector<Sample>> in, out;
    for (const auto& channel : input)
    {
        in.emplace_back (channel.begin(), channel.end());
        out.emplace_back (channel.size(), Sample (7));
    }

    // Blocks follow one another through the same buffers, so the lengths must add up to at most
    // the input length.
    int32 start = 0;
    for (const auto length : blockLengths)
    {
        Sample* inPointers[2] = {in[0].data() + start, in[1].data() + start};
        Sample* outPointers[2] = {out[0].data() + start, out[1].data() + start};
        EXPECT_EQ (component.process (inPointers, outPointers, length), kResultTrue);
        start += length;
    }

    // Widened back to double, so float and double runs compare through one type.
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
    // 5 × 64 + 3 = 323 samples.
    const auto input = makeInput (5 * maxBlock + 3);
    // One block of 4 × 64 + 3 = 259 samples, past the announced 64, then a legal block of 64: 259
    // + 64 = 323.
    const auto fromLongBlock =
        processInBlocks<Sample> (factory, maxBlock, input, {4 * maxBlock + 3, maxBlock});
    // The same 323 samples in blocks of at most 64, ending at the same boundary after 259 samples,
    // so both runs must give identical output.
    const auto fromLegalBlocks = processInBlocks<Sample> (
        factory, maxBlock, input, {maxBlock, maxBlock, maxBlock, maxBlock, 3, maxBlock});
    ASSERT_EQ (fromLongBlock.size(), 2u);
    ASSERT_EQ (fromLegalBlocks.size(), 2u);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_EQ (fromLongBlock[channel], fromLegalBlocks[channel]);
        // Output equal to the input means the long block was passed through instead of processed.
        EXPECT_NE (fromLongBlock[channel], input[channel]) << "the block passed unprocessed";
        // The output must be finite and within ±1.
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

// A host's stream that takes at most a given number of bytes per write and, after a given total,
// none at all, reporting success and the true count either way.
class ShortWritingStream final : public Steinberg::IBStream
{
public:
    // maxBytesPerWrite caps each write, and maxTotal caps all writes together.
    ShortWritingStream (int32 maxBytesPerWrite, size_t maxTotal)
        : bytesPerWrite (maxBytesPerWrite)
        , totalLimit (maxTotal)
    {
    }

    // Answers only FUnknown and IBStream, handing out itself.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::IBStream::iid))
        {
            *obj = static_cast<Steinberg::IBStream*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // The stream lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Reading and seeking are refused; the plug-in only writes to this stream.
    Steinberg::tresult PLUGIN_API read (void*, int32, int32*) override { return kResultFalse; }

    Steinberg::tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // The room left under the total limit, capped at INT32_MAX so it fits an int32. With a
        // limit of SIZE_MAX the cap always applies. data never grows past the limit, so the
        // subtraction stays in range.
        const auto room = static_cast<int32> (std::min<size_t> (totalLimit - data.size(), INT32_MAX));
        // Takes the smallest of the request, the per-write cap and the room, never below 0. With a
        // limit of 100, 95 bytes taken and 7 per write, a request of 20 takes 5.
        const auto count = std::max (0, std::min ({numBytes, bytesPerWrite, room}));
        data.insert (data.end(), static_cast<const char*> (buffer),
                     static_cast<const char*> (buffer) + count);

        if (numBytesWritten != nullptr)
            *numBytesWritten = count;

        // Reports success even for a short or empty write, so only the count tells the writer that
        // bytes are missing.
        return kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, int32, Steinberg::int64*) override
    {
        return kResultFalse;
    }
    // Reports the number of bytes taken so far as the position.
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = static_cast<Steinberg::int64> (data.size());
        return kResultOk;
    }

    // Every byte taken, in order, for comparison with a normal save.
    Bytes data;

private:
    int32 bytesPerWrite;
    size_t totalLimit;
};

TEST_F (Vst3ComponentTest, StateIsWrittenWholeOrReportedAsFailed)
{
    const Component component (*factory);
    ASSERT_TRUE (component.isValid());
    const auto saved = component.save();
    ASSERT_GT (saved.size(), chunkStart);

    struct Case
    {
        const char* what;
        int32 bytesPerWrite;
        size_t totalLimit;
        bool whole;
    };

    // The first three cases accept every byte in small pieces and must yield the normal state. The
    // others stop taking bytes at 0, 16, 176, one short of the end, or halfway, and must fail.
    const Case cases[] = {
        {"one byte per write", 1, SIZE_MAX, true},
        {"seven bytes per write", 7, SIZE_MAX, true},
        {"a hundred bytes per write", 100, SIZE_MAX, true},
        {"nothing at all", INT32_MAX, 0, false},
        {"nothing after the header", INT32_MAX, bankStart, false},
        {"nothing after the bank header", INT32_MAX, chunkStart, false},
        {"nothing after all but the last byte", INT32_MAX, saved.size() - 1, false},
        {"one byte per write, nothing after half", 1, saved.size() / 2, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShortWritingStream stream (c.bytesPerWrite, c.totalLimit);
        // Called directly rather than through save(), whose expectation of success would fail the
        // failing cases.
        const auto result = component.component->getState (&stream);

        if (c.whole)
        {
            EXPECT_EQ (result, kResultOk);
            // Whole means the writer made up each short write with further writes and ended with
            // the same bytes as a save.
            EXPECT_EQ (stream.data, saved);
        }
        else
        {
            EXPECT_NE (result, kResultOk)
                << "a state of " << stream.data.size() << " bytes reported as saved";
        }
    }
}

// Blocks whose sizes or bus arrays no host may send. Every channel buffer has guard zones on both
// sides; a refused block leaves all of it as it was.
TEST_F (Vst3ComponentTest, BlocksWithImpossibleSizesOrMissingBusesAreRefused)
{
    // Buffers hold 4 × 64 = 256 samples between 64-sample guards, 384 in all. A legal block covers
    // only the first 64.
    constexpr int32 maxBlock = 64, length = 4 * maxBlock, guard = 64;

    struct Case
    {
        const char* what;
        std::function<void (Vst::ProcessData&)> breakIt;
    };

    // Each case breaks one thing, or pairs a 256-sample block, four times the announced 64, with a
    // bad count or a missing bus array.
    const Case cases[] = {
        {"sample count -1", [] (Vst::ProcessData& d) { d.numSamples = -1; }},
        {"sample count INT32_MIN", [] (Vst::ProcessData& d) { d.numSamples = INT32_MIN; }},
        {"input channel count -1", [] (Vst::ProcessData& d) { d.inputs[0].numChannels = -1; }},
        {"output channel count -1", [] (Vst::ProcessData& d) { d.outputs[0].numChannels = -1; }},
        {"output channel count INT32_MIN",
         [] (Vst::ProcessData& d) { d.outputs[0].numChannels = INT32_MIN; }},
        {"input bus count -1", [] (Vst::ProcessData& d) { d.numInputs = -1; }},
        {"output bus count -1", [] (Vst::ProcessData& d) { d.numOutputs = -1; }},
        {"no input bus array", [] (Vst::ProcessData& d) { d.inputs = nullptr; }},
        {"no output bus array", [] (Vst::ProcessData& d) { d.outputs = nullptr; }},
        {"no bus arrays", [] (Vst::ProcessData& d) { d.inputs = d.outputs = nullptr; }},
        {"long block, output channel count -1",
         [] (Vst::ProcessData& d)
         {
             d.numSamples = length;
             d.outputs[0].numChannels = -1;
         }},
        {"long block, input channel count -1",
         [] (Vst::ProcessData& d)
         {
             d.numSamples = length;
             d.inputs[0].numChannels = -1;
         }},
        {"long block, no output bus array",
         [] (Vst::ProcessData& d)
         {
             d.numSamples = length;
             d.outputs = nullptr;
         }},
        {"long block, no input bus array",
         [] (Vst::ProcessData& d)
         {
             d.numSamples = length;
             d.inputs = nullptr;
         }},
    };

    Component component (*factory);
    ASSERT_TRUE (component.isValid());
    component.start (Vst::kSample32, maxBlock);

    const auto input = makeInput (length);
    std::vector<std::vector<float>> in, out;
    for (const auto& channel : input)
    {
        // Input is 64 guard samples of 7, the signal, then 64 more of 7. Output is 7 throughout.
        in.emplace_back (guard, 7.0f);
        in.back().insert (in.back().end(), channel.begin(), channel.end());
        in.back().insert (in.back().end(), guard, 7.0f);
        out.emplace_back (length + 2 * guard, 7.0f);
    }
    // Copies to compare with after each case and to restore from.
    const auto originalIn = in;
    const auto originalOut = out;

    const auto process = [&] (const std::function<void (Vst::ProcessData&)>& breakIt)
    {
        // Pointers skip the leading guard. The block length is the legal 64 unless a case sets
        // numSamples itself.
        float* inPointers[2] = {in[0].data() + guard, in[1].data() + guard};
        float* outPointers[2] = {out[0].data() + guard, out[1].data() + guard};
        return component.process (inPointers, outPointers, maxBlock, breakIt);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Refused with kInvalidArgument exactly, and no input or output sample may change, guards
        // included.
        EXPECT_EQ (process (c.breakIt), kInvalidArgument);
        EXPECT_EQ (in, originalIn);
        EXPECT_EQ (out, originalOut);
        in = originalIn;
        // Both buffers are restored after every case, so a change cannot spread into later
        // comparisons.
        out = originalOut;
    }

    // The component still processes what a host may send.
    EXPECT_EQ (process ([] (Vst::ProcessData&) {}), kResultTrue);
    // A legal block must leave the input and channel 0's guards untouched, and write finite
    // samples within ±1 into its 64 samples.
    EXPECT_EQ (in, originalIn);
    EXPECT_TRUE (std::equal (out[0].begin(), out[0].begin() + guard, originalOut[0].begin()));
    EXPECT_TRUE (std::equal (out[0].begin() + guard + maxBlock, out[0].end(),
                             originalOut[0].begin() + guard + maxBlock));
    EXPECT_TRUE (std::all_of (out[0].begin() + guard, out[0].begin() + guard + maxBlock,
                              [] (float s) { return std::isfinite (s) && std::abs (s) <= 1.0f; }));
}

// A host may announce any block size; what it sends is processed as in blocks of a usual size.
TEST_F (Vst3ComponentTest, HugeAnnouncedBlockSizeIsProcessedAsUsualBlocks)
{
    // 3 × 512 + 5 = 1541 samples, matching the blocks 512, 512, 512 and 5.
    const auto input = makeInput (3 * 512 + 5);

    // Announced sizes far above the blocks actually sent, up to INT32_MAX.
    for (const auto announced : {INT32_MAX, INT32_MAX / 2, 1 << 24})
    {
        SCOPED_TRACE (announced);

        for (const bool isDouble : {false, true})
        {
            SCOPED_TRACE (isDouble);
            const std::vector<int32> blocks{512, 512, 512, 5};
            // Both runs send the same blocks, so any difference comes from the announced size
            // alone.
            const auto huge = isDouble ? processInBlocks<double> (*factory, announced, input, blocks)
                                       : processInBlocks<float> (*factory, announced, input, blocks);
            const auto usual = isDouble ? processInBlocks<double> (*factory, 512, input, blocks)
                                        : processInBlocks<float> (*factory, 512, input, blocks);
            ASSERT_EQ (huge.size(), 2u);
            EXPECT_EQ (huge, usual);
            EXPECT_NE (huge[0], input[0]) << "the block passed unprocessed";
        }
    }
}

// The controller, connected to a component as hosts connect the two.
class Controller final
{
public:
    // The component is a member declared before controller, so it is created first and destroyed
    // last, after the controller has been terminated.
    explicit Controller (Steinberg::IPluginFactory& factory)
        : component (factory)
    {
        Vst::IEditController* created = nullptr;
        factory.createInstance (reinterpret_cast<const char*> (controllerClassId.data()),
                                Vst::IEditController::iid.toTUID(), reinterpret_cast<void**> (&created));
        controller = Steinberg::owned (created);

        // On failure the connection points stay empty, which isValid() then reports.
        if (!controller || !component.isValid())
            return;

        // No host context, as for the component.
        controller->initialize (nullptr);
        // Each connection point is queried from its own object, and both are needed before
        // anything is connected.
        componentPoint = Steinberg::FUnknownPtr<Vst::IConnectionPoint> (component.component);
        controllerPoint = Steinberg::FUnknownPtr<Vst::IConnectionPoint> (controller);

        if (componentPoint && controllerPoint)
        {
            // Connected both ways, each point told of the other.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~Controller()
    {
        // Disconnected in reverse order before the controller is terminated.
        if (componentPoint && controllerPoint)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }

        if (controller)
            controller->terminate();
    }

    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;

    bool isValid() const
    {
        // Also requires at least one parameter, so a controller that exposes none is not valid.
        return controller && componentPoint && controllerPoint && controller->getParameterCount() > 0;
    }

    // Searches every index for the title. A missing title adds a non-fatal failure and returns
    // kNoParamId.
    Vst::ParamID idOf (const std::string& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) == kResultOk && asText (info.title) == title)
                return info.id;
        }

        ADD_FAILURE() << "no parameter " << title;
        return Vst::kNoParamId;
    }

    static std::string asText (const Vst::TChar* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result += static_cast<char> (*text); // the titles are ASCII
        return result;
    }

    Component component;
    Steinberg::IPtr<Vst::IEditController> controller;

private:
    Steinberg::IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
};

// Switches may only read as 0 or 1 in the text test below, while knobs must read "0.5" as 0.5.
constexpr const char* knobTitles[] = {"Positive", "Negative", "Input", "Output"};
constexpr const char* switchTitles[] = {"Power", "Metal", "Link1", "Link2"};

TEST_F (Vst3ComponentTest, IndexesOutOfRangeAreRefused)
{
    Controller host (*factory);
    ASSERT_TRUE (host.isValid());
    auto& controller = *host.controller;
    const auto count = controller.getParameterCount();

    // count and count + 1 lie just past the end; -1, INT32_MIN and INT32_MAX are the extremes.
    for (const auto index : {count, count + 1, -1, INT32_MIN, INT32_MAX})
    {
        SCOPED_TRACE (index);
        Vst::ParameterInfo info{};
        EXPECT_EQ (controller.getParameterInfo (index, info), kInvalidArgument);
    }

    // The other calls that take an index, on the controller and the component.
    Steinberg::FUnknownPtr<Vst::IUnitInfo> units (host.controller);
    // The controller must offer unit and program-list information for the rest of the test.
    ASSERT_TRUE (units);
    auto& component = *host.component.component;
    auto& processor = *host.component.processor;

    // Each call below must refuse each of these indexes. The unit index is taken relative to the
    // last unit.
    for (const auto index : {-1, 1, 2, INT32_MIN, INT32_MAX})
    {
        SCOPED_TRACE (index);
        Vst::UnitInfo unit{};
        Vst::ProgramListInfo list{};
        Vst::String128 name{};
        Vst::BusInfo bus{};
        Vst::SpeakerArrangement arrangement{};
        EXPECT_NE (units->getUnitInfo (units->getUnitCount() - 1 + index, unit), kResultOk);
        EXPECT_NE (units->getProgramListInfo (index, list), kResultOk);

        if (index < 0)
        {
            EXPECT_NE (units->getProgramName (0, index, name), kResultOk);
        }

        EXPECT_NE (component.getBusInfo (Vst::kAudio, Vst::kInput, index, bus), kResultOk);
        EXPECT_NE (component.getBusInfo (Vst::kAudio, Vst::kOutput, index, bus), kResultOk);
        EXPECT_NE (component.getBusInfo (Vst::kEvent, Vst::kInput, index, bus), kResultOk);
        EXPECT_NE (processor.getBusArrangement (Vst::kInput, index, arrangement), kResultOk);
        EXPECT_NE (processor.getBusArrangement (Vst::kOutput, index, arrangement), kResultOk);
        EXPECT_NE (component.activateBus (Vst::kAudio, Vst::kOutput, index, true), kResultOk);
    }
}

// A zero-terminated copy on the heap, exactly one unit longer than the text.
std::vector<Vst::TChar> asTChars (const std::u16string& text)
{
    std::vector<Vst::TChar> chars (text.begin(), text.end());
    chars.push_back (0);
    return chars;
}

TEST_F (Vst3ComponentTest, TextsThatAreNoNumbersAreRefusedAndNonFiniteValuesNeverReachAParameter)
{
    Controller host (*factory);
    ASSERT_TRUE (host.isValid());
    auto& controller = *host.controller;
    // Saved before any call, so the end of the test can check that none of the calls changed the
    // state.
    const auto defaults = host.component.save();

    // Texts with a trailing unit that is no character of its own (a Latin-1 byte, a lone surrogate
    // half), and a host's whole String128 without its terminator, ending in a character or in a
    // surrogate half. Read at all, they must not be read past their end.
    const std::u16string unterminated (128, u'1');
    // 127 ones followed by a high surrogate half: still 128 units, with no terminator.
    const auto unterminatedInHalf = unterminated.substr (1) + u"\xd800";
    // The first six texts get a terminator from asTChars; the last two are copied without one.
    const std::vector<std::vector<Vst::TChar>> brokenTexts{
        asTChars (u"on\u00e4"),
        asTChars (u"1\u00e4"),
        asTChars (u"on\xd800"),
        asTChars (u"\xd800"),
        asTChars (u"\xdbff"),
        asTChars (u"\xdc00"),
        {unterminated.begin(), unterminated.end()},
        {unterminatedInHalf.begin(), unterminatedInHalf.end()},
    };

    // Each switch must either refuse a broken text or read it as exactly 0 or 1.
    for (const auto* title : switchTitles)
    {
        SCOPED_TRACE (title);
        const auto id = host.idOf (title);

        for (const auto& text : brokenTexts)
        {
            // Heap copies of their exact size, so that a read past the end is seen by AddressSanitizer.
            auto chars = text;
            // -1 is neither accepted value, so a reported success that wrote nothing also fails
            // the check.
            Vst::ParamValue value = -1.0;

            if (controller.getParamValueByString (id, chars.data(), value) == kResultOk)
            {
                EXPECT_TRUE (value == 0.0 || value == 1.0) << value;
            }
        }
    }

    // Spellings of NaN and infinity that vary sign, case and a leading space.
    const std::u16string nonFiniteTexts[] = {u"nan",  u"NaN",      u"-nan", u"inf",
                                             u"-inf", u"Infinity", u" nan", u"+INF"};

    for (const auto* title : knobTitles)
    {
        SCOPED_TRACE (title);
        const auto id = host.idOf (title);

        for (const auto& text : nonFiniteTexts)
        {
            auto chars = asTChars (text);
            // If the call does not write the value, 0.25 shows up in the failure message.
            Vst::ParamValue value = 0.25;
            EXPECT_EQ (controller.getParamValueByString (id, chars.data(), value), kResultFalse)
                << std::string (text.begin(), text.end()) << " read as " << value;
        }

        // Numbers are still read.
        auto half = asTChars (u"0.5");
        Vst::ParamValue value = -1.0;
        // A plain number must still be read, so a controller that refuses every text cannot pass.
        EXPECT_EQ (controller.getParamValueByString (id, half.data(), value), kResultOk);
        EXPECT_DOUBLE_EQ (value, 0.5);
    }

    // Every parameter, Bypass included, receives each non-finite value directly.
    for (const auto* title :
         {"Positive", "Negative", "Input", "Output", "Power", "Metal", "Link1", "Link2", "Bypass"})
    {
        SCOPED_TRACE (title);
        const auto id = host.idOf (title);
        const auto before = controller.getParamNormalized (id);

        for (const auto value :
             {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        {
            SCOPED_TRACE (value);
            // Any result but kResultOk passes, and the stored value must still equal the one read
            // before, compared exactly.
            EXPECT_NE (controller.setParamNormalized (id, value), kResultOk);
            EXPECT_EQ (controller.getParamNormalized (id), before);
        }
    }

    // No call above may have changed the component's saved state.
    EXPECT_EQ (host.component.save(), defaults);
}

// A host's automation for one block: a single point for a single parameter.
class OnePointChange final : public Vst::IParameterChanges, public Vst::IParamValueQueue
{
public:
    // One object plays both roles: the change list and its only queue.
    OnePointChange (Vst::ParamID parameterId, Vst::ParamValue pointValue)
        : id (parameterId)
        , value (pointValue)
    {
    }

    // Refuses every interface. The plug-in reaches this object only through the pointers it is
    // handed.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // It lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return 1; }
    // Index 0 gives this object as the queue; any other index gives null.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    // Adding is refused, because this is input the plug-in may only read.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    // The single point sits at sample offset 0 with the value given at construction; other indexes
    // are refused.
    Steinberg::tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset,
                                            Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

TEST_F (Vst3ComponentTest, NonFiniteAutomationNeverReachesAParameter)
{
    constexpr int32 blockSize = 64;
    Controller host (*factory);
    ASSERT_TRUE (host.isValid());
    const auto defaults = host.component.save();
    // Processing starts only after the defaults are saved.
    host.component.start (Vst::kSample32, blockSize);

    const auto input = makeInput (blockSize);
    // Outputs start at zero, and after each block every output sample must be finite.
    std::vector<std::vector<float>> in, out (2, std::vector<float> (blockSize));
    for (const auto& channel : input)
        in.emplace_back (channel.begin(), channel.end());

    // Hands the changes to one 64-sample block through adjust, which leaves everything else as
    // process() fills it.
    const auto processWith = [&] (Vst::IParameterChanges& changes)
    {
        float* inPointers[2] = {in[0].data(), in[1].data()};
        float* outPointers[2] = {out[0].data(), out[1].data()};
        return host.component.process (inPointers, outPointers, blockSize,
                                       [&] (Vst::ProcessData& data)
                                       { data.inputParameterChanges = &changes; });
    };

    for (const auto* title :
         {"Positive", "Negative", "Input", "Output", "Power", "Metal", "Link1", "Link2", "Bypass"})
    {
        SCOPED_TRACE (title);
        const auto id = host.idOf (title);
        const auto before = host.controller->getParamNormalized (id);

        for (const auto value :
             {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        {
            SCOPED_TRACE (value);
            OnePointChange change (id, value);
            // The block itself must be accepted; only the value must be dropped.
            EXPECT_EQ (processWith (change), kResultTrue);
            // The controller's value, compared exactly, must not move.
            EXPECT_EQ (host.controller->getParamNormalized (id), before);

            for (const auto& channel : out)
                EXPECT_TRUE (
                    std::all_of (channel.begin(), channel.end(), [] (float s) { return std::isfinite (s); }));
        }
    }

    // The saved state must show no trace of the non-finite points either.
    EXPECT_EQ (host.component.save(), defaults);

    // A finite point still arrives (the controller learns of it later, on its timer).
    const auto inputId = host.idOf ("Input");
    OnePointChange half (inputId, 0.5);
    EXPECT_EQ (processWith (half), kResultTrue);
    // Input's saved default is 0.0, as withStoredValues shows, so a point of 0.5 that arrives
    // changes the state. This shows the path works, so the unchanged states above mean the points
    // were dropped.
    EXPECT_NE (host.component.save(), defaults);
}

// Null where a call takes a text, a stream or a structure to fill: refused, nothing changes.
TEST_F (Vst3ComponentTest, NullPointersFromTheHostAreRefused)
{
    Controller host (*factory);
    ASSERT_TRUE (host.isValid());
    auto& controller = *host.controller;
    auto& component = *host.component.component;
    const auto defaults = host.component.save();
    const auto id = host.idOf ("Positive");
    // A value that a refused getParamValueByString must leave as it is.
    Vst::ParamValue value = 0.25;

    // Each call passes null where it takes a text, a stream or a string buffer to fill.
    const std::pair<const char*, std::function<Steinberg::tresult()>> calls[] = {
        {"getParamValueByString", [&] { return controller.getParamValueByString (id, nullptr, value); }},
        {"getParamStringByValue", [&] { return controller.getParamStringByValue (id, 0.5, nullptr); }},
        {"controller setComponentState", [&] { return controller.setComponentState (nullptr); }},
        {"controller setState", [&] { return controller.setState (nullptr); }},
        {"controller getState", [&] { return controller.getState (nullptr); }},
        {"component setState", [&] { return component.setState (nullptr); }},
        {"component getState", [&] { return component.getState (nullptr); }},
    };

    for (const auto& [what, call] : calls)
    {
        SCOPED_TRACE (what);
        EXPECT_NE (call(), kResultOk);
    }

    EXPECT_EQ (value, 0.25);
    EXPECT_EQ (host.component.save(), defaults);
}
} // namespace
