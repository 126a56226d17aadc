#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace testHelpers
{
// What the host hears from the processor while this lives: parameter changes and gestures, by
// parameter index. Safe to fill from several threads.
struct HostRecorder final : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }

    ~HostRecorder() override { processor.removeListener (this); }

    enum class Kind
    {
        value,
        begin,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value; // the new value (0..1) of a value event, else 0
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add ({Kind::value, index, value});
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        add ({Kind::begin, index, 0.0f});
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        add ({Kind::end, index, 0.0f});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int count (Kind kind, int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count_if (events.begin(), events.end(),
                                    [&] (const Event& e) { return e.kind == kind && e.index == index; });
    }

    std::size_t size() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events.size();
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.clear();
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> events; // guarded by mutex while other threads may still add
private:
    void add (const Event& event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (event);
    }
};
} // namespace testHelpers
