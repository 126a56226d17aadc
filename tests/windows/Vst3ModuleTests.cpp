// The Windows VST3 module, loaded from its bundle and driven as a VST3 host does.

#include "BinaryData.h"
#include "ModuleLibrary.h"
#include "PanelGeometry.h"
#include "PluginIdentity.h"
#include "ReferenceProcessing.h"
#include "Vst3MemoryStream.h"
#include "WindowCapture.h"

#include "ScopedUpdateEndpoint.h"
#include "WinsockHttpServer.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace Steinberg
{
namespace Vst
{
// Defines the static interface identifiers that the casts and createInstance calls below read.
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IHostApplication)
} // namespace Vst
DEF_CLASS_IID (IPlugView)
} // namespace Steinberg

using namespace Steinberg;

namespace
{
using TuidBytes = std::array<unsigned char, 16>;

// "VST" or "VSE", the plug-in code and the lower-cased name, in COM GUID byte order.
const TuidBytes componentId = pluginIdentity::comClassId ('T');
const TuidBytes controllerId = pluginIdentity::comClassId ('E');

// Copies the 16 bytes of a TUID into an array, so class identifiers can be compared with EXPECT_EQ
// and printed on failure.
TuidBytes toBytes (const TUID id)
{
    TuidBytes bytes{};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char> (*text); // the plug-in's texts are ASCII
    return result;
}

class TestHostApplication final : public Vst::IHostApplication
{
public:
    virtual ~TestHostApplication() = default;

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // std::end of a char array includes the terminating zero, so it is copied too; each char
        // widens into one UTF-16 unit of name.
        const char text[] = "Skarvel Windows tests";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }

    // The host makes no objects for the plug-in: every request gets null and kResultFalse.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        // The same pointer is returned for both identifiers without counting a reference, which
        // matches the fixed counts below.
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) ||
            FUnknownPrivate::iidEqual (queried, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives for the whole test program.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One host object is shared by every PluginInstance and passed to the initialize call of each
// component and controller.
TestHostApplication hostApplication;

class Vst3ModuleTest : public testing::Test
{
protected:
    using EntryFunction = bool (*)();
    using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

    // Runs once for all tests. It loads the module, checks that it exports the three entry points
    // a host looks for, calls InitDll and keeps the factory. If any assertion fails here, the
    // function returns early and factory stays null, so SetUp skips every test instead of letting
    // each one crash on a null pointer.
    static void SetUpTestSuite()
    {
        module = std::make_unique<ModuleLibrary> ("SKARVEL_VST3_MODULE");
        ASSERT_TRUE (module->isLoaded()) << module->getPath();

        const auto initDll = module->getFunction<EntryFunction> ("InitDll");
        const auto getFactory = module->getFunction<GetFactoryFunction> ("GetPluginFactory");
        ASSERT_NE (initDll, nullptr);
        ASSERT_NE (getFactory, nullptr);
        ASSERT_NE (module->getFunction<EntryFunction> ("ExitDll"), nullptr);

        ASSERT_TRUE (initDll());
        // owned adopts the reference that GetPluginFactory returns, so the IPtr releases it
        // exactly once.
        factory = owned (getFactory());
        ASSERT_TRUE (factory);
    }

    static void TearDownTestSuite()
    {
        // The factory is released before ExitDll runs, so no reference into the module is still
        // held when it shuts down.
        factory = nullptr;

        if (module != nullptr && module->isLoaded())
        {
            EXPECT_TRUE (module->getFunction<EntryFunction> ("ExitDll")());
        }

        module.reset();
    }

    void SetUp() override
    {
        if (!factory)
            GTEST_SKIP() << "the module did not load";
    }

    // Asks the factory for one interface of the given class. The result code is ignored: on any
    // failure object stays null and an empty IPtr comes back, which tests check with ASSERT_TRUE
    // or EXPECT_FALSE.
    template <typename Interface>
    static IPtr<Interface> create (const TuidBytes& classId)
    {
        Interface* object = nullptr;
        factory->createInstance (reinterpret_cast<FIDString> (classId.data()),
                                 reinterpret_cast<FIDString> (Interface::iid.toTUID()),
                                 reinterpret_cast<void**> (&object));
        return owned (object);
    }

    // Shared by every test in the suite. Both are set in SetUpTestSuite and cleared in
    // TearDownTestSuite.
    static std::unique_ptr<ModuleLibrary> module;
    static IPtr<IPluginFactory> factory;
};

std::unique_ptr<ModuleLibrary> Vst3ModuleTest::module;
IPtr<IPluginFactory> Vst3ModuleTest::factory;

// A component and its controller, initialised and connected as a host does.
struct PluginInstance final
{
    // If either object is missing, the constructor returns before initialising, connecting or
    // listing parameters, so isValid reports false.
    explicit PluginInstance (IPtr<Vst::IComponent> componentIn, IPtr<Vst::IEditController> controllerIn)
        : component (std::move (componentIn))
        , controller (std::move (controllerIn))
    {
        if (!component || !controller)
            return;

        // Both objects get the same host context before any other call is made on them.
        component->initialize (&hostApplication);
        controller->initialize (&hostApplication);
        // The processor is the component itself under another interface. FUnknownPtr queries it
        // and stays empty if the component lacks that interface.
        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

        // Each side is connected to the other, so messages can pass both ways. The destructor
        // undoes both connections before terminating anything.
        if (componentConnection && controllerConnection)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        // Parameters are keyed by title. emplace does not overwrite, so a duplicate title keeps
        // only its first info and the map ends up with fewer than nine entries, which isValid
        // rejects.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            controller->getParameterInfo (i, info);
            parameters.emplace (toUtf8 (info.title), info);
        }
    }

    // Disconnection comes first, then the controller is terminated, then the component.
    ~PluginInstance()
    {
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (controller)
            controller->terminate();

        if (component)
            component->terminate();
    }

    // Nine is the count the creation test expects: the plug-in's own parameters plus Bypass at
    // index 8.
    bool isValid() const { return component && controller && processor && parameters.size() == 9; }

    // map::at throws std::out_of_range for an unknown title, which GoogleTest reports as a failure
    // of the running test.
    Vst::ParamID idOf (const std::string& title) const { return parameters.at (title).id; }

    // Values are set through the controller only, as an editor would set them. Nothing here hands
    // them to the processor directly.
    void apply (const ParameterSettings& settings) const
    {
        for (const auto& [name, value] : settings)
            controller->setParamNormalized (idOf (name), value);
    }

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IConnectionPoint> componentConnection;
    IPtr<Vst::IConnectionPoint> controllerConnection;
    std::map<std::string, Vst::ParameterInfo> parameters;
};

