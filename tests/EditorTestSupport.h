#pragma once

#include "LoopbackHttpServer.h"
#include "SkarvelAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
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

// A processor with its editor open in a real top-level window, as a host shows it. Its update
// check asks a loopback server, which reports a newer version when asked to; the window opens once
// the check has finished, so that the flag no longer changes under the test.
struct EditorWindow
{
    explicit EditorWindow (bool newerVersion = false)
        : server (juce::URL (juce::String (SKARVEL_UPDATE_HOST)).getPort(),
                  [newerVersion] (const LoopbackHttpServer::Request&, std::size_t)
                  { return LoopbackHttpServer::Reply{newerVersion ? 202 : 404}; })
    {
        EXPECT_TRUE (server.waitForClosedConnections (1, std::chrono::seconds (20)));
        EXPECT_TRUE (pumpUntil ([&] { return processor.updateAvailable.load() == newerVersion; }, 5000));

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

    // Mouse events as the window system delivers them to a window: the editor's by default.
    void mouse (juce::Point<float> position, juce::ModifierKeys mods, juce::Component* window = nullptr)
    {
        time += 20;
        // The window system keeps the keyboard modifiers here; the mouse events take them from it.
        juce::ModifierKeys::currentModifiers = mods;
        (window != nullptr ? window : editor.get())
            ->getPeer()
            ->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }

    void click (juce::Point<float> position, juce::ModifierKeys extra = {}, juce::Component* window = nullptr)
    {
        mouse (position, extra, window);
        mouse (position, extra.withFlags (juce::ModifierKeys::leftButtonModifier), window);
        mouse (position, extra, window);
        // Separate clicks must not count as double-clicks.
        time += 1000;
    }

    LoopbackHttpServer server;
    SkarvelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostRecorder host;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace editortest
