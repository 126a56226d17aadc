// Parameter links and processing while other threads change parameters; these also run under
// ThreadSanitizer.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// Starts all workers together and waits for them.
template <typename... Functions>
void runTogether (Functions... functions)
{
    std::atomic<int> ready{0};
    constexpr int count = (int) sizeof...(Functions);
    std::vector<std::thread> threads;

    (threads.emplace_back (
         [&ready, functions]
         {
             ++ready;

             while (ready.load() < count)
                 std::this_thread::yield();

             functions();
         }),
     ...);

    for (auto& thread : threads)
        thread.join();
}

float gridValue (std::mt19937& random)
{
    return (float) std::uniform_int_distribution<int> (0, 1000) (random) / 1000.0f;
}
} // namespace

TEST (LinkThreads, TwoThreadsMovingTheSameSource)
{
    SkarvelAudioProcessor processor;
    constexpr int changes = 4000;

    const auto mover = [&] (std::uint32_t seed)
    {
        return [&processor, seed]
        {
            std::mt19937 random (seed);

            for (int i = 0; i < changes; ++i)
            {
                processor.positiveParam->setValueNotifyingHost (gridValue (random));
                processor.inputParam->setValueNotifyingHost (gridValue (random));
            }
        };
    };

    runTogether (mover (1), mover (2));

    // Whatever was dropped meanwhile, the links are free again and copy the next change.
    processor.positiveParam->setValueNotifyingHost (0.25f);
    processor.inputParam->setValueNotifyingHost (0.2f);
    EXPECT_EQ (processor.negativeParam->get(), processor.positiveParam->get());
    EXPECT_FLOAT_EQ (processor.outputParam->get(), 0.8f);

    for (const float value : testHelpers::valuesOf (processor))
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f);
}

TEST (LinkThreads, SourcesDestinationsAndSwitchesFromSeveralThreads)
{
    SkarvelAudioProcessor processor;
    testHelpers::HostRecorder host (processor);
    constexpr int changes = 3000;

    runTogether (
        [&]
        {
            std::mt19937 random (3);

            for (int i = 0; i < changes; ++i)
                processor.positiveParam->setValueNotifyingHost (gridValue (random));
        },
        [&]
        {
            std::mt19937 random (4);

            for (int i = 0; i < changes; ++i)
                processor.negativeParam->setValueNotifyingHost (gridValue (random));
        },
        [&]
        {
            for (int i = 0; i < changes; ++i)
            {
                processor.link1Param->setValueNotifyingHost ((float) (i & 1));
                processor.link2Param->setValueNotifyingHost ((float) ((i >> 1) & 1));
            }
        },
        [&]
        {
            std::mt19937 random (5);

            for (int i = 0; i < changes; ++i)
                processor.inputParam->setValueNotifyingHost (gridValue (random));
        });

    processor.link1Param->setValueNotifyingHost (1.0f);
    processor.positiveParam->setValueNotifyingHost (0.5f);
    EXPECT_EQ (processor.negativeParam->get(), 0.5f);
    EXPECT_GT (host.size(), (size_t) changes);
}

