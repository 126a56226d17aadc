// Change gestures as a Linux VST3 host receives them: the built module's controller and component,
// connected, with the plug-in's editor embedded in a window of the host's own and run from the
// host's run loop, as the Linux hosts do. The pointer is moved and pressed on the X server, so a
// knob drag starts where a user's would; the host counts begin and end per parameter. No JUCE on
// this side.

#include "LoadedVst3Module.h"
#include "PluginIdentity.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IRunLoop)
} // namespace Linux

namespace Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IComponentHandler)
DEF_CLASS_IID (IConnectionPoint)
} // namespace Vst
} // namespace Steinberg

namespace
{
namespace Vst = Steinberg::Vst;
namespace Linux = Steinberg::Linux;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;

// Every wait ends on its condition; this only bounds a wait for something that never comes.
constexpr auto patience = std::chrono::seconds (20);

// The knobs' centres in the editor's window, from the panel's measures (editor/PanelGeometry.h,
// which needs JUCE).
struct Point
{
    int x, y;
};

constexpr Point positiveKnob{342 + 49, 56 + 49};
constexpr Point inputKnob{342 + 49, 198 + 49};

// What the host hears of edits, per parameter, and every breach of the edit protocol: a begin while
// the parameter's edit is open, or an end while none is.
class EditRecorder final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& edit = edits[id];
        ++edit.begins;

        if (edit.open)
            breaches.push_back ("begin while open on " + std::to_string (id));

        edit.open = true;
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }

    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& edit = edits[id];
        ++edit.ends;

        if (!edit.open)
            breaches.push_back ("end without begin on " + std::to_string (id));

        edit.open = false;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        QUERY_INTERFACE (queried, obj, Steinberg::FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (queried, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the test's stack for longer than the plug-in holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int begins (Vst::ParamID id) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = edits.find (id);
        return found == edits.end() ? 0 : found->second.begins;
    }

    int ends (Vst::ParamID id) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = edits.find (id);
        return found == edits.end() ? 0 : found->second.ends;
    }

    // The parameters whose edit the host still holds open, as a host in touch automation would.
    std::vector<Vst::ParamID> openEdits() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<Vst::ParamID> open;

        for (const auto& [id, edit] : edits)
            if (edit.open)
                open.push_back (id);

        return open;
    }

    std::vector<std::string> takeBreaches()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (breaches, {});
    }

    // Counts start again; what is open stays open.
    void clearCounts()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto& [id, edit] : edits)
            edit.begins = edit.ends = 0;
    }

private:
    struct Edit
    {
        int begins = 0, ends = 0;
        bool open = false;
    };

    mutable std::mutex mutex;
    std::map<Vst::ParamID, Edit> edits;
    std::vector<std::string> breaches;
};

// The host's window frame and run loop: the plug-in registers its descriptors, and the host calls
// it back when one is readable, on the thread that runs the loop (the test's).
class HostFrame final : public Steinberg::IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : Steinberg::kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [handler] (const auto& entry) { return entry.first == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    // The plug-in's timers run from its own descriptors; none is expected here.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override
    {
        return Steinberg::kNotImplemented;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return Steinberg::kNotImplemented; }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        QUERY_INTERFACE (queried, obj, Steinberg::FUnknown::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE (queried, obj, Steinberg::IPlugFrame::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE (queried, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the test's stack for longer than the plug-in holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    bool hasHandlers() const { return !handlers.empty(); }

    // Runs the loop until the condition holds, or gives up after the patience bound.
    bool runUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;

        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            runOnce (10);
        }

        return true;
    }

private:
    void runOnce (int timeoutMs)
    {
        // A callback may register or unregister handlers: work on a copy.
        const auto registered = handlers;
        std::vector<pollfd> fds;

        for (const auto& entry : registered)
            fds.push_back ({entry.second, POLLIN, 0});

        if (poll (fds.data(), (nfds_t) fds.size(), timeoutMs) <= 0)
            return;

        for (size_t i = 0; i < fds.size(); ++i)
        {
            const auto stillRegistered = std::find (handlers.begin(), handlers.end(), registered[i]);

            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && stillRegistered != handlers.end())
                registered[i].first->onFDIsSet (registered[i].second);
        }
    }

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
};

std::string fromUtf16 (const Vst::TChar* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char> (*text); // the parameter names are ASCII
    return result;
}

// One plug-in instance as a Linux host opens it: component and controller initialised and
// connected, the controller reporting to the recorder, the editor attached to a window of the host's.
class EditorHost final
{
public:
    EditorHost (Steinberg::IPluginFactory& factory, Display& displayToUse)
        : display (displayToUse)
    {
        component = create<Vst::IComponent> (factory, 'T');
        controller = create<Vst::IEditController> (factory, 'E');

        if (!component || !controller)
            return;

        component->initialize (nullptr);
        controller->initialize (nullptr);
        componentConnection = Steinberg::FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = Steinberg::FUnknownPtr<Vst::IConnectionPoint> (controller);

        if (!componentConnection || !controllerConnection)
            return;

        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
        controller->setComponentHandler (&recorder);

        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};

