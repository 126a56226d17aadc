// The built Skarvel modules (VST3 and VST 2.4) loaded through JUCE's plug-in hosting and compared
// with the processor class run in this process.

#include "LoopbackHttpServer.h"
#include "PluginHosting.h"
#include "PluginIdentity.h"
#include "ScopedUpdateEndpoint.h"
#include "SkarvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Vst2
{
// The VST 2.4 header is included inside namespace Vst2, so its types, opcodes and speaker
// constants are used below as Vst2::…; AEffect is declared in that namespace first, before the
// header's own declarations.
struct AEffect;
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace
{
// Every Values array holds one normalized value per plug-in parameter, in the order of
// getParameters(); indices at or above this count are never touched.
constexpr int numParameters = pluginIdentity::numParameters;
using Values = std::array<float, numParameters>;

// Normalized defaults, in parameter order, that a freshly loaded module must report;
// expectSameBits compares against them.
constexpr Values defaultValues{1, 0, 1, 1, 0, 0, 0, 1};

// Values a user could set (on the 0.001 grid), links off so that nothing copies between them.
constexpr Values storedValues{0, 1, 0, 0, 0.123f, 0.456f, 0.25f, 0.75f};

// Rate and block size for every load and prepare call, except the odd-rates test, which prepares
// at rates of its own.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The class identifier of the audio component, byte order of every platform but Windows.
constexpr auto componentClassId = pluginIdentity::classId ('T');

// One built module: the format name that pluginHosting::load and the parametrized test names take,
// and the path of the built file.
struct ModuleUnderTest
{
    const char* format;
    const char* path;
};

// Each TEST_P of HostedSkarvel runs once per entry, so every such test covers the VST3 bundle and
// the 2.4 module alike.
const ModuleUnderTest modules[] = {{"VST3", SKARVEL_VST3_BUNDLE}, {"VST", SKARVEL_VST_MODULE}};

// Sets only the first numParameters parameters, through setValueNotifyingHost as automation would;
// the VST3 host's extra bypass parameter after them keeps its value. The processor must have at
// least numParameters parameters.
void setValues (juce::AudioProcessor& processor, const Values& values)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        parameters[i]->setValueNotifyingHost (values[(size_t) i]);
}

// Reads the normalized value of each plug-in parameter, as the host currently sees it.
Values readValues (const juce::AudioProcessor& processor)
{
    Values values{};
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i] = parameters[i]->getValue();
    return values;
}

// Compares with memcmp, not ==, so that 0 and -0 count as different and two identical NaNs count
// as equal; EXPECT_EQ on floats would do the opposite in both cases.
void expectSameBits (const Values& actual, const Values& expected)
{
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (std::memcmp (&actual[(size_t) i], &expected[(size_t) i], sizeof (float)), 0)
            << pluginIdentity::parameters[i].name << ": " << actual[(size_t) i] << " instead of "
            << expected[(size_t) i];
}

