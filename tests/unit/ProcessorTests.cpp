/*
 * Tests for SkarvelAudioProcessor, checking parameter layout and behaviour, the fixed host-facing
 * answers, and the audio path. Most audio tests prepare a processor, set parameters through
 * testHelpers::apply, and process noise with testHelpers::process in float or double. The result
 * is compared with testHelpers::sameBits against a testHelpers::DirectEngine fed the same input
 * and the values apply returned. The DirectEngine is kept across several run calls, so it carries
 * state from block to block as the processor does. The other tests cover Power pass-through, tiny
 * and non-finite samples, prepare and release order, block sizes, unusable sample rates, NaN
 * automation and the link switches.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Shared sample rate; a DirectEngine built with this same rate is what each processor is compared
// against.
constexpr double rate = 48000.0;

// Settings that drive every stage of the chain hard.
const testHelpers::Settings hot{0.4, 0.7, 0.6, 0.8, true};

// Builds a channels-by-samples block of 0.0, so the impulse test can set just the two samples it
// needs.
std::vector<std::vector<double>> zeros (int channels, int samples)
{
    return std::vector<std::vector<double>> ((size_t) channels, std::vector<double> ((size_t) samples, 0.0));
}
} // namespace

// Checks the eight parameters in host order: which member each index is, its id, name, type,
// default and flags.
TEST (ProcessorParameters, OrderIdsNamesAndDefaults)
{
    SkarvelAudioProcessor processor;

    struct Expected
    {
        juce::RangedAudioParameter* member;
        const char* id;
        const char* name;
        bool isSwitch;
        float defaultValue;
    };

    // Row i must describe getParameters()[i], so the table order is the parameter order the host
    // sees.
    const Expected table[] = {
        {processor.powerParam, "dbEnable", "Power", true, 1.0f},
        {processor.metalParam, "dbMetal", "Metal", true, 0.0f},
        {processor.link1Param, "dbLink1", "Link1", true, 1.0f},
        {processor.link2Param, "dbLink2", "Link2", true, 1.0f},
        {processor.positiveParam, "dbPosi", "Positive", false, 0.0f},
        {processor.negativeParam, "dbNega", "Negative", false, 0.0f},
        {processor.inputParam, "dbInput", "Input", false, 0.0f},
        {processor.outputParam, "dbOutput", "Output", false, 1.0f},
    };

    const auto& parameters = processor.getParameters();
    // ASSERT rather than EXPECT, so that a different count stops the test before the loop indexes
    // past the end.
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& expected = table[i];
        auto* parameter = parameters[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (parameter, expected.member);
        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_EQ (expected.member->paramID, expected.id);
        // Every parameter is expected to carry version hint 0.
        EXPECT_EQ (expected.member->getVersionHint(), 0);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Normalised defaults: for the switches 1.0 means on, so Power and both links start on and
        // Metal starts off; Output starts at its top value of 1.0.
        EXPECT_EQ (parameter->getDefaultValue(), expected.defaultValue);
        EXPECT_EQ (parameter->getValue(), expected.defaultValue);
        // Exactly one of these two casts succeeds: switches are AudioParameterBool and the four
        // continuous parameters are AudioParameterFloat.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, expected.isSwitch);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr, !expected.isSwitch);
    }

    // Power is an ordinary parameter, not the host's bypass.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

// All four continuous parameters share a linear 0 to 1 range with a 0.001 step, so a normalised
// value and a real value are the same number.
TEST (ProcessorParameters, ContinuousValuesSnapToThousandthsAndShowTwoDecimals)
{
    SkarvelAudioProcessor processor;

    for (auto* parameter :
         {processor.positiveParam, processor.negativeParam, processor.inputParam, processor.outputParam})
    {
        SCOPED_TRACE (parameter->paramID);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, 1.0f);
        EXPECT_EQ (range.interval, 0.001f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
    }

    struct Case
    {
        float hostValue;
        float stored;
        const char* text;
    };

    // Host value, the value stored after snapping to the step, and the two-decimal text. For
    // example, 0.2506 snaps to 0.251 and shows as "0.25", and 0.0006 snaps to 0.001 but still
    // shows "0.00".
    const Case cases[] = {
        {0.12345f, 0.123f, "0.12"}, {0.5f, 0.5f, "0.50"},    {0.0004f, 0.0f, "0.00"},
        {0.0006f, 0.001f, "0.00"},  {0.9996f, 1.0f, "1.00"}, {0.2506f, 0.251f, "0.25"},
        {1.0f, 1.0f, "1.00"},       {0.0f, 0.0f, "0.00"},
    };

    auto* parameter = processor.inputParam;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostValue);
        parameter->setValueNotifyingHost (c.hostValue);
        // EXPECT_FLOAT_EQ allows a few ULPs, so the next line also checks that the stored value
        // rounds to the same whole number of thousandths.
        EXPECT_FLOAT_EQ (parameter->get(), c.stored);
        EXPECT_EQ (std::lround (parameter->get() * 1000.0f), std::lround (c.stored * 1000.0f));
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text);
    }

    // getText through the base-class pointer takes a normalised value; with a 0 to 1 range, 0.5
    // formats as "0.50".
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (processor.outputParam)->getText (0.5f, 100),
               "0.50");
}

TEST (ProcessorParameters, SwitchesAreOnFromOneHalf)
{
    // Metal at exactly 0.5 must shape like Metal at 1, and at 0.4999 like Metal at 0.
    const auto input = testHelpers::floatNoise (2, 256, 0.9, 7);

    // Each run gets a fresh processor, so the three comparisons do not share engine state; only
    // the Metal value differs between runs.
    auto runWithMetal = [&] (float metalValue)
    {
        SkarvelAudioProcessor processor;
        testHelpers::prepare (processor, rate, 256);
        testHelpers::apply (processor, hot);
        processor.metalParam->setValueNotifyingHost (metalValue);
        return testHelpers::process<double> (processor, input);
    };

    EXPECT_TRUE (testHelpers::sameBits (runWithMetal (0.5f), runWithMetal (1.0f)));
    EXPECT_TRUE (testHelpers::sameBits (runWithMetal (0.4999f), runWithMetal (0.0f)));
    // Guards the two checks above: if Metal made no difference under these settings, they would
    // pass trivially.
    EXPECT_FALSE (testHelpers::sameBits (runWithMetal (0.5f), runWithMetal (0.0f)));
}

TEST (Processor, FixedAnswers)
{
    SkarvelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Skarvel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    // The default layout is one stereo input bus and one stereo output bus.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
}

TEST (Processor, OneProgramWithoutName)
{
    SkarvelAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Both calls are expected to have no effect: the only program stays current at index 0 and
    // keeps no name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Crunch");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Out-of-range indexes such as -1 and 7 also return an empty name, just as index 0 does.
    for (int index : {-1, 0, 1, 7})
        EXPECT_EQ (processor.getProgramName (index), "");

    // A program chunk is the whole state.
    juce::MemoryBlock whole, program;
    // A non-default value, so that the compared chunks hold more than the defaults.
    processor.positiveParam->setValueNotifyingHost (0.3f);
    processor.getStateInformation (whole);
    processor.getCurrentProgramStateInformation (program);
    EXPECT_EQ (whole, program);
}

// Only mono to mono and stereo to stereo are accepted. A discrete two-channel set is rejected even
// though its channel count matches stereo, and a disabled bus on either side is rejected.
TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input, output;
        bool accepted;
    };

    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::mono(), Set::stereo(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::disabled(), Set::mono(), false},
        {Set::stereo(), Set::disabled(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::discreteChannels (2), Set::discreteChannels (2), false},
        {Set::discreteChannels (1), Set::discreteChannels (1), false},
        {Set::createLCR(), Set::createLCR(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::create5point1(), Set::create5point1(), false},
    };

    SkarvelAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        // One input bus and one output bus, as the processor declares, each set to the case's
        // channel set.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }

    // After setMono, both totals are expected to drop to one channel.
    EXPECT_TRUE (testHelpers::setMono (processor));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

// Runs once per precision. The float output must equal the double reference narrowed to float,
// which shows that float blocks are computed in double.
TEST (Processor, StereoMatchesTheEngineDrivenDirectly)
{
    const auto input = testHelpers::floatNoise (2, 2000, 1.2, 11);

    for (const bool singlePrecision : {false, true})
    {
        SCOPED_TRACE (singlePrecision ? "float" : "double");
        SkarvelAudioProcessor processor;
        testHelpers::prepare (processor, rate, 512);
        // The held values go to the DirectEngine, so the reference uses the same parameter values
        // that the processor reads.
        const auto held = testHelpers::apply (processor, hot);

        testHelpers::DirectEngine direct (rate);
        const auto expected = direct.run (input, held);

        if (singlePrecision)
            EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, input),
                                                testHelpers::narrowed (expected)));
        else
            EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), expected));

        // The engine's memories carry over into the next block.
        const auto next = testHelpers::floatNoise (2, 300, 0.5, 12);
        // The DirectEngine is not rebuilt, so this expectation continues from the end of the first
        // block, exactly as the processor should.
        const auto expectedNext = direct.run (next, held);

        if (singlePrecision)
            EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, next),
                                                testHelpers::narrowed (expectedNext)));
        else
            EXPECT_TRUE (
                testHelpers::sameBits (testHelpers::process<double> (processor, next), expectedNext));
    }
}

// The reference is given the same one-channel data at 44100 Hz, and the processor output must
// equal it in both precisions.
TEST (Processor, MonoFeedsChannelZeroToBothEngineInputs)
{
    const auto input = testHelpers::floatNoise (1, 1500, 1.0, 13);

    for (const bool singlePrecision : {false, true})
    {
        SCOPED_TRACE (singlePrecision ? "float" : "double");
        SkarvelAudioProcessor processor;
        ASSERT_TRUE (testHelpers::setMono (processor));
        testHelpers::prepare (processor, 44100.0, 512);
        const auto held = testHelpers::apply (processor, hot);

        testHelpers::DirectEngine direct (44100.0);
        const auto expected = direct.run (input, held);

        if (singlePrecision)
            EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, input),
                                                testHelpers::narrowed (expected)));
        else
            EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), expected));
    }
}

TEST (Processor, PowerOffPassesBlocksUnchanged)
{
    // Values that any processing would change: tiny, subnormal, huge, signed zero and non-finite.
    auto input = testHelpers::floatNoise (2, 64, 3.0, 17);
    // Written to channel 0 at samples 0 to 6 and to channel 1 at samples 10 to 16, so each channel
    // carries every special value.
    const double specials[] = {1e-9,
                               -1e-30,
                               (double) std::numeric_limits<float>::denorm_min(),
                               -0.0,
                               1e30,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};

    for (size_t i = 0; i < std::size (specials); ++i)
    {
        input[0][i] = specials[i];
        input[1][i + 10] = specials[i];
    }

    // Values that a float cannot hold (1e-300, a double subnormal, -1e300), so they are sent
    // through the double path only.
    const std::vector<std::vector<double>> doubleOnly{{1e-300, 4.9e-324, 0.1}, {1.0 / 3.0, -1e300, 2.0}};

    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 64);
    const auto held = testHelpers::apply (processor, hot);
    // Power is switched off after apply, so held still matches the other settings that apply when
    // Power comes back on.
    processor.powerParam->setValueNotifyingHost (0.0f);

    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, input),
                                        testHelpers::narrowed (input)));
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), input));
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, doubleOnly), doubleOnly));

    // The engine was not touched: switching Power on continues as if those blocks never happened.
    processor.powerParam->setValueNotifyingHost (1.0f);
    const auto later = testHelpers::floatNoise (2, 256, 0.8, 18);
    testHelpers::DirectEngine direct (rate);
    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, later), direct.run (later, held)));
}

TEST (Processor, PowerOffThenOnContinuesWithoutReset)
{
    const auto first = testHelpers::floatNoise (2, 300, 0.8, 19);
    const auto second = testHelpers::floatNoise (2, 300, 0.8, 20);

    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 512);
    const auto held = testHelpers::apply (processor, hot);
    testHelpers::DirectEngine direct (rate);

    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, first), direct.run (first, held)));
    // The second block goes through with Power off. Its output is discarded; what matters is that
    // the engine state is left as the first block left it.
    processor.powerParam->setValueNotifyingHost (0.0f);
    testHelpers::process<double> (processor, second);
    processor.powerParam->setValueNotifyingHost (1.0f);
    // The same second block, now with Power on, must match the reference that has seen only the
    // first block.
    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, second), direct.run (second, held)));
}

TEST (Processor, TinyInputsAreFlushedBelowOneHundredMillionth)
{
    struct Case
    {
        double sample;
        bool reachesEngine;
    };

    // The limit is inclusive: a magnitude of exactly 1e-8 reaches the engine, while the next
    // double toward zero, and anything smaller down to subnormals, is treated as 0.
    const Case cases[] = {
        {1e-8, true},      {-1e-8, true},        {std::nextafter (1e-8, 0.0), false},
        {-9.99e-9, false}, {5e-9, false},        {1e-300, false},
        {4.9e-324, false}, {1.0000001e-8, true}, {1e-7, true},
    };

    // Full input gain and an early impulse make even 1e-8 visible at the output.
    const testHelpers::Settings loud{0.9, 0.9, 1.0, 1.0, false};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sample);
        auto input = zeros (2, 64);
        // An impulse on the left at sample 0 and its negation on the right at sample 3; every
        // other sample is zero.
        input[0][0] = c.sample;
        input[1][3] = -c.sample;

        SkarvelAudioProcessor processor;
        testHelpers::prepare (processor, rate, 64);
        const auto held = testHelpers::apply (processor, loud);
        const auto output = testHelpers::process<double> (processor, input);

        // What the engine gives for the sample itself, and for silence.
        auto asIs = std::make_unique<DistortionEngine>();
        auto silent = std::make_unique<DistortionEngine>();
        asIs->resetFilters (rate);
        silent->resetFilters (rate);
        auto expectedAsIs = input, expectedSilent = input;

        for (size_t i = 0; i < 64; ++i)
        {
            asIs->processStereoSample (input[0][i], input[1][i], &expectedAsIs[0][i], &expectedAsIs[1][i],
                                       rate, held.positive, held.negative, held.input, held.output, false,
                                       false);
            silent->processStereoSample (0.0, 0.0, &expectedSilent[0][i], &expectedSilent[1][i], rate,
                                         held.positive, held.negative, held.input, held.output, false, false);
        }

        // For a sample that should get through, the test also checks that the output differs from
        // silence, so a match is not just silence matching silence.
        if (c.reachesEngine)
        {
            EXPECT_TRUE (testHelpers::sameBits (output, expectedAsIs));
            EXPECT_FALSE (testHelpers::sameBits (output, expectedSilent))
                << "the sample should change the output";
        }
        else
        {
            EXPECT_TRUE (testHelpers::sameBits (output, expectedSilent));
        }
    }
}

TEST (Processor, NonFiniteInputsAreSilencedAndProcessingRecoversAtOnce)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        double value;
        std::vector<std::pair<int, int>> places; // channel, sample
    };

    // -nan is a NaN with the sign bit set, so both signs of NaN are covered.
    const Case cases[] = {
        {"NaN left", nan, {{0, 5}}},
        {"NaN both", -nan, {{0, 5}, {1, 5}, {1, 6}}},
        {"+inf right", inf, {{1, 100}}},
        {"-inf left, last sample", -inf, {{0, 255}}},
        {"NaN everywhere at the start", nan, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };

    for (const bool singlePrecision : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (singlePrecision ? " float" : " double"));
            auto clean = testHelpers::floatNoise (2, 256, 0.9, 23);
            auto dirty = clean;

            // The dirty copy gets the bad value while the clean copy gets 0.0 at the same places,
            // so a bad sample must act exactly like silence.
            for (const auto& [channel, sample] : c.places)
            {
                dirty[(size_t) channel][(size_t) sample] = c.value;
                clean[(size_t) channel][(size_t) sample] = 0.0;
            }

            const auto next = testHelpers::floatNoise (2, 128, 0.9, 24);

            // Two processors with identical setup: one receives the bad block and the other the
            // zeroed one.
            SkarvelAudioProcessor withBad, withZeros;

            for (auto* processor : {&withBad, &withZeros})
            {
                testHelpers::prepare (*processor, rate, 256);
                testHelpers::apply (*processor, hot);
            }

            const auto run = [singlePrecision] (SkarvelAudioProcessor& p,
                                                const std::vector<std::vector<double>>& data) {
                return singlePrecision ? testHelpers::process<float> (p, data)
                                       : testHelpers::process<double> (p, data);
            };

            const auto output = run (withBad, dirty);
            EXPECT_TRUE (testHelpers::sameBits (output, run (withZeros, clean)));
            // Identical follow-up blocks must give identical output, so the bad samples left no
            // trace in the engine state.
            EXPECT_TRUE (testHelpers::sameBits (run (withBad, next), run (withZeros, next)));

            // Independent of the comparison, every output sample must be finite.
            for (const auto& channel : output)
                for (const double sample : channel)
                    ASSERT_TRUE (std::isfinite (sample));
        }
    }
}

TEST (Processor, ZeroLengthBlocksChangeNothing)
{
    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 64);
    const auto held = testHelpers::apply (processor, hot);

    juce::MidiBuffer midi;
    juce::AudioBuffer<double> emptyDouble (2, 0);
    juce::AudioBuffer<float> emptyFloat (2, 0);
    // Zero-length blocks of both precisions must not throw, must not resize the buffer, and must
    // not advance the engine.
    processor.processBlock (emptyDouble, midi);
    processor.processBlock (emptyFloat, midi);
    EXPECT_EQ (emptyDouble.getNumSamples(), 0);
    EXPECT_EQ (emptyFloat.getNumSamples(), 0);

    // The engine is where it was: the next block starts from silence.
    const auto input = testHelpers::floatNoise (2, 128, 0.9, 29);
    testHelpers::DirectEngine direct (rate);
    // Matching a fresh DirectEngine shows that the empty blocks left the engine in its
    // just-prepared state.
    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, input), direct.run (input, held)));
}

TEST (Processor, PrepareToPlayStartsAgainFromSilence)
{
    const auto warmUp = testHelpers::floatNoise (2, 1000, 1.0, 31);
    const auto input = testHelpers::floatNoise (2, 700, 1.0, 32);

    SkarvelAudioProcessor used;
    testHelpers::prepare (used, 44100.0, 512);
    const auto held = testHelpers::apply (used, hot);
    testHelpers::process<double> (used, warmUp);
    // Release followed by a new prepare at 48000 Hz with block size 16 must forget the warm-up
    // processed at 44100 Hz.
    used.releaseResources();

    // A new rate, and a block size that must not matter.
    testHelpers::prepare (used, rate, 16);
    testHelpers::DirectEngine direct (rate);
    const auto expected = direct.run (input, held);
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (used, input), expected));

    // The same rate again also clears everything.
    testHelpers::prepare (used, rate, 4096);
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (used, input), expected));
}

TEST (Processor, ReleaseResourcesKeepsTheEngineState)
{
    const auto first = testHelpers::floatNoise (2, 400, 1.0, 33);
    const auto second = testHelpers::floatNoise (2, 400, 1.0, 34);

    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 512);
    const auto held = testHelpers::apply (processor, hot);
    testHelpers::DirectEngine direct (rate);

    testHelpers::process<double> (processor, first);
    // The reference also runs the first block, so both sides stay in step across releaseResources.
    direct.run (first, held);
    processor.releaseResources();
    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, second), direct.run (second, held)));
}

TEST (Processor, SinglePrecisionBlocksLongerThanAnnouncedMatchDoublePrecision)
{
    constexpr int announced = 64;

    // Lengths around the announced 64, including 65, 1000 and 192, which are longer than
    // announced.
    for (const int length : {announced - 1, announced, announced + 1, 1000, 3 * announced})
    {
        SCOPED_TRACE (length);
        const auto input = testHelpers::floatNoise (2, length, 1.1, (std::uint32_t) (40 + length));

        SkarvelAudioProcessor inOne, inDouble, inShortBlocks;

        for (auto* processor : {&inOne, &inDouble, &inShortBlocks})
        {
            testHelpers::prepare (*processor, rate, announced);
            testHelpers::apply (*processor, hot);
        }

        const auto output = testHelpers::process<float> (inOne, input);
        // One float block, of whatever length, must equal the double result narrowed to float.
        EXPECT_TRUE (testHelpers::sameBits (
            output, testHelpers::narrowed (testHelpers::process<double> (inDouble, input))));

        // The same samples in blocks of at most the announced size.
        auto pieces = input;

        for (int start = 0; start < length; start += announced)
        {
            // The last piece may be shorter: for length 1000 this gives fifteen pieces of 64 and
            // one of 40.
            const int n = std::min (announced, length - start);
            std::vector<std::vector<double>> piece (2);

            for (size_t ch = 0; ch < 2; ++ch)
                piece[ch].assign (input[ch].begin() + start, input[ch].begin() + start + n);

            const auto out = testHelpers::process<float> (inShortBlocks, piece);

            // Each piece's output goes back at its start offset, so pieces can be compared sample
            // for sample with output.
            for (size_t ch = 0; ch < 2; ++ch)
                std::copy (out[ch].begin(), out[ch].end(), pieces[ch].begin() + start);
        }

        EXPECT_TRUE (testHelpers::sameBits (output, pieces));
    }
}

TEST (Processor, HugeAnnouncedBlockSizesArePreparedWithBoundedMemory)
{
    // Hosts announce up to 2^31 - 1 samples; preparing must not try to allocate that much, and
    // blocks of any length still match double precision.
    for (const int announced : {std::numeric_limits<int>::max(), 1 << 20})
    {
        SCOPED_TRACE (announced);
        // 70000 samples are fewer than either announced size; the point is that preparing with
        // these sizes succeeds and processing still matches.
        const auto input = testHelpers::floatNoise (2, 70000, 1.1, 77);
        SkarvelAudioProcessor inFloat, inDouble;

        for (auto* processor : {&inFloat, &inDouble})
        {
            testHelpers::prepare (*processor, rate, announced);
            testHelpers::apply (*processor, hot);
        }

        EXPECT_TRUE (
            testHelpers::sameBits (testHelpers::process<float> (inFloat, input),
                                   testHelpers::narrowed (testHelpers::process<double> (inDouble, input))));
    }
}

TEST (Processor, BlocksWithMissingChannelsAreLeftAlone)
{
    // A host that ignores the layout: a stereo processor given a one-channel block must neither
    // read nor write a second channel.
    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 64);
    testHelpers::apply (processor, hot);

    const auto input = testHelpers::floatNoise (1, 64, 0.9, 53);
    // A one-channel block given to the stereo processor comes back unchanged in both precisions.
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), input));
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, input),
                                        testHelpers::narrowed (input)));
}

TEST (Processor, ParameterChangesTakeEffectAtTheNextBlock)
{
    const auto first = testHelpers::floatNoise (2, 200, 0.9, 55);
    const auto second = testHelpers::floatNoise (2, 200, 0.9, 56);
    const testHelpers::Settings other{0.1, 0.95, 0.3, 0.5, false};

    SkarvelAudioProcessor processor;
    testHelpers::prepare (processor, rate, 256);
    const auto held = testHelpers::apply (processor, hot);
    testHelpers::DirectEngine direct (rate);

    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, first), direct.run (first, held)));
    // Parameters change between blocks, and the reference continues its state with the new held
    // values.
    const auto otherHeld = testHelpers::apply (processor, other);
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, second),
                                        direct.run (second, otherHeld)));
}

TEST (Processor, OddRatesHugeOrNonFiniteInputsAndNaNAutomation)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double largestFloat = std::numeric_limits<float>::max();

    // Rates of 0, -48000 and NaN are unusable; every other rate, down to 1 Hz, must process
    // normally.
    const double rates[] = {1.0,     10.0,    100.0,   500.0,    999.0, 1000.0,   1001.0, 8000.0,
                            40000.0, 40000.5, 40001.0, 768000.0, 0.0,   -48000.0, nan};

    struct Input
    {
        const char* name;
        double value;
        float inputParameter;
    };

    const Input inputs[] = {
        {"1e308", 1e308, 0.6f}, {"1e306 at Input 1", 1e306, 1.0f}, {"-1e308 at Input 1", -1e308, 1.0f},
        {"+inf", inf, 0.6f},    {"-inf at Input 1", -inf, 1.0f},   {"NaN", nan, 0.6f}};

    // Bad values are placed on single channels, on both channels at once, and on the last sample.
    const std::pair<int, int> places[] = {{0, 5}, {1, 5}, {0, 100}, {1, 101}, {0, 102}, {1, 102}, {0, 255}};

    // What the engine should get instead: silence for a non-finite sample, the largest float for a
    // larger magnitude.
    const auto bounded = [largestFloat] (double x)
    { return !std::isfinite (x) ? 0.0 : std::max (-largestFloat, std::min (largestFloat, x)); };

    for (const double sampleRate : rates)
    {
        // A NaN rate fails this comparison and so counts as unusable.
        const bool usable = sampleRate > 0.0; // NaN included

        // Each case prepares them again, which clears the engine, and sets every parameter.
        SkarvelAudioProcessor processor, reference;

        for (const auto& input : inputs)
        {
            for (const bool singlePrecision : {false, true})
            {
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << input.name
                                                 << (singlePrecision ? ", float" : ", double"));

                // As the block arrives in its precision: 1e308 is infinite in a float block.
                const auto asSent = [singlePrecision] (std::vector<std::vector<double>> data) {
                    return singlePrecision ? testHelpers::fromBuffer (testHelpers::toBuffer<float> (data))
                                           : data;
                };

                auto dirty = testHelpers::floatNoise (2, 256, 0.9, 61);

                for (const auto& [channel, sample] : places)
                    dirty[(size_t) channel][(size_t) sample] = input.value;

                dirty = asSent (dirty);
                // Derived from the block as sent, so the clamp applies to what the processor
                // actually receives.
                auto clean = dirty;

                for (auto& channel : clean)
                    for (auto& sample : channel)
                        sample = bounded (sample);

                for (auto* p : {&processor, &reference})
                {
                    testHelpers::prepare (*p, sampleRate, 256);
                    // Only Input varies between cases; at Input 1, a value of 1e306 is the large
                    // sample that must still give finite output.
                    testHelpers::apply (*p, {0.4, 0.7, input.inputParameter, 0.8, true});
                }

                const auto run = [singlePrecision] (SkarvelAudioProcessor& p,
                                                    const std::vector<std::vector<double>>& data) {
                    return singlePrecision ? testHelpers::process<float> (p, data)
                                           : testHelpers::process<double> (p, data);
                };

                const auto expectFinite = [] (const std::vector<std::vector<double>>& data)
                {
                    for (const auto& channel : data)
                        for (const double sample : channel)
                            ASSERT_TRUE (std::isfinite (sample));
                };

                // The bad samples, then a NaN from the host on every continuous parameter, then 0.5.
                const auto output = run (processor, dirty);

                if (!usable)
                {
                    // With an unusable rate the block must pass through untouched, bad values
                    // included.
                    EXPECT_TRUE (testHelpers::sameBits (output, dirty));
                }
                else
                {
                    expectFinite (output);
                    // The processor given the dirty block must equal the reference given the
                    // bounded copy.
                    EXPECT_TRUE (testHelpers::sameBits (output, run (reference, clean)));
                }

                // NaN goes to the processor's continuous parameters only. The reference keeps the
                // earlier values, so a match means NaN reads as the last finite value.
                for (auto* parameter : {processor.positiveParam, processor.negativeParam,
                                        processor.inputParam, processor.outputParam})
                    parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

                // -1.0 marks the pass that leaves the NaN in place; 0.5 then sets every continuous
                // parameter on both processors.
                for (const float value : {-1.0f, 0.5f})
                {
                    SCOPED_TRACE (value < 0.0f ? "NaN automation" : "automation back at 0.5");

                    if (value >= 0.0f)
                        for (auto* p : {&processor, &reference})
                            testHelpers::apply (*p, {value, value, value, value, true});

                    // Each pass uses different noise.
                    const auto next = asSent (testHelpers::floatNoise (2, 256, 0.9, value < 0.0f ? 62 : 63));
                    const auto nextOutput = run (processor, next);

                    if (!usable)
                    {
                        EXPECT_TRUE (testHelpers::sameBits (nextOutput, next));
                        continue;
                    }

                    expectFinite (nextOutput);
                    EXPECT_TRUE (testHelpers::sameBits (nextOutput, run (reference, next)));
                }
            }
        }
    }
}

TEST (Processor, BlocksBeforePrepareToPlayPassUnchanged)
{
    const auto input = testHelpers::floatNoise (2, 128, 0.9, 65);

    // Without any rate, and with a rate told to the base but no preparation of the engine.
    for (const double rate : {0.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        SkarvelAudioProcessor processor;
        // Gives the base class a rate without calling prepareToPlay, so the engine stays
        // unprepared and blocks pass through.
        processor.setRateAndBufferSizeDetails (rate, 128);
        testHelpers::apply (processor, hot);
        EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), input));
        EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<float> (processor, input), input));
    }

    // A preparation for an unusable rate is no preparation either, and a later one for a usable rate is.
    SkarvelAudioProcessor processor;
    // Preparing at NaN counts as no preparation. Giving the base class a usable rate afterwards
    // does not change that.
    testHelpers::prepare (processor, std::numeric_limits<double>::quiet_NaN(), 128);
    processor.setRateAndBufferSizeDetails (rate, 128);
    const auto held = testHelpers::apply (processor, hot);
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (processor, input), input));

    // A later prepare at a usable rate makes the processor match the DirectEngine.
    testHelpers::prepare (processor, rate, 128);
    testHelpers::DirectEngine direct (rate);
    EXPECT_TRUE (
        testHelpers::sameBits (testHelpers::process<double> (processor, input), direct.run (input, held)));

    // Prepared without the base's rate (it stays 0): the prepared rate counts.
    SkarvelAudioProcessor unannounced;
    // Calls prepareToPlay directly instead of the helper.
    unannounced.prepareToPlay (rate, 128);
    const auto unannouncedHeld = testHelpers::apply (unannounced, hot);
    testHelpers::DirectEngine again (rate);
    EXPECT_TRUE (testHelpers::sameBits (testHelpers::process<double> (unannounced, input),
                                        again.run (input, unannouncedHeld)));
}

TEST (ProcessorParameters, NaNFromTheHostReadsAsTheLastFiniteValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    SkarvelAudioProcessor processor;

    struct Case
    {
        juce::AudioParameterFloat* parameter;
        // -1 marks a parameter left at its default, so its NaN falls back to that default:
        // Negative to 0 and Output to 1.
        float before;   // set first, -1 for none
        float expected; // what NaN reads as
    };

    const Case cases[] = {{processor.positiveParam, 0.3f, 0.3f},
                          {processor.negativeParam, -1.0f, 0.0f},
                          {processor.inputParam, 0.25f, 0.25f},
                          {processor.outputParam, -1.0f, 1.0f}};

    // Links off, so setting one parameter does not move its partner and each case stays
    // independent.
    processor.link1Param->setValueNotifyingHost (0.0f);
    processor.link2Param->setValueNotifyingHost (0.0f);

    for (const auto& c : cases)
        if (c.before >= 0.0f)
            c.parameter->setValueNotifyingHost (c.before);

    for (const auto& c : cases)
        c.parameter->setValueNotifyingHost (nan);

    // The saved state holds the last finite values, as a processor that never saw a NaN would.
    SkarvelAudioProcessor clean;
    clean.link1Param->setValueNotifyingHost (0.0f);
    clean.link2Param->setValueNotifyingHost (0.0f);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].parameter->paramID);
        // The parameter itself still holds the NaN; only getUsableValue substitutes the last
        // finite value.
        ASSERT_TRUE (std::isnan (cases[i].parameter->get())); // JUCE keeps what the host set
        EXPECT_FLOAT_EQ (processor.getUsableValue (*cases[i].parameter), cases[i].expected);
        // Parameters 4 to 7 are Positive, Negative, Input and Output, the same order as cases, so
        // index i + 4 is the matching parameter.
        clean.getParameters()[(int) i + 4]->setValueNotifyingHost (cases[i].expected);
    }

    juce::MemoryBlock saved, expected;
    processor.getStateInformation (saved);
    clean.getStateInformation (expected);
    // The saved state must equal that of a processor that only ever saw the finite values.
    EXPECT_EQ (saved, expected);

    // A sane value counts at once.
    processor.inputParam->setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (processor.getUsableValue (*processor.inputParam), 0.75f);
}

// With both links on, Negative follows Positive directly and Output follows Input as one minus its
// value, so 0.3 gives 0.7 and 0.2 gives 0.8.
TEST (ProcessorParameters, LinksNeverCopyNaNAndRepairADestinationHoldingOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SkarvelAudioProcessor processor; // both links on

    processor.positiveParam->setValueNotifyingHost (0.4f);
    processor.inputParam->setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (processor.negativeParam->get(), 0.4f);
    EXPECT_FLOAT_EQ (processor.outputParam->get(), 0.7f);

    // A NaN on a source stays there.
    processor.positiveParam->setValueNotifyingHost (nan);
    processor.inputParam->setValueNotifyingHost (nan);
    EXPECT_FLOAT_EQ (processor.negativeParam->get(), 0.4f);
    EXPECT_FLOAT_EQ (processor.outputParam->get(), 0.7f);

    // A destination that holds a NaN follows the next value of its source.
    processor.negativeParam->setValueNotifyingHost (nan);
    processor.outputParam->setValueNotifyingHost (nan);
    processor.positiveParam->setValueNotifyingHost (0.6f);
    processor.inputParam->setValueNotifyingHost (0.2f);
    EXPECT_FLOAT_EQ (processor.negativeParam->get(), 0.6f);
    EXPECT_FLOAT_EQ (processor.outputParam->get(), 0.8f);
}