TEST (LinkThreads, GesturesStayPairedWhileTheSwitchesTurnOnAnotherThread)
{
    // One thread makes gestures on both sources, as a host's automation thread does; another turns
    // both switches meanwhile. Every destination gesture must still be one begin, then one end.
    SkarvelAudioProcessor processor;
    testHelpers::HostRecorder host (processor);
    constexpr int gestures = 2000;
    std::atomic<bool> gesturesDone{false};
    std::atomic<int> turns{0};

    runTogether (
        [&]
        {
            for (int i = 0; i < gestures || turns.load() < gestures; ++i)
            {
                for (auto* source : {processor.positiveParam, processor.inputParam})
                {
                    source->beginChangeGesture();
                    source->setValueNotifyingHost ((float) (i % 1000) / 1000.0f);
                    source->endChangeGesture();
                }
            }

            gesturesDone = true;
        },
        [&]
        {
            for (int i = 0; !gesturesDone.load(); ++i, ++turns)
            {
                processor.link1Param->setValueNotifyingHost ((float) (i & 1));
                processor.link2Param->setValueNotifyingHost ((float) ((i >> 1) & 1));
            }
        });

    constexpr int negativeIndex = 5, outputIndex = 7;

    for (const int destination : {negativeIndex, outputIndex})
    {
        SCOPED_TRACE (destination);
        int open = 0, pairs = 0;

        for (const auto& event : host.events)
        {
            if (event.index != destination || event.kind == testHelpers::HostRecorder::Kind::value)
                continue;

            open += event.kind == testHelpers::HostRecorder::Kind::begin ? 1 : -1;
            ASSERT_TRUE (open == 0 || open == 1) << "after " << pairs << " pairs";
            pairs += open == 0 ? 1 : 0;
        }

        EXPECT_EQ (open, 0);
    }

    // Nothing is left behind: with the switches on, the next gestures are forwarded as pairs.
    processor.link1Param->setValueNotifyingHost (1.0f);
    processor.link2Param->setValueNotifyingHost (1.0f);
    host.clear();

    for (auto* source : {processor.positiveParam, processor.inputParam})
    {
        source->beginChangeGesture();
        source->endChangeGesture();
    }

    for (const int destination : {negativeIndex, outputIndex})
    {
        EXPECT_EQ (host.count (testHelpers::HostRecorder::Kind::begin, destination), 1) << destination;
        EXPECT_EQ (host.count (testHelpers::HostRecorder::Kind::end, destination), 1) << destination;
    }
}

TEST (ProcessingThreads, ParametersChangeWhileBlocksAreProcessed)
{
    for (const bool singlePrecision : {false, true})
    {
        SCOPED_TRACE (singlePrecision ? "float" : "double");
        SkarvelAudioProcessor processor;
        testHelpers::prepare (processor, 44100.0, 128);
        std::atomic<bool> done{false};
        bool allFinite = true;

        SkarvelAudioProcessor source;
        source.metalParam->setValueNotifyingHost (1.0f);
        source.inputParam->setValueNotifyingHost (0.9f);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        runTogether (
            [&]
            {
                const auto data = testHelpers::floatNoise (2, 300, 1.0, 9);
                auto floatBuffer = testHelpers::toBuffer<float> (data);
                auto doubleBuffer = testHelpers::toBuffer<double> (data);
                juce::MidiBuffer midi;

                for (int block = 0; block < 200; ++block)
                {
                    if (singlePrecision)
                    {
                        processor.processBlock (floatBuffer, midi);

                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < floatBuffer.getNumSamples(); ++i)
                                allFinite = allFinite && std::isfinite (floatBuffer.getSample (ch, i));
                    }
                    else
                    {
                        processor.processBlock (doubleBuffer, midi);

                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < doubleBuffer.getNumSamples(); ++i)
                                allFinite = allFinite && std::isfinite (doubleBuffer.getSample (ch, i));
                    }
                }

                done = true;
            },
            [&]
            {
                std::mt19937 random (10);
                std::uniform_int_distribution<int> which (0, 7);

                while (!done.load())
                    processor.getParameters()[which (random)]->setValueNotifyingHost (gridValue (random));
            },
            [&]
            {
                // A state restore on a third thread, as a host may do while audio runs.
                while (!done.load())
                    processor.setStateInformation (state.getData(), (int) state.getSize());
            });

        EXPECT_TRUE (allFinite);
    }
}

namespace
{
// The first sample index at which a and b differ in any channel (their length if none).
size_t firstDifference (const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    for (size_t i = 0; i < a[0].size(); ++i)
        for (size_t ch = 0; ch < a.size(); ++ch)
            if (std::memcmp (&a[ch][i], &b[ch][i], sizeof (double)) != 0)
                return i;

    return a[0].size();
}

// Processes one long block on this thread while another thread runs change() once, as soon as
// the block is about to start; returns the block's output and whether change() had finished by
// the time processBlock returned.
template <typename Sample, typename Change>
std::pair<std::vector<std::vector<double>>, bool>
processWhile (SkarvelAudioProcessor& processor, const std::vector<std::vector<double>>& data, Change change)
{
    auto buffer = testHelpers::toBuffer<Sample> (data);
    juce::MidiBuffer midi;
    std::atomic<bool> started{false}, changed{false};
    bool changedBeforeReturn = false;

    std::thread changer (
        [&]
        {
            while (!started.load())
                std::this_thread::yield();

            change();
            changed = true;
        });

    started = true;
    processor.processBlock (buffer, midi);
    changedBeforeReturn = changed.load();
    changer.join();
    return {testHelpers::fromBuffer (buffer), changedBeforeReturn};
}
} // namespace