// Checks the factory's maker fields, and that class 0 is the audio component and class 1 its
// controller, both sharing one name, category list, vendor and version.
TEST_F (Vst3ModuleTest, FactoryDescribesTheMakerAndTwoClassesInComOrder)
{
    PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, pluginIdentity::vendor);
    EXPECT_STREQ (info.url, SKARVEL_WEBSITE);
    EXPECT_STREQ (info.email, SKARVEL_SUPPORT_EMAIL);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    ASSERT_EQ (factory->countClasses(), 2);
    // getClassInfo2 belongs to IPluginFactory2, which FUnknownPtr queries from the factory. An
    // empty pointer means the module offers only the first factory interface.
    const FUnknownPtr<IPluginFactory2> factory2 (factory);
    ASSERT_TRUE (factory2);

    const std::array<std::pair<TuidBytes, const char*>, 2> expected{{
        {componentId, "Audio Module Class"},
        {controllerId, "Component Controller Class"},
    }};

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo2 classInfo{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), kResultOk);
        EXPECT_EQ (toBytes (classInfo.cid), expected[(size_t) i].first);
        EXPECT_STREQ (classInfo.category, expected[(size_t) i].second);
        EXPECT_STREQ (classInfo.name, pluginIdentity::name);
        EXPECT_EQ (classInfo.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (classInfo.classFlags, 0u);
        EXPECT_STREQ (classInfo.subCategories, pluginIdentity::vst3Categories);
        EXPECT_STREQ (classInfo.vendor, pluginIdentity::vendor);
        EXPECT_STREQ (classInfo.version, pluginIdentity::version);
        EXPECT_STREQ (classInfo.sdkVersion, kVstVersionString);
    }
}

TEST_F (Vst3ModuleTest, CreatesComponentAndControllerWithEightParametersAndBypass)
{
    const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                 create<Vst::IEditController> (controllerId));
    ASSERT_TRUE (plugin.component);
    ASSERT_TRUE (plugin.controller);
    ASSERT_TRUE (plugin.processor);

    TUID controllerClass{};
    ASSERT_EQ (plugin.component->getControllerClassId (controllerClass), kResultOk);
    EXPECT_EQ (toBytes (controllerClass), controllerId);

    // No object of another class, and no controller behind the component's identifier.
    EXPECT_FALSE (create<Vst::IEditController> (componentId));

    ASSERT_EQ (plugin.controller->getParameterCount(), 9);

    // Every parameter before Bypass must be automatable, must carry its declared default and must
    // not carry the bypass flag. Only index 8 may carry that flag.
    for (int32 i = 0; i < pluginIdentity::numParameters; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (toUtf8 (info.title), pluginIdentity::parameters[i].name);
        EXPECT_DOUBLE_EQ (info.defaultNormalizedValue, pluginIdentity::parameters[i].defaultValue);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsBypass, 0);
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
    }

    Vst::ParameterInfo bypass{};
    ASSERT_EQ (plugin.controller->getParameterInfo (8, bypass), kResultOk);
    EXPECT_EQ (toUtf8 (bypass.title), "Bypass");
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);

    // Both sample sizes are claimed, and the float and double runs below use each of them.
    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
}

