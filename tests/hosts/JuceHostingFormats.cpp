// JUCE's VST3 and VST 2.4 hosting formats, compiled here with their switches on (the test host's
// definitions). The rest of JUCE comes from the plug-in's shared code, which is built without them:
// the switches only add these classes, so both see the same declarations of everything else.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

// What the module's unity source defines for these two files before it includes them.
namespace juce
{
static bool arrayContainsPlugin (const OwnedArray<PluginDescription>& list, const PluginDescription& desc)
{
    for (auto* p : list)
        if (p->isDuplicateOf (desc))
            return true;

    return false;
}

template <typename Callback>
void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;
    MessageManager::callAsync (
        [&callback, &completionEvent]
        {
            callback();
            completionEvent.signal();
        });
    completionEvent.wait();
}
} // namespace juce

// In the unity source's order.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>

#include <juce_audio_processors/format_types/juce_VSTPluginFormat.cpp>

#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
