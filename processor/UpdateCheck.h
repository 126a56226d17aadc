#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>

namespace util
{
// libcurl initialises its global state on first use and JUCE never releases it: when a host unloads
// the module, and libcurl with it, that state would be lost. Holding one reference of our own for
// as long as the module is loaded releases it at unload, without touching a host's own use. Does
// nothing where JUCE does not use libcurl.
void holdCurlForTheModulesLifetime();

// Asks the update endpoint on host (scheme, host and port) whether a version newer than version
// exists: true only for the status 202. The request, redirects included, ends within the time-out,
// or earlier once cancelled is true; whoever sets cancelled does so under lock and notifies wake.
bool isNewerVersionAvailable (const juce::String& host, const juce::String& version, std::mutex& lock,
                              std::condition_variable& wake, const bool& cancelled);
} // namespace util