// Runs one block of silence so that a VST3 processor has taken the parameter changes queued for it.
void deliverParameterChanges (juce::AudioPluginInstance& instance)
{
    // The block is only processed while prepared; releasing afterwards leaves the instance
    // unprepared again, as it was before, for the state calls that follow.
    instance.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

// For the in-process processor this is its own processor block; for a hosted instance it is
// whatever the JUCE format host wraps around it (VST3 XML, or a 2.4 bank as the later tests show).
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A fresh in-process processor with these values gives the exact bytes that a hosted module
// holding the same values is expected to produce.
juce::MemoryBlock processorBlockFor (const Values& values)
{
    SkarvelAudioProcessor reference;
    setValues (reference, values);
    return stateOf (reference);
}

// The component state inside the state that JUCE's VST3 host keeps.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
{
    // Stays empty if the host state is not JUCE's binary XML or lacks an IComponent child; callers
    // then see a zero-size block and their size checks fail.
    juce::MemoryBlock component;
    if (auto xml =
            juce::AudioPluginInstance::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// A host state with only the component part and no controller part, so the values a restored
// instance shows can only have come from the component state.
juce::MemoryBlock vst3HostStateWithComponentState (const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioPluginInstance::copyXmlToBinary (xml, hostState);
    return hostState;
}

// Reads four bytes as a big-endian int; offset + 4 must not exceed the block's size, which the
// callers assert before reading.
int bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return (int) juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// Takes exactly four bytes as text, for checking the four-character tags of the VST header and
// bank.
juce::String fourCharactersAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::String (static_cast<const char*> (block.getData()) + offset, 4);
}

// The processor block that a hosted instance hands out in its state: the chunk of the 2.4 module,
// or the start of the bank chunk inside the VST3 component state.
juce::MemoryBlock processorBlockHeldBy (juce::AudioPluginInstance& instance, bool vst3)
{
    // Left empty when the VST3 component state is too short to hold a block header, so a
    // comparison against any real block then fails.
    juce::MemoryBlock chunk;

    if (!vst3)
    {
        // false asks for the bank chunk rather than a program chunk.
        juce::VSTPluginFormat::getChunkData (&instance, chunk, false);
        return chunk;
    }

    const auto component = vst3ComponentState (stateOf (instance));
    // 16 bytes are "VstW" and three big-endian ints; 160 bytes run from "CcnK" to the end of the
    // chunk-size field (eight 4-byte fields, 124 reserved bytes and the size), as
    // restoreProcessorBlock writes them.
    constexpr size_t blockStart = 16 + 160; // "VstW" header, then the bank header
    // At least the tag and the 4-byte length of the processor block must be present to read its
    // length.
    if (component.getSize() < blockStart + 8)
        return chunk;

    const auto* block = static_cast<const char*> (component.getData()) + blockStart;
    // A processor block is "VC2!", a little-endian text length, the text and one trailing zero
    // byte, so its total size is the length plus 9; the 171-byte default block carries 162 bytes
    // of text.
    const auto blockBytes = (size_t) juce::ByteOrder::littleEndianInt (block + 4) + 9;
    // Takes just the block's own bytes, since JUCE's private data may follow it in the chunk, and
    // never more than the component holds after the header.
    chunk.append (block, juce::jmin (blockBytes, component.getSize() - blockStart));
    return chunk;
}

// Hands a processor block to a hosted instance the way a host restores it: as the chunk of the 2.4
// module, or inside a VST 2.4-compatible bank behind the "VstW" header as the VST3 component state.
void restoreProcessorBlock (juce::AudioPluginInstance& instance, bool vst3, const juce::MemoryBlock& block)
{
    if (!vst3)
    {
        // Hands the block over as a bank chunk, the same kind that processorBlockHeldBy reads
        // back.
        juce::VSTPluginFormat::setChunkData (&instance, block.getData(), (int) block.getSize(), false);
        return;
    }

    // Builds the "VstW" header (header length 8, version 1, bypass off) and then a 160-byte 2.4
    // bank header in front of the block.
    juce::MemoryOutputStream component;
    component.write ("VstW", 4);
    component.writeIntBigEndian (8);
    component.writeIntBigEndian (1);
    component.writeIntBigEndian (0);
    component.write ("CcnK", 4);
    // The record size counts everything after this field: the 160-byte header minus the 8 bytes up
    // to here, plus the block; a 171-byte block gives 323.
    component.writeIntBigEndian (152 + (int) block.getSize()); // bytes after this field
    component.write ("FBCh", 4);
    component.writeIntBigEndian (2);
    component.writeIntBigEndian ((int) juce::ByteOrder::bigEndianInt (pluginIdentity::pluginCode));
    component.writeIntBigEndian (pluginIdentity::versionCode);
    // One program, matching numPrograms of the 2.4 module.
    component.writeIntBigEndian (1); // programs
    component.writeIntBigEndian (0); // current program
    // Reserved bytes that bring the bank header to 156 bytes before the chunk size.
    component.writeRepeatedByte (0, 124);
    component.writeIntBigEndian ((int) block.getSize());
    component << block;

    // The component goes through the same XML wrapper that JUCE's VST3 host produces, so
    // setStateInformation follows its normal restore path.
    const auto hostState = vst3HostStateWithComponentState (component.getMemoryBlock());
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// A tolerance of 1e-6 absorbs the double-precision steps through which a VST3 host reports values,
// which expectSameBits would reject.
void expectNear (const Values& actual, const Values& expected)
{
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (actual[(size_t) i], expected[(size_t) i], 1.0e-6) << pluginIdentity::parameters[i].name;
}

// A test signal: two detuned partials and a little deterministic noise, up to about 0.9.
template <typename Sample>
void fillInput (juce::AudioBuffer<Sample>& buffer, int blockIndex)
{
    // Seeding by block index makes the noise reproducible between runs and different from block to
    // block; the same buffer is then copied to both processors, so both always see identical
    // input.
    juce::Random random (1234 + blockIndex);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Time continues across blocks, so the sines run on without a jump at each block boundary.
        const double t = (blockIndex * buffer.getNumSamples() + i) / sampleRate;
        // The left channel peaks near 0.75 (0.7 sine plus noise within ±0.05); the right one is a
        // noiseless 0.8 sine with a phase offset.
        const double left = 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                            0.1 * (random.nextDouble() - 0.5);
        const double right = 0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t + 1.0);
        buffer.setSample (0, i, (Sample) left);
        buffer.setSample (1, i, (Sample) right);
    }
}

// Fixture for the tests that run once per module in the modules list.
class HostedSkarvel : public testing::TestWithParam<ModuleUnderTest>
{
protected:
    // Chooses between the VST3 and the 2.4 expectations by the format string, not by the path.
    bool isVst3() const { return std::string (GetParam().format) == "VST3"; }

    pluginHosting::LoadedPlugin loadModule() const
    {
        // Every module in these tests is loaded at the shared rate and block size.
        return pluginHosting::load (GetParam().format, GetParam().path, sampleRate, blockSize);
    }

    // Runs the hosted module and an in-process processor over the same blocks and parameter
    // changes; their outputs must agree bit for bit.
    template <typename Sample>
    void expectSameOutputAsInProcess()
    {
        auto plugin = loadModule();
        ASSERT_NE (plugin.instance, nullptr) << plugin.error;
        auto& hosted = *plugin.instance;
        SkarvelAudioProcessor reference;

        // Both processors are switched to the precision of Sample; the hosted module must support
        // double precision in either case, so the float run checks that as well.
        const auto precision = std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                              : juce::AudioProcessor::singlePrecision;
        ASSERT_TRUE (hosted.supportsDoublePrecisionProcessing());

        // The hosted and in-process processors are prepared identically and in the same order, so
        // any difference in output comes from the module itself.
        for (juce::AudioProcessor* processor :
             {static_cast<juce::AudioProcessor*> (&hosted), static_cast<juce::AudioProcessor*> (&reference)})
        {
            // Precision must be set before prepareToPlay, because the precision takes effect when
            // the processor is prepared.
            processor->setProcessingPrecision (precision);
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize); // as every host does
            processor->prepareToPlay (sampleRate, blockSize);
        }

        // One scene per block: the first two values switch between 0 and 1 across the scenes, the
        // third and fourth stay 0, and the last four range from 0 to 1, including 0.999 and both
        // ends.
        const Values scenes[] = {{1, 0, 0, 0, 0.3f, 0.6f, 0.5f, 0.8f},
                                 {1, 1, 0, 0, 0.7f, 0.2f, 0.9f, 0.5f},
                                 {0, 1, 0, 0, 0.7f, 0.2f, 0.9f, 0.5f},
                                 {1, 0, 0, 0, 0.05f, 0.999f, 0.123f, 1.0f},
                                 {1, 1, 0, 0, 1.0f, 0.0f, 1.0f, 0.0f}};

        // blockIndex selects the test signal for fillInput and labels any failure with the scene
        // that caused it.
        int blockIndex = 0;
        bool changedSomething = false;

        for (const auto& scene : scenes)
        {
            SCOPED_TRACE (blockIndex);
            setValues (hosted, scene);
            setValues (reference, scene);

            juce::AudioBuffer<Sample> input (2, blockSize);
            fillInput (input, blockIndex);
            // The input itself is kept untouched so that afterwards the output can be checked
            // against it for any change.
            juce::AudioBuffer<Sample> hostedBuffer (input), referenceBuffer (input);
            juce::MidiBuffer midi;

            hosted.processBlock (hostedBuffer, midi);
            reference.processBlock (referenceBuffer, midi);

            int mismatches = 0;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const Sample a = hostedBuffer.getSample (channel, i);
                    const Sample b = referenceBuffer.getSample (channel, i);
                    // Every differing sample is counted, but only the first one in a block is
                    // reported in detail, so a wholly different block gives one message, not 1024.
                    if (std::memcmp (&a, &b, sizeof (Sample)) != 0 && mismatches++ == 0)
                        ADD_FAILURE()
                            << "channel " << channel << " sample " << i << ": " << a << " instead of " << b;
                    // Guards against a trivial pass: two processors that both passed the audio
                    // through unchanged would also agree bit for bit.
                    changedSomething = changedSomething || a != input.getSample (channel, i);
                }

            EXPECT_EQ (mismatches, 0);
            ++blockIndex;
        }

        EXPECT_TRUE (changedSomething);
        hosted.releaseResources();
        reference.releaseResources();
    }
};

