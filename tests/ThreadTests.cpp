// Parameter links and processing while other threads change parameters; these also run under
// ThreadSanitizer.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testing_helpers;

namespace
{
// Starts all workers together and waits for them.
template <typename... Functions>
void runTogether (Functions... functions)
{
    // A spin barrier: each thread counts itself in and yields until all have started, so the work
    // overlaps.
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

    // Two threads write the same two parameters with different random sequences.
    runTogether (mover (1), mover (2));

    // Whatever was dropped meanwhile, the links are free again and copy the next change.
    processor.positiveParam->setValueNotifyingHost (0.25f);
    processor.inputParam->setValueNotifyingHost (0.2f);
    // The test expects negative to follow positive, and output to become 0.8 for an input of 0.2.
    EXPECT_EQ (processor.negativeParam->get(), processor.positiveParam->get());
    EXPECT_FLOAT_EQ (processor.outputParam->get(), 0.8f);

    for (const float value : valuesOf (processor))
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f);
}

TEST (LinkThreads, SourcesDestinationsAndSwitchesFromSeveralThreads)
{
    SkarvelAudioProcessor processor;
    HostRecorder host (processor);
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
                // i & 1 and (i >> 1) & 1 run through all four switch combinations: i = 0 gives (0,
                // 0), 1 gives (1, 0), 2 gives (0, 1), 3 gives (1, 1).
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
    // The test requires host.size() to exceed the 3000 changes made by a single thread.
    EXPECT_GT (host.size(), (size_t) changes);
}

TEST (ProcessingThreads, ParametersChangeWhileBlocksAreProcessed)
{
    // Each pass builds a fresh processor, first running double-precision blocks, then float.
    for (const bool singlePrecision : {false, true})
    {
        SCOPED_TRACE (singlePrecision ? "float" : "double");
        SkarvelAudioProcessor processor;
        prepare (processor, 44100.0, 128);
        std::atomic<bool> done{false};
        bool allFinite = true;

        // A second processor supplies a saved state with metal and input set, which the third
        // worker restores repeatedly.
        SkarvelAudioProcessor source;
        source.metalParam->setValueNotifyingHost (1.0f);
        source.inputParam->setValueNotifyingHost (0.9f);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        runTogether (
            [&]
            {
                const auto data = floatNoise (2, 300, 1.0, 9);
                auto floatBuffer = toBuffer<float> (data);
                auto doubleBuffer = toBuffer<double> (data);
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

                // Setting done ends the other two workers' loops once the 200 blocks are
                // processed.
                done = true;
            },
            [&]
            {
                std::mt19937 random (10);
                // Picks among the parameters at indices 0 to 7.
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

        // allFinite is written only by the processing thread; joining the threads in runTogether
        // makes that write visible here.
        EXPECT_TRUE (allFinite);
    }
}