TEST_F (Vst3ModuleTest, ComponentAsksTheUpdateEndpoint)
{
    // The endpoint object and the instance live only in the inner block, so both are gone before
    // the server's request lines are compared.
    const WinsockHttpServer server (202);
    ASSERT_TRUE (server.isListening());
    {
        const ScopedUpdateEndpoint endpoint (server.getPort());
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        ASSERT_TRUE (plugin.isValid());
        EXPECT_TRUE (server.waitForRequests (1, std::chrono::seconds (20)));
    }

    // The server's port is this test's own: the component's one request is all it hears.
    EXPECT_EQ (server.getRequestLines(),
               std::vector<std::string>{std::string ("GET ") + pluginIdentity::updateTarget + " HTTP/1.1"});
}

// All processing runs at 48 kHz in blocks of 480 samples, which is 10 ms of audio.
constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 480;

// Each channel gets a sine whose frequency grows with the channel index, plus a slow sine shared
// by all channels. Peaks stay at or below 0.6 + 0.25 = 0.85, so the input itself never exceeds 1,
// and the channels differ, so swapped channels would show.
template <typename Sample>
ChannelBlocks<Sample> makeInput (size_t numChannels)
{
    ChannelBlocks<Sample> input (numChannels, std::vector<Sample> ((size_t) blockSize));

    for (size_t channel = 0; channel < numChannels; ++channel)
        for (size_t i = 0; i < input[channel].size(); ++i)
            input[channel][i] =
                static_cast<Sample> (0.6 * std::sin (0.031 * (double) i * (double) (channel + 1)) +
                                     0.25 * std::sin (0.0021 * (double) i));

    return input;
}

// Runs the input through the module in blocks of the given lengths (one block by default), announced
// with the given largest block.
template <typename Sample>
ChannelBlocks<Sample> processWithModule (const PluginInstance& plugin, const ChannelBlocks<Sample>& input,
                                         int32 maxSamplesPerBlock = blockSize,
                                         const std::vector<int32>& blockLengths = {blockSize})
{
    const auto numChannels = static_cast<int32> (input.size());
    // One channel is announced as mono; any other count is announced as stereo.
    Vst::SpeakerArrangement arrangement =
        numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    EXPECT_EQ (plugin.processor->setBusArrangements (&arrangement, 1, &arrangement, 1), kResultTrue);

    constexpr bool isDouble = std::is_same_v<Sample, double>;
    // The sample size follows the template type. maxSamplesPerBlock is the host's promise about
    // the longest block, and the long-block test announces less than it then sends.
    Vst::ProcessSetup setup{Vst::kRealtime, isDouble ? Vst::kSample64 : Vst::kSample32, maxSamplesPerBlock,
                            sampleRate};
    EXPECT_EQ (plugin.processor->setupProcessing (setup), kResultOk);
    // Bus activation and setActive come after setupProcessing, and setProcessing comes last before
    // process, as hosts call them.
    EXPECT_EQ (plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
    EXPECT_EQ (plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
    EXPECT_EQ (plugin.component->setActive (true), kResultOk);
    plugin.processor->setProcessing (true);

    // process takes non-const channel pointers, so the module works on a copy. The caller's input
    // stays intact for the unprocessed check.
    ChannelBlocks<Sample> inputCopy = input;
    // Any output sample the module leaves unwritten stays 7 and fails the callers' check that
    // every sample's magnitude is at most 1.
    ChannelBlocks<Sample> output (input.size(), std::vector<Sample> ((size_t) blockSize, Sample (7)));

    // Blocks run back to back over the same buffers, and start advances by each length, so the
    // lengths must add up to at most blockSize. With {387, 93}, the second block's pointers start
    // at offset 387.
    int32 start = 0;
    for (const auto length : blockLengths)
    {
        std::vector<Sample*> inputPointers, outputPointers;
        for (size_t channel = 0; channel < input.size(); ++channel)
        {
            inputPointers.push_back (inputCopy[channel].data() + start);
            outputPointers.push_back (output[channel].data() + start);
        }

        // Only the pointer array for the chosen sample size is set; the other stays null from
        // value-initialisation.
        Vst::AudioBusBuffers inputBus{}, outputBus{};
        inputBus.numChannels = outputBus.numChannels = numChannels;
        if constexpr (isDouble)
        {
            inputBus.channelBuffers64 = inputPointers.data();
            outputBus.channelBuffers64 = outputPointers.data();
        }
        else
        {
            inputBus.channelBuffers32 = inputPointers.data();
            outputBus.channelBuffers32 = outputPointers.data();
        }

        // No parameter changes, events or process context go with the block; those pointers stay
        // null.
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = setup.symbolicSampleSize;
        data.numSamples = length;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        EXPECT_EQ (plugin.processor->process (data), kResultOk);
        start += length;
    }

    // Processing stops and the component deactivates, so the instance ends each run in the state
    // it started in.
    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);
    return output;
}

template <typename Sample>
void expectModuleMatchesReference (size_t numChannels, const ParameterSettings& settings,
                                   const PluginInstance& plugin)
{
    ASSERT_TRUE (plugin.isValid());
    // The settings are applied before setup, so the whole block runs with them.
    plugin.apply (settings);

    const auto input = makeInput<Sample> (numChannels);
    const auto fromModule = processWithModule (plugin, input);
    // The module and the reference must produce bit-identical samples: differences counts exact
    // inequality, with no tolerance.
    const auto fromReference = processWithReference (input, sampleRate, settings);

    ASSERT_EQ (fromModule.size(), numChannels);
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        SCOPED_TRACE (channel);
        int differences = 0;
        for (size_t i = 0; i < (size_t) blockSize; ++i)
            differences += fromModule[channel][i] != fromReference[channel][i] ? 1 : 0;

        // Sample 100 is printed only to show one pair of values when the counts differ.
        EXPECT_EQ (differences, 0) << "sample 100: module " << fromModule[channel][100] << ", reference "
                                   << fromReference[channel][100];
        EXPECT_NE (fromModule[channel], input[channel]) << "the block passed unprocessed";
        EXPECT_TRUE (std::all_of (fromModule[channel].begin(), fromModule[channel].end(),
                                  [] (Sample s) { return std::isfinite (s) && std::abs (s) <= Sample (1); }));
    }
}