// The test name takes the format as its suffix, for example …/VST3 and …/VST.
INSTANTIATE_TEST_SUITE_P (Formats, HostedSkarvel, testing::ValuesIn (modules),
                          [] (const auto& testInfo) { return std::string (testInfo.param.format); });
} // namespace

TEST_P (HostedSkarvel, DescribesItselfWithTheProjectIdentity)
{
    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    const auto& description = plugin.description;

    // Both modules report the project name as their name and as their descriptive name.
    EXPECT_EQ (description.name, pluginIdentity::name);
    EXPECT_EQ (description.descriptiveName, pluginIdentity::name);
    EXPECT_EQ (description.manufacturerName, pluginIdentity::vendor);
    // JUCE's 2.4 host shows the version code 0x10002 with a fourth place.
    EXPECT_EQ (description.version, juce::String (pluginIdentity::version) + (isVst3() ? "" : ".0"));
    // The description keeps the full path of the loaded file as its identifier.
    EXPECT_EQ (description.fileOrIdentifier, juce::File (GetParam().path).getFullPathName());
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    if (isVst3())
    {
        EXPECT_EQ (description.category, pluginIdentity::vst3Categories);

        // JUCE identifies a VST3 class by a hash of its identifier's four big-endian words.
        juce::uint32 hash = 0;
        for (size_t word = 0; word < 4; ++word)
            hash = hash * 31 + juce::ByteOrder::bigEndianInt (componentClassId.data() + 4 * word);
        EXPECT_EQ (description.uniqueId, (int) hash);
    }
    else
    {
        EXPECT_EQ (description.category, "Effect");
        // A 2.4 unique ID is the four-character plug-in code read big-endian, with the first
        // character as the most significant byte.
        EXPECT_EQ (description.uniqueId, (int) juce::ByteOrder::bigEndianInt (pluginIdentity::pluginCode));
    }

    const auto& instance = *plugin.instance;
    EXPECT_EQ (instance.getName(), pluginIdentity::name);
    EXPECT_EQ (plugin.instance->getNumPrograms(), isVst3() ? 0 : 1); // a VST3 host sees no program list
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
    // The module neither takes nor sends MIDI.
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
}