TEST (ProcessingThreads, AChangeInsideABlockTakesEffectAtTheNextSample)
{
    // Input steps through new values on another thread while a long block runs. Every sample must
    // be what the engine makes of it with one of the values set, taken in order (a change never
    // reaches back), and some change must land between two samples of the block. The drive is
    // light and the limiter idle, so that each sample shows its gain.
    constexpr int length = 48000;
    constexpr int numChanges = 64;
    const auto data = testHelpers::floatNoise (2, length, 0.2, 21);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

    for (const bool singlePrecision : {false, true})
    {
        SCOPED_TRACE (singlePrecision ? "float" : "double");
        bool landedInside = false;

        while (!landedInside && std::chrono::steady_clock::now() < deadline)
        {
            SkarvelAudioProcessor processor;
            testHelpers::prepare (processor, 48000.0, 512);
            const auto before = testHelpers::apply (processor, {0.1, 0.2, 0.3, 0.5, false});
            std::array<double, numChanges + 1> inputs{before.input};

            const auto change = [&processor, &inputs]
            {
                for (size_t i = 1; i < inputs.size(); ++i)
                {
                    processor.inputParam->setValueNotifyingHost (0.2f + 0.005f * (float) i);
                    inputs[i] = (double) processor.inputParam->get();
                    std::this_thread::yield();
                }
            };

            const auto output = singlePrecision ? processWhile<float> (processor, data, change).first
                                                : processWhile<double> (processor, data, change).first;

            // Replay, trying at each sample the value of the previous one first, then later ones.
            DistortionEngine engine{}, trial{};
            engine.resetFilters (48000.0);
            size_t current = 0;

            for (size_t i = 0; i < (size_t) length; ++i)
            {
                bool matched = false;

                for (size_t j = current; j < inputs.size() && !matched; ++j)
                {
                    trial = engine;
                    double outL = 0.0, outR = 0.0;
                    trial.processStereoSample (data[0][i], data[1][i], &outL, &outR, 48000.0, before.positive,
                                               before.negative, inputs[j], before.output, before.metal,
                                               false);

                    if (singlePrecision)
                    {
                        outL = (double) (float) outL;
                        outR = (double) (float) outR;
                    }

                    if (std::memcmp (&outL, &output[0][i], sizeof (double)) == 0 &&
                        std::memcmp (&outR, &output[1][i], sizeof (double)) == 0)
                    {
                        matched = true;
                        landedInside = landedInside || (i > 0 && j != current);
                        current = j;
                        engine = trial;
                    }
                }

                ASSERT_TRUE (matched)
                    << "sample " << i << " matches none of the values at or after " << inputs[current];
            }
        }

        EXPECT_TRUE (landedInside);
    }
}

TEST (ProcessingThreads, PowerIsReadOnceForALongSinglePrecisionBlock)
{
    // A single-precision block longer than announced is processed in pieces; Power switched off
    // while it runs still leaves the whole block processed (or, if it came first, the whole block
    // unchanged), never a part of it. Tried until the switch lands inside a block.
    constexpr int length = 48000;
    const auto data = testHelpers::floatNoise (2, length, 0.9, 22);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    bool landedInside = false;

    while (!landedInside && std::chrono::steady_clock::now() < deadline)
    {
        SkarvelAudioProcessor processor;
        testHelpers::prepare (processor, 48000.0, 64);
        const auto held = testHelpers::apply (processor, {0.4, 0.7, 0.6, 0.8, true});
        const auto processed = testHelpers::narrowed (testHelpers::DirectEngine (48000.0).run (data, held));

        const auto [output, switchedBeforeReturn] = processWhile<float> (
            processor, data, [&processor] { processor.powerParam->setValueNotifyingHost (0.0f); });

        const bool wholeBlockProcessed = testHelpers::sameBits (output, processed);
        ASSERT_TRUE (wholeBlockProcessed || testHelpers::sameBits (output, data))
            << "processed up to sample " << firstDifference (output, processed);
        landedInside = wholeBlockProcessed && switchedBeforeReturn;
    }

    EXPECT_TRUE (landedInside);
}
