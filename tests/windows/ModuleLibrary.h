#pragma once

#include <string>

// A Windows module loaded from a path given in an environment variable (a Unix path under wine is
// reached through drive Z:); unloaded on destruction.
class ModuleLibrary final
{
public:
    explicit ModuleLibrary (const char* environmentVariable);
    ~ModuleLibrary();

    ModuleLibrary (const ModuleLibrary&) = delete;
    ModuleLibrary& operator= (const ModuleLibrary&) = delete;

    // A Unix path as wine's drive Z: shows it; a Windows path stays as it is.
    static std::string toWindowsPath (std::string path);

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& getPath() const noexcept { return path; }

    template <typename Function>
    Function getFunction (const char* name) const noexcept
    {
        return reinterpret_cast<Function> (findSymbol (name));
    }

private:
    void* findSymbol (const char* name) const noexcept;

    std::string path;
    void* handle = nullptr;
};