// Every request gets a 404, so the test only sees which request the module sends, not how the
// module handles an answer.
TEST_P (HostedSkarvel, ModuleAsksTheUpdateEndpointThatThisProgramServes)
{
    // The module has its own copy of the processor: it must follow the endpoint that the test
    // program chose, not only the processors compiled into the program.
    const LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&, std::size_t)
                                     { return LoopbackHttpServer::Reply{404}; });
    {
        // The endpoint override and the loaded module share this scope, so both are gone before
        // the requests are read at the end.
        const ScopedUpdateEndpoint endpoint (server.getPort());
        auto plugin = loadModule();
        ASSERT_NE (plugin.instance, nullptr) << plugin.error;
        // Waits up to ten seconds for the module's first connection to close, so the request it
        // carried has been recorded.
        EXPECT_TRUE (server.waitForClosedConnections (1, std::chrono::seconds (10)));
    }

    // Describing the module may construct processors too, which may close before they ask.
    const auto requests = server.getRequests();
    // There must be at least one request; there may be more, since describing a module can create
    // extra processors.
    ASSERT_GE (requests.size(), 1u);

    // Every recorded request, from any processor, must be a GET of the project's update target.
    for (const auto& request : requests)
        EXPECT_EQ (request.method + " " + request.target,
                   juce::String ("GET ") + pluginIdentity::updateTarget);
}

