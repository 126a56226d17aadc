#pragma once

#include "FindByName.h"
#include "HostRecorder.h"
#include "LoopbackHttpServer.h"
#include "ScopedUpdateEndpoint.h"
#include "SkarvelAudioProcessor.h"
#include "UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own dispatcher; the test binaries run the message loop by hand with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editorTest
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

// Runs the message loop until the condition holds, for at most the given time: generous, since a
// loaded machine can hold back JUCE's timer thread and the X server for seconds.
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pump (10);

    return condition();
}

// Runs the message loop until every message posted before the call has been handled, such as the
// completion callback of a dialog that has just been closed.
inline bool flushMessages()
{
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return pumpUntil ([&] { return *handled; });
}

// The display language as the editor reads it on Linux.
inline void setLanguage (const char* locale)
{
    unsetenv ("LC_ALL");
    unsetenv ("LC_MESSAGES");
    locale != nullptr ? setenv ("LANG", locale, 1) : unsetenv ("LANG");
}

// Back to JUCE's own default typeface, which the editor changes for the whole process.
inline void resetDefaultTypeface()
{
    auto& lookAndFeel = juce::Desktop::getInstance().getDefaultLookAndFeel();
    lookAndFeel.setDefaultSansSerifTypeface (nullptr);
    lookAndFeel.setDefaultSansSerifTypefaceName ({});
}

// Saves a picture into the build folder; scripts/update-docs.sh copies the ones that docs/ shows.
inline void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    // A run with other fonts keeps its pictures apart.
    const auto* fonts = std::getenv ("SKARVEL_TEST_FONTS");
    const auto folder = juce::File (SKARVEL_SCREENSHOT_DIR);
    const auto file = (fonts != nullptr ? folder.getChildFile (fonts) : folder).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// A processor with its editor open in a real top-level window, as a host shows it. Its update
// check asks a loopback server, which reports a newer version when asked to; the window opens once
// the check has finished, so that the flag no longer changes under the test.
struct EditorWindow final
{
    explicit EditorWindow (bool newerVersion = false)
        : server ([newerVersion] (const LoopbackHttpServer::Request&, std::size_t)
                  { return LoopbackHttpServer::Reply{newerVersion ? 202 : 404}; })
        , endpoint (server.getPort())
    {
        EXPECT_TRUE (server.waitForClosedConnections (1, std::chrono::seconds (20)));
        EXPECT_TRUE (util::updateCheckEnds::waitForCount (checksBefore + 1, std::chrono::seconds (20)));
        EXPECT_EQ (processor.updateAvailable.load(), newerVersion);

        editor.reset (processor.createEditorIfNeeded());
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
    }

    ~EditorWindow()
    {
        // As a plug-in client closes the window.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component& child (const juce::String& name) const
    {
        if (auto* c = testHelpers::findByName (editor->getChildren(), name))
            return *c;

        ADD_FAILURE() << "no child named " << name;
        return *editor;
    }

    // True once the editor's refresh has brought each of the eight controls to its parameter.
    bool controlsFollowParameters() const
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* c = testHelpers::findByName (editor->getChildren(), testHelpers::nameOf (*parameter));

            if (c == nullptr)
                continue;

            const auto value = dynamic_cast<juce::RangedAudioParameter&> (*parameter)
                                   .convertFrom0to1 (parameter->getValue());

            if (auto* slider = dynamic_cast<juce::Slider*> (c);
                slider != nullptr && std::abs (slider->getValue() - (double) value) > 1.0e-6)
                return false;

            if (auto* button = dynamic_cast<juce::ToggleButton*> (c);
                button != nullptr && button->getToggleState() != (value >= 0.5f))
                return false;
        }

        return true;
    }

    // Waits for the refresh that follows parameter changes; a test changes at least one parameter
    // away from its control first, so that this needs a tick of the editor's timer.
    void waitForRefresh() const
    {
        EXPECT_TRUE (pumpUntil ([this] { return controlsFollowParameters(); }))
            << "the editor's controls did not follow the parameters";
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
    ScopedUpdateEndpoint endpoint; // before the processor, which starts its check at once
    const std::size_t checksBefore = util::updateCheckEnds::getCount();
    SkarvelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    testHelpers::HostRecorder host{processor};
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace editorTest