            if (controller->getParameterInfo (i, info) == kResultOk)
                parameterIds[fromUtf16 (info.title)] = info.id;
        }

        view = Steinberg::owned (controller->createView (Vst::ViewType::kEditor));

        if (!view || view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;

        Steinberg::ViewRect size{};
        view->getSize (&size);
        window = XCreateSimpleWindow (&display, DefaultRootWindow (&display), 0, 0,
                                      (unsigned) std::max (1, size.getWidth()),
                                      (unsigned) std::max (1, size.getHeight()), 0, 0, 0);
        XMapWindow (&display, window);
        XSync (&display, False);

        view->setFrame (&frame);
        attached = view->attached (reinterpret_cast<void*> (window),
                                   Steinberg::kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    ~EditorHost()
    {
        if (view)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view = nullptr;
        }

        if (window != 0)
        {
            XDestroyWindow (&display, window);
            XSync (&display, False);
        }

        if (controller)
            controller->setComponentHandler (nullptr);

        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (controller)
            controller->terminate();

        if (component)
            component->terminate();
    }

    EditorHost (const EditorHost&) = delete;
    EditorHost& operator= (const EditorHost&) = delete;

    // Attached, and its window shown inside the host's.
    bool waitUntilShown()
    {
        if (!attached)
            return false;

        return frame.runUntil ([this] { return frame.hasHandlers() && editorWindowIsViewable(); });
    }

    Vst::ParamID id (const std::string& title) const
    {
        const auto found = parameterIds.find (title);
        EXPECT_NE (found, parameterIds.end()) << title;
        return found == parameterIds.end() ? Vst::kNoParamId : found->second;
    }

    // As the host's own control for the parameter sets it.
    void set (const std::string& title, double value) { controller->setParamNormalized (id (title), value); }

    void movePointerTo (Point point)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (&display, window, DefaultRootWindow (&display), point.x, point.y, &rootX,
                               &rootY, &child);
        XTestFakeMotionEvent (&display, -1, rootX, rootY, CurrentTime);
        XSync (&display, False);
    }

    void pressButton (bool down)
    {

        XTestFakeButtonEvent (&display, 1, down ? True : False, CurrentTime);
        XSync (&display, False);
    }

    Display& display;
    EditRecorder recorder;
    HostFrame frame;
    Steinberg::IPtr<Vst::IComponent> component;
    Steinberg::IPtr<Vst::IEditController> controller;
    Steinberg::IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Window window = 0;
    bool attached = false;

private:
    template <typename Interface>
    static Steinberg::IPtr<Interface> create (Steinberg::IPluginFactory& factory, char kind)
    {
        const auto classId = pluginIdentity::classId (kind);
        Interface* created = nullptr;
        factory.createInstance (reinterpret_cast<const char*> (classId.data()), Interface::iid.toTUID(),
                                reinterpret_cast<void**> (&created));
        return Steinberg::owned (created);
    }

    bool editorWindowIsViewable() const
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;

        if (XQueryTree (&display, window, &root, &parent, &children, &count) == 0)
            return false;

        bool viewable = false;

        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            if (XGetWindowAttributes (&display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                viewable = true;
        }

        if (children != nullptr)
            XFree (children);

        return viewable;
    }

    std::map<std::string, Vst::ParamID> parameterIds;
};

class Vst3EditorGestureTest : public testing::Test
{
protected:
    using GetFactoryProc = Steinberg::IPluginFactory* (*) ();

    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display";
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));

        module = std::make_unique<LoadedVst3Module>();
        ASSERT_NE (module->handle, nullptr) << dlerror();
        auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module->handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = Steinberg::owned (getFactory());
        ASSERT_TRUE (factory);
    }

    void TearDown() override
    {
        factory = nullptr;
        module.reset();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
    std::unique_ptr<LoadedVst3Module> module;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};

TEST_F (Vst3EditorGestureTest, LinkedGesturesReachTheHostInPairsWhateverTheSwitchDoesMeanwhile)
{
    struct Case
    {
        const char* name;
        Point knob;
        const char *source, *destination, *linkSwitch;
        bool onAtPress, onAtRelease;
        int pairs; // begins and ends the host hears on the destination
    };

    // Each press is on the other knob than the one before, so that no two make a double click
    // (which sets a knob back to its default value in a gesture of its own).
    const Case cases[] = {
        {"Link1 on throughout", positiveKnob, "Positive", "Negative", "Link1", true, true, 1},
        {"Link2 on throughout", inputKnob, "Input", "Output", "Link2", true, true, 1},
        {"Link1 turned off during the drag", positiveKnob, "Positive", "Negative", "Link1", true, false, 1},
        {"Link2 turned off during the drag", inputKnob, "Input", "Output", "Link2", true, false, 1},
        {"Link1 turned on during the drag", positiveKnob, "Positive", "Negative", "Link1", false, true, 0},
        {"Link2 turned on during the drag", inputKnob, "Input", "Output", "Link2", false, true, 0},
    };

    EditorHost host (*factory, *display);
    ASSERT_TRUE (host.waitUntilShown()) << "the editor did not show";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = host.id (c.source), destination = host.id (c.destination);
        host.set (c.linkSwitch, c.onAtPress ? 1.0 : 0.0);
        host.recorder.clearCounts();

        host.movePointerTo (c.knob);
        host.pressButton (true);
        ASSERT_TRUE (host.frame.runUntil ([&] { return host.recorder.begins (source) == 1; }))
            << "no gesture began on " << c.source;

        host.set (c.linkSwitch, c.onAtRelease ? 1.0 : 0.0);

        host.pressButton (false);
        ASSERT_TRUE (host.frame.runUntil ([&] { return host.recorder.ends (source) == 1; }))
            << "the gesture on " << c.source << " did not end";

        // The link acts on the source's gesture before the host hears of it, so all is in by now.
        EXPECT_EQ (host.recorder.begins (destination), c.pairs);
        EXPECT_EQ (host.recorder.ends (destination), c.pairs);
        EXPECT_TRUE (host.recorder.openEdits().empty()) << "a parameter is left latched";
        const auto breaches = host.recorder.takeBreaches();
        EXPECT_TRUE (breaches.empty()) << breaches.size() << " breaches, first: " << breaches.front();
    }
}
} // namespace