TEST_P (HostedSkarvel, ShowsTheEightParametersAtTheirDefaults)
{
    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    const auto& parameters = plugin.instance->getParameters();

    // The VST3 client adds a host bypass of its own after the plug-in's parameters.
    ASSERT_EQ (parameters.size(), isVst3() ? numParameters + 1 : numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (parameters[i]->getName (64), pluginIdentity::parameters[i].name);

    // The defaults must come through bit for bit: a -0 or a value rounded on the way through the
    // host would fail here.
    expectSameBits (readValues (*plugin.instance), defaultValues);

    if (isVst3())
    {
        // The extra parameter sits at index numParameters and must be the one the host treats as
        // its bypass.
        EXPECT_EQ (parameters[numParameters]->getName (64), "Bypass");
        EXPECT_EQ (plugin.instance->getBypassParameter(), parameters[numParameters]);
    }
}

TEST_P (HostedSkarvel, ProcessesSinglePrecisionLikeTheProcessorInProcess)
{
    // Float buffers through processBlock, both in the hosted module and in the in-process
    // processor.
    expectSameOutputAsInProcess<float>();
}

TEST_P (HostedSkarvel, ProcessesDoublePrecisionLikeTheProcessorInProcess)
{
    // Double buffers, which the module must handle itself and not through a conversion to float.
    expectSameOutputAsInProcess<double>();
}

// Odd rates, bad samples and NaN automation: the hosted module gives what the processor in this
// process gives, finite at every rate above 0 and the block unchanged at any other.
template <typename Sample>
void expectOddRatesAndBadValuesHandledLikeInProcess (juce::AudioPluginInstance& hosted)
{
    // Rates 0, -48000 and NaN cannot be used; every other rate, from 1 Hz to 768 kHz, must still
    // give finite, changed audio.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double rates[] = {1.0,     10.0,    100.0,   500.0,    999.0, 1000.0,   1001.0, 8000.0,
                            40000.0, 40000.5, 40001.0, 768000.0, 0.0,   -48000.0, nan};
    // Value and sample index: channel 0 gets the value at that index, channel 1 at the next, so
    // {1e306, 40} writes sample 40 on the left and 41 on the right.
    const std::pair<double, int> badSamples[] = {{1e308, 3}, {1e306, 40}, {-1e308, 41},
                                                 {inf, 100}, {-inf, 101}, {nan, 200}};

    SkarvelAudioProcessor reference;
    const auto precision = std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                          : juce::AudioProcessor::singlePrecision;
    // A float NaN, since normalized parameter values are floats whatever Sample is.
    const auto nanValue = std::numeric_limits<float>::quiet_NaN();

    for (const double rate : rates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // At a rate of 0 or below, or NaN, the block must pass through bit for bit unchanged.
        const bool usable = rate > 0.0;

        for (juce::AudioProcessor* processor :
             {static_cast<juce::AudioProcessor*> (&hosted), static_cast<juce::AudioProcessor*> (&reference)})
        {
            // Each rate re-prepares processors that the previous rate left prepared, so they are
            // released first, as a host would do on a rate change.
            processor->releaseResources();
            processor->setProcessingPrecision (precision);
            processor->setRateAndBufferSizeDetails (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
        }

        // The bad samples at Input 1; then NaN from the host on the four continuous parameters;
        // then 0.5 on them.
        const Values scenes[] = {{1, 1, 0, 0, 0.3f, 0.6f, 1.0f, 0.8f},
                                 {1, 1, 0, 0, nanValue, nanValue, nanValue, nanValue},
                                 {1, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}};

        for (int blockIndex = 0; blockIndex < 3; ++blockIndex)
        {
            SCOPED_TRACE (blockIndex);
            setValues (hosted, scenes[blockIndex]);
            setValues (reference, scenes[blockIndex]);

            juce::AudioBuffer<Sample> input (2, blockSize);
            fillInput (input, blockIndex);

            // Bad samples only go into the first block; the next blocks show whether the
            // processors recover from them.
            if (blockIndex == 0)
                for (const auto& [value, index] : badSamples)
                    for (int channel = 0; channel < 2; ++channel)
                        input.setSample (channel, index + channel, (Sample) value);

            juce::AudioBuffer<Sample> hostedBuffer (input), referenceBuffer (input);
            juce::MidiBuffer midi;
            hosted.processBlock (hostedBuffer, midi);
            reference.processBlock (referenceBuffer, midi);

            int mismatches = 0, nonFinite = 0, changed = 0;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const Sample a = hostedBuffer.getSample (channel, i);
                    const Sample b = referenceBuffer.getSample (channel, i);
                    const Sample in = input.getSample (channel, i);
                    // The counts cover both channels of the whole block.
                    mismatches += std::memcmp (&a, &b, sizeof (Sample)) != 0 ? 1 : 0;
                    nonFinite += std::isfinite (a) ? 0 : 1;
                    changed += std::memcmp (&a, &in, sizeof (Sample)) != 0 ? 1 : 0;
                }

            // Even with bad input and NaN values the hosted module must match the in-process
            // processor exactly at every rate.
            EXPECT_EQ (mismatches, 0);

            if (usable)
            {
                EXPECT_EQ (nonFinite, 0);
                EXPECT_GT (changed, 0);
            }
            else
            {
                // No sample may differ from its input at all, not even by a rounding step.
                EXPECT_EQ (changed, 0);
            }
        }
    }

    hosted.releaseResources();
}

TEST_P (HostedSkarvel, OddRatesBadSamplesAndNaNAutomationInSinglePrecision)
{
    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    expectOddRatesAndBadValuesHandledLikeInProcess<float> (*plugin.instance);
}

TEST_P (HostedSkarvel, OddRatesBadSamplesAndNaNAutomationInDoublePrecision)
{
    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    expectOddRatesAndBadValuesHandledLikeInProcess<double> (*plugin.instance);
}

