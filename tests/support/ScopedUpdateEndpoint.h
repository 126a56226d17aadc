#pragma once

#include <cstdlib>
#include <iostream>
#include <string>

// The update endpoint of every processor that starts its check while this object lives, in this
// process and in the modules it loads: a server on the loopback address. Outside it the check makes
// no request. Test builds read the environment variable named by SKARVEL_UPDATE_HOST_VARIABLE when a
// check starts; create and destroy this only while no check is running.
class ScopedUpdateEndpoint final
{
public:
    explicit ScopedUpdateEndpoint (int port) { set (address (port)); }

    // Any scheme, host and port: a name to resolve, for tests that run in a network of their own.
    explicit ScopedUpdateEndpoint (const std::string& hostAddress) { set (hostAddress); }
    ~ScopedUpdateEndpoint() { turnOff(); }

    ScopedUpdateEndpoint (const ScopedUpdateEndpoint&) = delete;
    ScopedUpdateEndpoint& operator= (const ScopedUpdateEndpoint&) = delete;

    static std::string address (int port) { return "http://127.0.0.1:" + std::to_string (port); }

    static void turnOff() { set ("off"); }

    // For a test binary's main: true when the build's own update host is this machine (where a
    // processor goes if the variable is ever lost); then keeps every request from proxies and turns
    // the check off until a test serves it.
    static bool prepareTestBinary (const std::string& buildHost)
    {
        const std::string prefix = "http://127.0.0.1:";
        const auto port = buildHost.size() > prefix.size() ? buildHost.substr (prefix.size()) : std::string();

        if (buildHost.rfind (prefix, 0) != 0 || port.empty() ||
            port.find_first_not_of ("0123456789") != std::string::npos)
        {
            std::cerr << "Tests need SKARVEL_UPDATE_HOST=http://127.0.0.1:PORT, not " << buildHost << '\n';
            return false;
        }

        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unset (name);

        setVariable ("no_proxy", "*");
        turnOff();
        return true;
    }

private:
    static void set (const std::string& value) { setVariable (SKARVEL_UPDATE_HOST_VARIABLE, value); }

#ifdef _WIN32
    // Sets the process's environment too, which the modules read with their own C runtimes.
    static void setVariable (const char* name, const std::string& value)
    {
        ::_putenv_s (name, value.c_str());
    }
    static void unset (const char* name)
    {
        ::_putenv_s (name, "");
    }
#else
    static void setVariable (const char* name, const std::string& value)
    {
        ::setenv (name, value.c_str(), 1);
    }
    static void unset (const char* name)
    {
        ::unsetenv (name);
    }
#endif
};
