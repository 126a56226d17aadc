#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace util
{
// Resolves a host name on libc's own helper threads (glibc's getaddrinfo_a), so that a name server
// that never answers holds no thread of ours and no code of this module: the wait gives up at the
// deadline or once stopped() is true, and a lookup that libc is still working on is left to it,
// its memory with it, until libc has finished. Linux only.
class HostLookup final
{
public:
    using Clock = std::chrono::steady_clock;

    // The addresses of name as a comma-separated list of numeric addresses (IPv6 in brackets), as
    // libcurl's CURLOPT_RESOLVE takes them; empty when the name does not resolve in time.
    static std::string resolve (const std::string& name, Clock::time_point deadline,
                                const std::function<bool()>& stopped);

    // True for a numeric IPv4 or IPv6 address (without brackets), which needs no lookup.
    static bool isNumericAddress (const std::string& name) noexcept;
};
} // namespace util