TEST_P (HostedSkarvel, StateRestoresTheSameValuesInAFreshInstance)
{
    // The first instance saves a state, and a second one, loaded separately, restores it.
    auto saved = loadModule();
    ASSERT_NE (saved.instance, nullptr) << saved.error;
    setValues (*saved.instance, storedValues);
    // A VST3 processor only takes the queued changes while processing, so without this block its
    // saved state would still hold the defaults.
    deliverParameterChanges (*saved.instance);
    expectNear (readValues (*saved.instance), storedValues);

    // The full host state, in the form the format host keeps it (VST3 XML or 2.4 bank).
    const auto state = stateOf (*saved.instance);

    auto restored = loadModule();
    ASSERT_NE (restored.instance, nullptr) << restored.error;
    // The fresh instance starts at defaults, so only the restore can bring it to storedValues.
    restored.instance->setStateInformation (state.getData(), (int) state.getSize());

    // The values inside the restored processor, bit for bit (its block writes every bit of them);
    // a VST3 host sees them through the controller's double-precision steps, so only nearly.
    EXPECT_EQ (processorBlockHeldBy (*restored.instance, isVst3()), processorBlockFor (storedValues));
    // The parameter values a host sees must agree too, within the VST3 rounding.
    expectNear (readValues (*restored.instance), storedValues);
}

// The stored element with 100,000 elements nested inside: JUCE's XML reader would overflow the
// stack of the host's thread. The module refuses it and keeps its values; the stored block itself,
// handed over the same way, restores.
TEST_P (HostedSkarvel, RefusesADeeplyNestedStateWithoutCrashing)
{
    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    // The block stored for storedValues, which is restored at the end to show that the normal path
    // still works.
    const auto stored = processorBlockFor (storedValues);
    // Skips the 8-byte "VC2!" tag and length and drops the trailing zero, which leaves the XML
    // text alone; it must be a single self-closing element.
    const auto element =
        juce::String::fromUTF8 (static_cast<const char*> (stored.getData()) + 8, (int) stored.getSize() - 9);
    ASSERT_TRUE (element.endsWith ("/>"));

    // 100,000 nested elements, each opened and then closed, inside the stored element.
    constexpr int depth = 100000;
    juce::MemoryOutputStream text;
    // Turns the self-closing element into an opening tag so that the nested elements can go inside
    // it.
    text << element.dropLastCharacters (2) << ">";
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    text << "</MYPLUGINSETTINGS>";

    // Framed like a real block: tag, little-endian length of the text, the text and a zero byte,
    // so the length equals the size minus 9.
    juce::MemoryOutputStream hostile;
    hostile.write ("VC2!", 4);
    hostile.writeInt ((int) text.getDataSize());
    hostile << text.getMemoryBlock();
    hostile.writeByte (0);

    restoreProcessorBlock (*plugin.instance, isVst3(), hostile.getMemoryBlock());
    // The refused state changes nothing, and the freshly loaded instance still holds the block of
    // the default values.
    EXPECT_EQ (processorBlockHeldBy (*plugin.instance, isVst3()), processorBlockFor (defaultValues));

    restoreProcessorBlock (*plugin.instance, isVst3(), stored);
    // The same route takes a normal block and gives it back byte for byte.
    EXPECT_EQ (processorBlockHeldBy (*plugin.instance, isVst3()), stored);
}

TEST (HostedSkarvelVst3, StateIsTheVst2CompatibleBankAroundTheProcessorBlock)
{
    auto plugin = pluginHosting::load ("VST3", SKARVEL_VST3_BUNDLE, sampleRate, blockSize);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    setValues (*plugin.instance, storedValues);
    // Without processing a block, the VST3 component state would still hold the defaults.
    deliverParameterChanges (*plugin.instance);

    const auto component = vst3ComponentState (stateOf (*plugin.instance));
    const auto processorBlock = processorBlockFor (storedValues);
    // The four header fields of "VstW" need 16 bytes.
    ASSERT_GT (component.getSize(), 16u);

    // "VstW", header length, version 1, bypass off; then a 2.4 bank holding an opaque chunk.
    EXPECT_EQ (fourCharactersAt (component, 0), "VstW");
    const auto headerLength = (size_t) bigEndianAt (component, 4);
    EXPECT_EQ (headerLength, 8u);
    EXPECT_EQ (bigEndianAt (component, 8), 1);
    EXPECT_EQ (bigEndianAt (component, 12), 0);

    // The bank starts after the 8 bytes of tag and length field plus the header length, at byte 16
    // when the length is 8.
    const auto bank = 8 + headerLength;
    // The bank header of 160 bytes and at least the processor block must follow.
    ASSERT_GE (component.getSize(), bank + 160 + processorBlock.getSize());
    EXPECT_EQ (fourCharactersAt (component, bank), "CcnK");
    EXPECT_EQ (fourCharactersAt (component, bank + 8), "FBCh");
    EXPECT_EQ (bigEndianAt (component, bank + 16),
               (int) juce::ByteOrder::bigEndianInt (pluginIdentity::pluginCode));
    EXPECT_EQ (bigEndianAt (component, bank + 20), pluginIdentity::versionCode);

    // The chunk size is the last field of the 160-byte bank header.
    const auto chunkSize = (size_t) bigEndianAt (component, bank + 156);
    // The chunk runs to the end of the component state, so nothing else follows the bank.
    EXPECT_EQ (chunkSize, component.getSize() - bank - 160);
    EXPECT_EQ (bigEndianAt (component, bank + 4), (int) (152 + chunkSize)); // record size after byteSize

    // The processor's own block comes first in the chunk; JUCE's private data may follow.
    EXPECT_EQ (std::memcmp (static_cast<const char*> (component.getData()) + bank + 160,
                            processorBlock.getData(), processorBlock.getSize()),
               0);
}

