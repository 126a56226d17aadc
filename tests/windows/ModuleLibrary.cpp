/*
 * Reads a module path from an environment variable, rewrites it with backslashes and a drive Z:
 * when it is a Unix path, and loads the module with the system loader. Symbol lookups go through
 * the handle, and the destructor frees it.
 */
#include "ModuleLibrary.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

std::string ModuleLibrary::toWindowsPath (std::string path)
{
    std::replace (path.begin(), path.end(), '/', '\\');

    // Only a path that starts with a separator gets the drive: "/opt/a.dll" becomes
    // "Z:\opt\a.dll", while "C:/a.dll" becomes "C:\a.dll".
    if (!path.empty() && path.front() == '\\')
        path.insert (0, "Z:");

    return path;
}

ModuleLibrary::ModuleLibrary (const char* environmentVariable)
{
    if (const char* value = std::getenv (environmentVariable))
        path = toWindowsPath (value);

    // An unset or empty variable leaves the handle null, so isLoaded is false and findSymbol
    // returns null.
    if (!path.empty())
        handle = ::LoadLibraryA (path.c_str());
}

ModuleLibrary::~ModuleLibrary()
{
    if (handle != nullptr)
        ::FreeLibrary (static_cast<HMODULE> (handle));
}

void* ModuleLibrary::findSymbol (const char* name) const noexcept
{
    if (handle == nullptr)
        return nullptr;

    return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (handle), name));
}
