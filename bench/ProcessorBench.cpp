#include "BenchCommon.h"
#include "SkarvelAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
using bench::Signal;

// A processor prepared for 48 kHz stereo, the links off and the parameters at the values of the
// engine's music case with Output 1.
std::unique_ptr<SkarvelAudioProcessor> makeProcessor (int blockSize)
{
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    *processor->link1Param = false;
    *processor->link2Param = false;
    *processor->positiveParam = bench::positive;
    *processor->negativeParam = bench::negative;
    *processor->inputParam = bench::input;
    *processor->outputParam = bench::fullOutput;
    processor->setRateAndBufferSizeDetails (bench::sampleRate, blockSize);
    processor->prepareToPlay (bench::sampleRate, blockSize);
    return processor;
}

template <typename Sample>
void processBlock (benchmark::State& state, int blockSize)
{
    const auto& signal = Signal::music();
    auto processor = makeProcessor (blockSize);
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        // The block is processed in place, so it is refilled from the signal every time.
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, (Sample) signal.left[(size_t) (offset + i)]);
            buffer.setSample (1, i, (Sample) signal.right[(size_t) (offset + i)]);
        }

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        offset = (offset + blockSize) % (signal.size() - blockSize);
    }

    state.counters["pair"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

void bench::registerProcessorBenchmarks()
{
    // Every processor starts its update check: only let it go to a server on this machine.
    const juce::String updateHost (SKARVEL_UPDATE_HOST);
    if (!updateHost.startsWith ("http://127.0.0.1:") && updateHost != "http://127.0.0.1")
    {
        std::printf ("processBlock benchmarks skipped: the update host of this build is not 127.0.0.1\n");
        return;
    }

    for (const int blockSize : {32, 512})
    {
        const auto size = std::to_string (blockSize);
        benchmark::RegisterBenchmark (("processBlock/float/" + size).c_str(), processBlock<float>, blockSize)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics ("min", bench::minimum);
        benchmark::RegisterBenchmark (("processBlock/double/" + size).c_str(), processBlock<double>,
                                      blockSize)
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics ("min", bench::minimum);
    }
}