TEST (HostedSkarvelVst2, ChunkIsTheProcessorBlockItself)
{
    auto plugin = pluginHosting::load ("VST", SKARVEL_VST_MODULE, sampleRate, blockSize);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    juce::MemoryBlock chunk;
    ASSERT_TRUE (juce::VSTPluginFormat::getChunkData (plugin.instance.get(), chunk, false));
    // 171 bytes are the 162-byte text plus tag, length and trailing zero.
    EXPECT_EQ (chunk.getSize(), 171u);
    EXPECT_EQ (chunk, processorBlockFor (defaultValues));

    // No block is processed here: the 2.4 chunk reflects the new values straight away.
    setValues (*plugin.instance, storedValues);
    ASSERT_TRUE (juce::VSTPluginFormat::getChunkData (plugin.instance.get(), chunk, false));
    EXPECT_EQ (chunk, processorBlockFor (storedValues));
}

TEST (HostedSkarvelVst2, StateSavedThroughTheVst2ModuleRestoresInTheVst3Module)
{
    auto vst2 = pluginHosting::load ("VST", SKARVEL_VST_MODULE, sampleRate, blockSize);
    ASSERT_NE (vst2.instance, nullptr) << vst2.error;
    // As in the chunk test, the 2.4 module takes the values without processing a block.
    setValues (*vst2.instance, storedValues);

    // What a host keeps of the 2.4 plug-in: a bank of the plug-in's chunk.
    const auto bank = stateOf (*vst2.instance);
    // A 2.4 bank needs more than its 160-byte header, since the chunk follows it.
    ASSERT_GT (bank.getSize(), 160u);
    EXPECT_EQ (fourCharactersAt (bank, 0), "CcnK");
    EXPECT_EQ (fourCharactersAt (bank, 8), "FBCh");

    // The host hands it to the replacing VST3 plug-in behind the "VstW" header.
    juce::MemoryOutputStream component;
    // The same "VstW" header as restoreProcessorBlock writes, followed by the whole 2.4 bank
    // unchanged.
    component.write ("VstW", 4);
    component.writeIntBigEndian (8);
    component.writeIntBigEndian (1);
    component.writeIntBigEndian (0);
    component << bank;

    auto vst3 = pluginHosting::load ("VST3", SKARVEL_VST3_BUNDLE, sampleRate, blockSize);
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;
    const auto hostState = vst3HostStateWithComponentState (component.getMemoryBlock());
    vst3.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    // The VST3 module must take the block out of the 2.4 bank and show the same values as the 2.4
    // module did.
    EXPECT_EQ (processorBlockHeldBy (*vst3.instance, true), processorBlockFor (storedValues));
    expectNear (readValues (*vst3.instance), storedValues);
}

