#include "SilentDnsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace
{
[[noreturn]] void throwSystemError (const char* what)
{
    throw std::system_error (errno, std::generic_category(), what);
}

// The fixed DNS header; the question starts right after it.
constexpr std::size_t headerSize = 12;

// The query's header and question as a reply with the code "no such name" (NXDOMAIN); empty when
// the question cannot be read.
std::vector<unsigned char> makeNoSuchNameReply (const std::vector<unsigned char>& query)
{
    // Example: a question "a.b" is stored at byte 12 as 1 'a' 1 'b' 0. `end` goes from 12 to 14 to
    // 16, stops at the zero byte, then adds 5 to reach 21. The reply is the first 21 bytes of the
    // query.
    auto end = headerSize;

    while (end < query.size() && query[end] != 0)
        end += 1u + query[end];

    end += 1 + 4; // the root label, then the type and class

    // A query shorter than the header, or whose name runs past its end, gets no reply at all.
    if (query.size() < headerSize || end > query.size())
        return {};

    // Anything after the first question is left out of the reply.
    std::vector<unsigned char> reply (query.begin(), query.begin() + static_cast<std::ptrdiff_t> (end));
    reply[2] = static_cast<unsigned char> (0x80 | (query[2] & 0x79)); // a response; opcode and RD kept
    reply[3] = 0x80 | 0x03;                                           // recursion available; NXDOMAIN

    // Bytes 6 to 11 hold the answer, authority and additional counts; the question count in bytes
    // 4 and 5 is kept.
    for (std::size_t i = 6; i < headerSize; ++i) // no answer, authority or additional records
        reply[i] = 0;

    return reply;
}
} // namespace

SilentDnsServer::SilentDnsServer()
{
    socket = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (socket < 0)
        throwSystemError ("socket");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (53);

    if (::bind (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::pipe2 (stopPipe, O_CLOEXEC) != 0)
    {
        const auto error = errno;
        ::close (socket);
        // Restored because close may change errno, which `throwSystemError` reads.
        errno = error;
        throwSystemError ("bind 127.0.0.1:53");
    }

    thread = std::thread ([this] { serve(); });
}

SilentDnsServer::~SilentDnsServer()
{
    const char stop = 0;
    // Wakes the poll in `serve`; the thread is joined before the descriptors close.
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &stop, 1);
    thread.join();

    for (const auto fd : {socket, stopPipe[0], stopPipe[1]})
        ::close (fd);
}

std::size_t SilentDnsServer::getNumQueries() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return queries.size();
}

bool SilentDnsServer::waitForQueries (std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return queries.size() >= count; });
}

// Holding the lock while replying to the recorded queries means each query `serve` stores is
// either answered here or answered by `serve`. A second call answers the recorded queries again.
void SilentDnsServer::answerFromNowOn()
{
    const std::lock_guard<std::mutex> lock (mutex);
    answering = true;

    for (const auto& query : queries)
        answer (query);
}

// Malformed queries get no reply, and the result of sendto is not checked.
void SilentDnsServer::answer (const Query& query) const
{
    const auto reply = makeNoSuchNameReply (query.message);

    if (!reply.empty())
        ::sendto (socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*> (&query.from),
                  sizeof (query.from));
}

void SilentDnsServer::serve()
{
    for (;;)
    {
        pollfd fds[] = {{socket, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};

        if (::poll (fds, 2, -1) < 0 && errno != EINTR)
            return;

        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) == 0)
            continue;

        Query query;
        // Large enough for any UDP datagram, so a query is never cut short.
        query.message.resize (65536);
        socklen_t fromLength = sizeof (query.from);
        const auto received = ::recvfrom (socket, query.message.data(), query.message.size(), 0,
                                          reinterpret_cast<sockaddr*> (&query.from), &fromLength);

        if (received <= 0)
            continue;

        query.message.resize (static_cast<std::size_t> (received));

        // Answering and storing happen under one lock, so `answerFromNowOn` sees each query either
        // before or after `answering` changes.
        const std::lock_guard<std::mutex> lock (mutex);

        if (answering)
            answer (query);

        queries.push_back (std::move (query));
        changed.notify_all();
    }
}

// Returns an empty string when the only interface is "lo" and every nameserver line names
// 127.0.0.1. Otherwise it lists each problem, each followed by "; ".
std::string SilentDnsServer::whyNotSandboxed()
{
    std::ostringstream problems;

    if (auto* interfaces = ::if_nameindex())
    {
        for (auto* i = interfaces; i->if_index != 0; ++i)
            if (std::string (i->if_name) != "lo")
                problems << "network interface " << i->if_name << "; ";

        ::if_freenameindex (interfaces);
    }

    // A file that cannot be opened yields no lines, so it is reported as having no name server
    // 127.0.0.1.
    std::ifstream configuration ("/etc/resolv.conf");
    std::size_t servers = 0;

    for (std::string line; std::getline (configuration, line);)
    {
        std::istringstream words (line);
        std::string keyword, address;
        words >> keyword >> address;

        if (keyword != "nameserver")
            continue;

        ++servers;

        if (address != "127.0.0.1")
            problems << "name server " << address << "; ";
    }

    if (servers == 0)
        problems << "no name server 127.0.0.1 in /etc/resolv.conf; ";

    return problems.str();
}