// The links are switched off first so that only the given values count.
const ParameterSettings stereoSettings{{"Link1", 0.0},     {"Link2", 0.0}, {"Metal", 1.0}, {"Positive", 0.7},
                                       {"Negative", 0.35}, {"Input", 0.6}, {"Output", 0.8}};
// Mono leaves Metal out, so Metal keeps whatever value a new instance starts with.
const ParameterSettings monoSettings{{"Link1", 0.0},    {"Link2", 0.0},  {"Positive", 0.45},
                                     {"Negative", 0.9}, {"Input", 0.85}, {"Output", 0.5}};

// Each case builds a fresh instance, so no applied value or processing state from one case carries
// into the next.
TEST_F (Vst3ModuleTest, StereoAndMonoBlocksMatchTheProcessorInFloatAndDouble)
{
    {
        SCOPED_TRACE ("stereo, float");
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        expectModuleMatchesReference<float> (2, stereoSettings, plugin);
    }
    {
        SCOPED_TRACE ("stereo, double");
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        expectModuleMatchesReference<double> (2, stereoSettings, plugin);
    }
    {
        SCOPED_TRACE ("mono, float");
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        expectModuleMatchesReference<float> (1, monoSettings, plugin);
    }
    {
        SCOPED_TRACE ("mono, double");
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        expectModuleMatchesReference<double> (1, monoSettings, plugin);
    }
}

// A host that sends more samples than the largest block it announced gets the audio of legal blocks.
template <typename Sample>
void expectLongBlockMatchesLegalBlocks (const PluginInstance& longBlocks, const PluginInstance& legalBlocks)
{
    // announced is 96, and longBlock is 4 × 96 + 3 = 387. The first run sends 387 then 93 samples.
    // The second sends 96, 96, 96, 96, 3 and 93, which covers the same 480 samples with no block
    // longer than announced.
    constexpr int32 announced = blockSize / 5;
    constexpr int32 longBlock = 4 * announced + 3;
    const auto input = makeInput<Sample> (2);

    ASSERT_TRUE (longBlocks.isValid());
    ASSERT_TRUE (legalBlocks.isValid());

    const auto fromLongBlock =
        processWithModule (longBlocks, input, announced, {longBlock, blockSize - longBlock});
    const auto fromLegalBlocks =
        processWithModule (legalBlocks, input, announced,
                           {announced, announced, announced, announced, 3, blockSize - longBlock});

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        // Whole channels must match sample for sample, so the long block has to be processed
        // exactly as its legal pieces are.
        EXPECT_EQ (fromLongBlock[channel], fromLegalBlocks[channel]);
        EXPECT_NE (fromLongBlock[channel], input[channel]) << "the block passed unprocessed";
        EXPECT_TRUE (std::all_of (fromLongBlock[channel].begin(), fromLongBlock[channel].end(),
                                  [] (Sample s) { return std::isfinite (s) && std::abs (s) <= Sample (1); }));
    }
}

