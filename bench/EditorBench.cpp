// The editor's repaint: the timer repaints the whole 630 x 440 window 20 times a second while it
// shows, so the cost of one full repaint (software renderer, curve shown) sets its share of a core.
#include "SkarvelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace
{
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void setParameter (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void EditorFullRepaint (benchmark::State& state)
{
    SkarvelAudioProcessor processor;
    setParameter (*processor.link1Param, 0.0f);
    setParameter (*processor.positiveParam, 0.62f);
    setParameter (*processor.negativeParam, 0.35f);
    setParameter (*processor.metalParam, state.range (0) != 0 ? 1.0f : 0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    // One refresh tick copies the parameters, so that the curve is drawn and not the message.
    if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
        timer->timerCallback();

    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true,
                       juce::SoftwareImageType());

    // The first paint decodes the images and loads the font; the timer's repaints find them cached.
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    const auto start = threadCpuSeconds();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (200, 150));
    }

    // Share of one core at the timer's 20 repaints a second, in percent: 2000 x CPU seconds per
    // repaint (CPU time of this thread, so that other load on the machine does not count).
    state.counters["core_percent_at_20Hz"] =
        benchmark::Counter (2000.0 * (threadCpuSeconds() - start), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (EditorFullRepaint)->ArgName ("metal")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
