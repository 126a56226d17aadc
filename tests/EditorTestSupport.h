#pragma once

#include "SkarvelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace juce
{
// JUCE's own dispatcher; the test binaries run the message loop by hand with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
// Runs before main (see XServerAtoms.cpp).
void createWindowManagerAtoms();

// Runs the message loop (timers, repaints, async callbacks) for the given time.
inline void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Long enough for the editor's 50 ms refresh to run at least once, also on a slow machine.
inline void waitForRefresh()
{
    pump (200);
}

// Runs the message loop until the condition holds, for at most the given time.
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pump (10);

    return condition();
}

// What the host hears from the processor.
struct HostRecorder final : juce::AudioProcessorListener
{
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
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back ({Kind::value, index, newValue});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Kind::begin, index, 0.0f});
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({Kind::end, index, 0.0f});
    }

    int count (Kind kind, int index) const
    {
        int n = 0;

        for (const auto& e : events)
            if (e.kind == kind && e.index == index)
                ++n;

        return n;
    }

    std::vector<Event> events;
};

// A processor with its editor open in a real top-level window, as a host shows it.
struct EditorWindow
{
    EditorWindow()
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
        processor.addListener (&host);
    }

    ~EditorWindow()
    {
        processor.removeListener (&host);
        // As a plug-in client closes the window.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component& child (const juce::String& name) const
    {
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                return *c;

        ADD_FAILURE() << "no child named " << name;
        return *editor;
    }

    juce::Image snapshot() const
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Mouse events as the window system delivers them to the editor's window.
    void mouse (juce::Point<float> position, juce::ModifierKeys mods)
    {
        time += 20;
        // The window system keeps the keyboard modifiers here; the mouse events take them from it.
        juce::ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    void click (juce::Point<float> position, juce::ModifierKeys extra = {})
    {
        mouse (position, extra);
        mouse (position, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouse (position, extra);
        // Separate clicks must not count as double-clicks.
        time += 1000;
    }

    SkarvelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostRecorder host;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace editortest