// Both instances of a case are temporaries that live until the helper returns.
TEST_F (Vst3ModuleTest, BlockLongerThanAnnouncedMatchesLegalBlocksInFloatAndDouble)
{
    {
        SCOPED_TRACE ("float");
        expectLongBlockMatchesLegalBlocks<float> (
            PluginInstance (create<Vst::IComponent> (componentId),
                            create<Vst::IEditController> (controllerId)),
            PluginInstance (create<Vst::IComponent> (componentId),
                            create<Vst::IEditController> (controllerId)));
    }
    {
        SCOPED_TRACE ("double");
        expectLongBlockMatchesLegalBlocks<double> (
            PluginInstance (create<Vst::IComponent> (componentId),
                            create<Vst::IEditController> (controllerId)),
            PluginInstance (create<Vst::IComponent> (componentId),
                            create<Vst::IEditController> (controllerId)));
    }
}

// Saves into a fresh stream and returns a copy of its bytes. If getState fails, the EXPECT records
// the failure and whatever was written is still returned.
std::vector<char> savedState (const PluginInstance& plugin)
{
    Vst3MemoryStream stream;
    EXPECT_EQ (plugin.component->getState (&stream), kResultOk);
    return stream.getData();
}

// Overwrites four bytes at offset, most significant first, so 0x80000000 becomes 80 00 00 00.
// data.at throws if offset + 3 lies past the end.
std::vector<char> withBigEndian (std::vector<char> data, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        data.at (offset + i) = static_cast<char> (value >> (24 - 8 * i));
    return data;
}

// Every cut of a saved state, and size fields that point outside it: the header's, the bank
// chunk's, and that of JUCE's private data at the end.
TEST_F (Vst3ModuleTest, StatesCutShortOrWithLyingSizesChangeNothing)
{
    const PluginInstance source (create<Vst::IComponent> (componentId),
                                 create<Vst::IEditController> (controllerId));
    const PluginInstance target (create<Vst::IComponent> (componentId),
                                 create<Vst::IEditController> (controllerId));
    ASSERT_TRUE (source.isValid());
    ASSERT_TRUE (target.isValid());
    source.apply (stereoSettings);
    // target is never set, so its saved state is the yardstick for "nothing changed".
    const auto stored = savedState (source);
    const auto defaults = savedState (target);
    // The state must be long enough for every fixed offset written below, including the 23 bytes
    // counted back from the end.
    ASSERT_GT (stored.size(), 176u + 9u + 23u);
    ASSERT_NE (stored, defaults);

    // The private data's size is 64-bit little-endian, just before the 15 characters that end the state.
    auto hugePrivateSize = stored;
    // Every byte is 0x7f with its top bit clear, so the field reads as a huge positive size.
    std::fill_n (hugePrivateSize.end() - 23, 8, '\x7f');

    // The third entry puts in a size one larger than the bytes from offset 176 to the end.
    std::vector<std::vector<char>> hostile{
        withBigEndian (stored, 4, 0x7ffffff8),
        withBigEndian (stored, 16 + 156, 0x80000000),
        withBigEndian (stored, 16 + 156, static_cast<uint32_t> (stored.size() - 176 + 1)),
        hugePrivateSize,
    };
    // length runs from 0 to size - 1, so every prefix from the empty stream to one byte short is
    // tried.
    for (size_t length = 0; length < stored.size(); ++length)
        hostile.emplace_back (stored.begin(), stored.begin() + (std::ptrdiff_t) length);

    int changed = 0;
    // setState's result is ignored. Refusing and accepting are both fine, as long as the state
    // saved afterwards still equals the defaults.
    for (const auto& bytes : hostile)
    {
        Vst3MemoryStream stream (bytes);
        target.component->setState (&stream);

        // A changed instance is reset from the defaults, so one bad input does not make every
        // later comparison fail, and changed counts each offending input once.
        if (savedState (target) != defaults)
        {
            ++changed;
            Vst3MemoryStream restore (defaults);
            target.component->setState (&restore);
        }
    }

    EXPECT_EQ (changed, 0) << "of " << hostile.size() << " hostile states";
}

// Reads four bytes most significant first. The unsigned char cast keeps bytes of 0x80 and above
// from sign-extending into the upper bits.
uint32_t readBigEndian (const std::vector<char>& data, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char> (data.at (offset + i));
    return value;
}

