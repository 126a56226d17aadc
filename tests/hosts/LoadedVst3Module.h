/*
 * Loads the built VST3 module and calls its ModuleEntry with the library handle. On destruction it
 * calls ModuleExit only if ModuleEntry returned true, then unloads the library. A null handle
 * means the load failed, and entered stays false if ModuleEntry is missing or fails. Copying is
 * deleted so the library is unloaded only once.
 */
#pragma once

#include <dlfcn.h>

#include <string>

// The built VST3 module loaded with its entry and exit called the way a Linux host calls them.
class LoadedVst3Module final
{
public:
    LoadedVst3Module()
    {
        const std::string path = std::string (SKARVEL_VST3_BUNDLE) + "/Contents/x86_64-linux/Skarvel.so";
        // RTLD_NOW resolves every symbol now, so an unresolved one makes dlopen fail here instead
        // of later.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        if (auto* entry = reinterpret_cast<EntryProc> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);
    }

    ~LoadedVst3Module()
    {
        if (handle == nullptr)
            return;

        if (auto* exitProc = reinterpret_cast<ExitProc> (dlsym (handle, "ModuleExit"));
            exitProc != nullptr && entered)
            exitProc();

        dlclose (handle);
    }

    LoadedVst3Module (const LoadedVst3Module&) = delete;
    LoadedVst3Module& operator= (const LoadedVst3Module&) = delete;

    void* handle = nullptr;
    bool entered = false;

private:
    using EntryProc = bool (*) (void*);
    using ExitProc = bool (*)();
};
