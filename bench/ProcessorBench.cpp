#include "BenchCommon.h"
#include "SkarvelAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
using bench::blockSize;
using bench::Signal;

// A processor prepared for 48 kHz stereo, the links off and the parameters at the engine
// benchmarks' values.
std::unique_ptr<SkarvelAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<SkarvelAudioProcessor>();
    *processor->link1Param = false;
    *processor->link2Param = false;
    *processor->positiveParam = bench::positive;
    *processor->negativeParam = bench::negative;
    *processor->inputParam = bench::input;
    *processor->outputParam = bench::output;
    processor->setRateAndBufferSizeDetails (bench::sampleRate, blockSize);
    processor->prepareToPlay (bench::sampleRate, blockSize);
    return processor;
}

template <typename Sample>
void processBlock (benchmark::State& state)
{
    const auto& signal = Signal::get();
    auto processor = makeProcessor();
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

    benchmark::RegisterBenchmark ("processBlock/float", processBlock<float>)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
    benchmark::RegisterBenchmark ("processBlock/double", processBlock<double>)
        ->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", bench::minimum);
}