// Returns the offset of the first match, or data.size() when the text is absent, which is why
// callers compare the result with LT.
size_t find (const std::vector<char>& data, const std::string& text)
{
    return static_cast<size_t> (std::search (data.begin(), data.end(), text.begin(), text.end()) -
                                data.begin());
}

TEST_F (Vst3ModuleTest, StateIsVst2CompatibleAndRestoresIntoANewInstance)
{
    // The stream outlives the instance that wrote it, so the restore reads bytes from a plug-in
    // that has already terminated.
    Vst3MemoryStream stream;
    {
        const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                     create<Vst::IEditController> (controllerId));
        ASSERT_TRUE (plugin.isValid());
        plugin.apply (stereoSettings);
        ASSERT_EQ (plugin.component->getState (&stream), kResultOk);
    }

    // "VstW" header, then a bank chunk of the plug-in's ID and version around the processor's block.
    const auto& data = stream.getData();
    ASSERT_GT (data.size(), 64u);
    EXPECT_EQ (std::string (data.data(), 4), "VstW");
    const auto bank = find (data, "CcnK");
    ASSERT_LT (bank, data.size());
    // The tag sits 8 bytes after the bank marker, the plug-in code 16 and the version 20, the same
    // offsets makeOpaqueBank writes.
    EXPECT_EQ (std::string (data.data() + bank + 8, 4), "FBCh");
    EXPECT_EQ (std::string (data.data() + bank + 16, 4), pluginIdentity::pluginCode);
    EXPECT_EQ (readBigEndian (data, bank + 20), (unsigned) pluginIdentity::versionCode);
    EXPECT_LT (find (data, "VC2!"), data.size());
    EXPECT_LT (find (data, "<MYPLUGINSETTINGS"), data.size());

    const PluginInstance restored (create<Vst::IComponent> (componentId),
                                   create<Vst::IEditController> (controllerId));
    ASSERT_TRUE (restored.isValid());
    // getState left the cursor at the end; without the rewind, setState would read nothing.
    stream.rewind();
    ASSERT_EQ (restored.component->setState (&stream), kResultOk);
    // JUCE's controller reads the values from the component's processor and needs no copy of the state.
    stream.rewind();
    const auto controllerResult = restored.controller->setComponentState (&stream);
    EXPECT_TRUE (controllerResult == kResultOk || controllerResult == kNotImplemented) << controllerResult;

    // stereoSettings leaves Power out, so Power is expected at 1. The other three entries are
    // overwritten by stereoSettings: Metal becomes 1 and both links become 0.
    std::map<std::string, double> expected{{"Power", 1.0}, {"Metal", 0.0}, {"Link1", 1.0}, {"Link2", 1.0}};
    for (const auto& [name, value] : stereoSettings)
        expected[name] = value;

    for (const auto& [name, value] : expected)
        EXPECT_NEAR (restored.controller->getParamNormalized (restored.idOf (name)), value, 1e-6) << name;
}

// Dispatches this thread's pending window messages for about the given time, sleeping 10 ms
// between sweeps, so the editor's timers and paints run on the test thread.
void pumpMessages (DWORD milliseconds)
{
    const auto end = ::GetTickCount() + milliseconds;

    while (::GetTickCount() < end)
    {
        MSG message;
        while (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage (&message);
            ::DispatchMessageW (&message);
        }

        ::Sleep (10);
    }
}