TEST (HostedSkarvelVst2, EffectRecordAndDispatcherAnswers)
{
    auto plugin = pluginHosting::load ("VST", SKARVEL_VST_MODULE, sampleRate, blockSize);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    // The format host gives the raw effect record, so the test can call the plug-in's dispatcher
    // directly.
    auto* effect = static_cast<Vst2::AEffect*> (pluginHosting::getVst2Effect (*plugin.instance));
    ASSERT_NE (effect, nullptr);

    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, (Vst2::VstInt32) juce::ByteOrder::bigEndianInt (pluginIdentity::pluginCode));
    EXPECT_EQ (effect->version, pluginIdentity::versionCode);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, numParameters);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->initialDelay, 0);
    // The exact set of flag bits; any extra or missing flag fails this check.
    EXPECT_EQ (effect->flags, 0x1 | 0x10 | 0x20 | 0x200 | 0x1000);

    // Wraps the dispatcher with zero defaults, so each call below passes only the arguments it
    // needs.
    const auto dispatch = [effect] (Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0,
                                    Vst2::VstIntPtr value = 0, void* ptr = nullptr)
    { return effect->dispatcher (effect, opcode, index, value, ptr, 0.0f); };

    EXPECT_EQ (dispatch (Vst2::effGetPlugCategory), Vst2::kPlugCategEffect);
    // 2400 reports VST 2.4.
    EXPECT_EQ (dispatch (Vst2::effGetVstVersion), 2400);
    EXPECT_EQ (dispatch (Vst2::effGetVendorVersion), pluginIdentity::versionCode);

    const std::pair<Vst2::VstInt32, const char*> texts[] = {
        {Vst2::effGetEffectName, pluginIdentity::name},
        {Vst2::effGetProductString, pluginIdentity::name},
        {Vst2::effGetVendorString, pluginIdentity::vendor}};
    for (const auto& [opcode, expected] : texts)
    {
        // The buffer starts zeroed, so the result is a terminated string even if the plug-in
        // writes nothing.
        char text[256] = {};
        dispatch (opcode, 0, 0, text);
        EXPECT_STREQ (text, expected) << "opcode " << opcode;
    }

    // A host maps the 2.4 plug-in to the VST3 one that replaces it by the component's identifier.
    for (const char* query : {"stCA", "stCa"})
    {
        // Zeroed first, so a plug-in that answers without writing cannot match the component's
        // identifier.
        unsigned char fuid[16] = {};
        EXPECT_NE (dispatch (Vst2::effVendorSpecific, (Vst2::VstInt32) juce::ByteOrder::bigEndianInt (query),
                             (Vst2::VstIntPtr) juce::ByteOrder::bigEndianInt ("FUID"), fuid),
                   0);
        EXPECT_EQ (std::memcmp (fuid, componentClassId.data(), 16), 0) << query;
    }
}

TEST_P (HostedSkarvel, AcceptsMonoAndStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    // Only mono to mono and stereo to stereo may be accepted; mixed or multichannel layouts must
    // be refused.
    const Case cases[] = {{Set::mono(), Set::mono(), true},
                          {Set::stereo(), Set::stereo(), true},
                          {Set::mono(), Set::stereo(), false},
                          {Set::stereo(), Set::mono(), false},
                          {Set::create5point1(), Set::create5point1(), false},
                          {Set::quadraphonic(), Set::quadraphonic(), false}};

    auto plugin = loadModule();
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " to " + c.output.getDescription()).toStdString());

        if (isVst3())
        {
            // One input bus and one output bus, as the module has.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.input);
            layout.outputBuses.add (c.output);
            EXPECT_EQ (plugin.instance->checkBusesLayoutSupported (layout), c.accepted);
        }
        else
        {
            // JUCE's 2.4 host only compares channel counts, so ask the plug-in itself.
            auto* effect = static_cast<Vst2::AEffect*> (pluginHosting::getVst2Effect (*plugin.instance));
            ASSERT_NE (effect, nullptr);

            // Builds a 2.4 speaker arrangement: mono as one M speaker, stereo as L and R, six
            // channels as 5.1, and anything else (here quad) as a 4.0 arrangement with the first
            // four speaker types of the list.
            const auto arrangement = [] (const Set& set)
            {
                Vst2::VstSpeakerArrangement result{};
                result.type = set == Set::mono()     ? Vst2::kSpeakerArrMono
                              : set == Set::stereo() ? Vst2::kSpeakerArrStereo
                              : set.size() == 6      ? Vst2::kSpeakerArr51
                                                     : Vst2::kSpeakerArr40Music;
                result.numChannels = set.size();
                const Vst2::VstInt32 speakerTypes[] = {Vst2::kSpeakerL,   Vst2::kSpeakerR,  Vst2::kSpeakerC,
                                                       Vst2::kSpeakerLfe, Vst2::kSpeakerLs, Vst2::kSpeakerRs};
                for (int i = 0; i < set.size(); ++i)
                    result.speakers[i].type = set == Set::mono() ? Vst2::kSpeakerM : speakerTypes[i];
                return result;
            };

            auto input = arrangement (c.input);
            auto output = arrangement (c.output);
            // The input arrangement goes in value and the output one in ptr; a nonzero answer
            // means the plug-in accepted the pair.
            EXPECT_EQ (effect->dispatcher (effect, Vst2::effSetSpeakerArrangement, 0,
                                           (Vst2::VstIntPtr) &input, &output, 0.0f) != 0,
                       c.accepted);
        }
    }
}