// Gives the largest difference of any one colour channel, ignoring alpha: (10, 20, 30) against
// (12, 15, 30) gives 5.
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Pixels of an area of the window that differ from the knob without its text (the background art and
// the knob's frame for its value).
int countDifferencesFromBareKnob (const juce::Image& shot, juce::Rectangle<int> knob,
                                  const juce::Image& strip, double value, juce::Rectangle<int> area)
{
    // Builds the expected picture at knob size: first the background, shifted so its knob area
    // lands at 0,0, then the strip's frame for value drawn on top.
    juce::Image bare (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    {
        juce::Graphics g (bare);
        g.drawImageAt (
            juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize),
            -knob.getX(), -knob.getY());
        // value is scaled to the strip's frames and truncated, so with 11 frames a value of 0.5
        // picks frame 5.
        const auto frame = (int) ((float) value * (float) (geometry::knobFrames - 1));
        // The strip's frames are stacked vertically, each one knob high, so frame f starts at row
        // f × height.
        g.drawImage (strip, 0, 0, knob.getWidth(), knob.getHeight(), 0, frame * knob.getHeight(),
                     knob.getWidth(), knob.getHeight(), false);
    }

    int n = 0;

    // area is relative to the knob, so shot pixels are offset by the knob's position and the bare
    // pixels are not. Only a difference above 8 counts, so slight shading differences pass.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (shot.getPixelAt (knob.getX() + x, knob.getY() + y), bare.getPixelAt (x, y)) > 8
                     ? 1
                     : 0;

    return n;
}

// Runs only on a display (the test command starts it on a virtual one): the editor in a host
// window, saved as a picture.
TEST_F (Vst3ModuleTest, EditorOpensInAHostWindow)
{
    // Without the variable the test is skipped; with it, the capture is saved to the path it
    // names.
    const char* screenshot = std::getenv ("SKARVEL_EDITOR_SCREENSHOT");
    if (screenshot == nullptr)
        GTEST_SKIP() << "no display for windows";

    // The Japanese run must reach the editor as a Japanese display language.
    if (const char* locale = std::getenv ("LC_ALL");
        locale != nullptr && juce::String (locale).startsWith ("ja"))
    {
        EXPECT_TRUE (juce::SystemStats::getDisplayLanguage().startsWith ("ja"))
            << juce::SystemStats::getDisplayLanguage();
    }

    PluginInstance plugin (create<Vst::IComponent> (componentId),
                           create<Vst::IEditController> (controllerId));
    ASSERT_TRUE (plugin.isValid());
    plugin.apply (stereoSettings);
    // owned adopts the reference that createView returns.
    const auto view = owned (plugin.controller->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);

    ViewRect size{};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), geometry::editorWidth);
    EXPECT_EQ (size.getHeight(), geometry::editorHeight);

    // A plain class using the default window procedure is enough, because the editor creates its
    // own child window inside.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"SkarvelTestHostWindow";
    windowClass.hCursor = ::LoadCursorW (nullptr, IDC_ARROW);
    ::RegisterClassW (&windowClass);

    // AdjustWindowRect widens the rectangle by the frame and caption, so the client area comes out
    // exactly the editor's size.
    RECT frame{0, 0, size.getWidth(), size.getHeight()};
    ::AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const auto window = ::CreateWindowExW (0, windowClass.lpszClassName, L"Skarvel", WS_OVERLAPPEDWINDOW, 40,
                                           40, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                           nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE (window, nullptr);
    ::ShowWindow (window, SW_SHOW);

    ASSERT_EQ (view->attached (window, kPlatformTypeHWND), kResultOk);
    // The attached editor is expected as the host window's first child.
    const auto editorWindow = ::GetWindow (window, GW_CHILD);
    EXPECT_NE (editorWindow, nullptr);

    // The four value texts, in the display language's typeface, once the refresh timer has brought
    // the knobs to the parameters: text ink in each readout, and the knob above it exactly as drawn.
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
        const char* data;
        int size;
        double value; // from stereoSettings
    } knobs[] = {
        {"Positive", geometry::positiveKnob, BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize, 0.7},
        {"Negative", geometry::negativeKnob, BinaryData::knob_nega_png, BinaryData::knob_nega_pngSize, 0.35},
        {"Input", geometry::inputKnob, BinaryData::knob_input_png, BinaryData::knob_input_pngSize, 0.6},
        {"Output", geometry::outputKnob, BinaryData::knob_output_png, BinaryData::knob_output_pngSize, 0.8},
    };

    // Pixels that differ from the bare knob: above the text band none once the knob shows its value,
    // in the text band the value's text.
    const auto knobDifferences = [&] (const juce::Image& shot, const auto& knob)
    {
        // Looks only at the top 28 rows of the knob, above its value text.
        return countDifferencesFromBareKnob (shot, knob.bounds,
                                             juce::ImageCache::getFromMemory (knob.data, knob.size),
                                             knob.value, {0, 0, geometry::knobSize, 28});
    };

    const auto readoutInk = [&] (const juce::Image& shot, const auto& knob)
    {
        // Looks at x 10 to 80 and y 30 to 66 of the knob, where the value text appears.
        return countDifferencesFromBareKnob (shot, knob.bounds,
                                             juce::ImageCache::getFromMemory (knob.data, knob.size),
                                             knob.value, {10, 30, 70, 36});
    };

    // Passes only when every knob top shows fewer than 5 differing pixels and every readout more
    // than 40, the same limits the checks after the loop apply.
    const auto allReadoutsShowTheirValues = [&] (const juce::Image& shot)
    {
        for (const auto& knob : knobs)
            if (knobDifferences (shot, knob) >= 5 || readoutInk (shot, knob) <= 40)
                return false;

        return true;
    };

    juce::Image shot;
    // Polls for up to 30 s: pump messages, force a repaint of the window and its children, then
    // capture. It stops early once all four readouts pass, and the checks after the loop report
    // whichever condition still failed.
    const auto deadline = ::GetTickCount() + 30000;

    do
    {
        pumpMessages (50);
        ::RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        shot = captureWindow (window);
    } while ((!shot.isValid() || !allReadoutsShowTheirValues (shot)) && ::GetTickCount() < deadline);

    ASSERT_TRUE (shot.isValid()) << "the window shows no picture";
    // A result of 1000 or less is reported as no picture.
    EXPECT_GT (savePng (shot, ModuleLibrary::toWindowsPath (screenshot)), 1000)
        << "the window shows no picture";

    for (const auto& knob : knobs)
    {
        EXPECT_LT (knobDifferences (shot, knob), 5) << knob.name << ": the knob does not show its value";
        EXPECT_GT (readoutInk (shot, knob), 40) << knob.name << ": no value text";
    }

    // The view is detached before its window is destroyed. The class is then unregistered, so a
    // later run in the same process can register it again.
    EXPECT_EQ (view->removed(), kResultOk);
    ::DestroyWindow (window);
    ::UnregisterClassW (windowClass.lpszClassName, windowClass.hInstance);
}

// Answers only the version query; every other host opcode gets 0.
VstIntPtr VSTCALLBACK vst2HostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Appends four bytes, most significant first: 152 becomes 00 00 00 98.
void appendBigEndian (std::vector<char>& data, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back (static_cast<char> ((value >> shift) & 0xff));
}

// What a host keeps of a VST 2.4 plug-in with program chunks: an opaque bank around the chunk.
std::vector<char> makeOpaqueBank (const char* chunk, size_t size)
{
    // The size field counts everything after itself: tag, format, code, version and program count
    // (5 × 4 bytes), 128 zero bytes and the chunk's own size field add up to 152, and the chunk's
    // bytes come on top.
    std::vector<char> bank;
    bank.insert (bank.end(), {'C', 'c', 'n', 'K'});
    appendBigEndian (bank, static_cast<uint32_t> (152 + size));
    bank.insert (bank.end(), {'F', 'B', 'C', 'h'});
    appendBigEndian (bank, 2); // format version
    bank.insert (bank.end(), {'Y', 'u', 'b', 'r'});
    appendBigEndian (bank, pluginIdentity::versionCode); // plug-in version
    appendBigEndian (bank, 1);                           // programs
    bank.insert (bank.end(), 128, 0);
    appendBigEndian (bank, static_cast<uint32_t> (size));
    bank.insert (bank.end(), chunk, chunk + size);
    return bank;
}

TEST_F (Vst3ModuleTest, RestoresABankSavedWithTheVst2Module)
{
    // Values are given in the VST2 module's parameter order, indices 0 to 7. The check at the end
    // reads the VST3 parameters 0 to 7 in the same order.
    const std::array<float, 8> values{1.0f, 1.0f, 0.0f, 0.0f, 0.62f, 0.35f, 0.4f, 0.9f};
    std::vector<char> bank;
    {
        const ModuleLibrary vst2 ("SKARVEL_VST2_MODULE");
        ASSERT_TRUE (vst2.isLoaded());
        const auto entry = vst2.getFunction<AEffect*(VSTCALLBACK*) (audioMasterCallback)> ("VSTPluginMain");
        ASSERT_NE (entry, nullptr);
        AEffect* effect = entry (vst2HostCallback);
        ASSERT_NE (effect, nullptr);
        // The effect is opened, set, asked for its chunk and closed while vst2 is still loaded.
        // The chunk is copied into bank before effClose, so the plug-in's buffer is no longer
        // needed afterwards.
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

        // Links off first, so that the values stay as they are set.
        for (VstInt32 i : {2, 3, 0, 1, 4, 5, 6, 7})
            effect->setParameter (effect, i, values[(size_t) i]);

        void* chunk = nullptr;
        // With index 0, effGetChunk returns the bank chunk's size and leaves chunk pointing at
        // memory the plug-in owns.
        const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &chunk, 0.0f);
        ASSERT_GT (size, 0);
        bank = makeOpaqueBank (static_cast<const char*> (chunk), static_cast<size_t> (size));
        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }

    const PluginInstance plugin (create<Vst::IComponent> (componentId),
                                 create<Vst::IEditController> (controllerId));
    ASSERT_TRUE (plugin.isValid());
    Vst3MemoryStream stream (bank);
    ASSERT_EQ (plugin.component->setState (&stream), kResultOk);

    // As a host does: the controller takes the values from the component's processor.
    stream.rewind();
    // The controller's result is not checked; only the values read back afterwards count.
    plugin.controller->setComponentState (&stream);

    // Each VST2 value must come back through the new instance's controller to within 1e-6.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (plugin.controller->getParamNormalized (plugin.idOf (pluginIdentity::parameters[i].name)),
                     values[i], 1e-6)
            << pluginIdentity::parameters[i].name;
}
} // namespace
