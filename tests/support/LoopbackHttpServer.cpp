#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

namespace
{
// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void throwSystemError (const char* what)
{
    throw std::system_error (errno, std::generic_category(), what);
}

// Content-Length sent for a trickled reply, so a client reading up to that length never sees the
// body complete.
constexpr std::size_t trickledLength = 1000000000;

// A client that keeps taking a trickled body is given up after this long.
constexpr std::chrono::seconds trickleLimit{20};

// Any other status still goes out with its own number; only the phrase becomes "Unknown".
const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Unknown";
    }
}

std::string formatReply (const LoopbackHttpServer::Reply& reply, int port)
{
    std::ostringstream out;
    out << "HTTP/1.1 " << reply.status << ' ' << reasonPhrase (reply.status) << "\r\n";

    // A path is sent as the full address on this server, as a redirecting web server does.
    if (!reply.location.empty())
        out << "Location: " << (reply.location[0] == '/' ? "http://127.0.0.1:" + std::to_string (port) : "")
            << reply.location << "\r\n";

    // 204 carries neither a body nor a length.
    const bool hasBody = reply.status != 204 && (reply.status < 100 || reply.status >= 200);

    // A trickled body is announced far longer than it will ever get.
    if (hasBody)
        out << "Content-Length: " << (reply.trickleInterval.count() > 0 ? trickledLength : reply.body.size())
            << "\r\n";

    // The empty line ends the headers. Statuses 100–199 also skip the body and its length.
    out << "\r\n";

    // For a trickled reply only `body` goes out here; `trickle` sends the rest one byte at a time.
    if (hasBody)
        out << reply.body;

    return out.str();
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a peer that has closed
// into an error return instead of SIGPIPE in the test process. Returns false on any error or when
// nothing is sent.
bool sendAll (int socket, const std::string& data)
{
    std::size_t sent = 0;

    while (sent < data.size())
    {
        const auto n = ::send (socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        sent += static_cast<std::size_t> (n);
    }

    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    // SOCK_CLOEXEC keeps the socket out of processes the tests start.
    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket < 0)
        throwSystemError ("socket");

    // Port 0: the system picks a free one, so no other test program on this machine reaches it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // In-out size for getsockname, which writes back the port the system picked.
    socklen_t length = sizeof (address);

    if (::bind (listenSocket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0 ||
        ::listen (listenSocket, 16) != 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
    {
        // Saved before close, which may change errno.
        const int error = errno;
        ::close (listenSocket);
        throw std::system_error (error, std::generic_category(), "listen on 127.0.0.1");
    }

    port = ntohs (address.sin_port);
    // Started last, once every descriptor the thread uses is ready.
    thread = std::thread ([this] { serve(); });
}

// The stop byte is never read, so the stop pipe stays readable. This ends `serve` as well as any
// `pause` in progress. The join comes before the closes so the thread never polls a closed
// descriptor.
LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 's';
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &stop, 1);
    thread.join();

    ::close (stopPipe[0]);
    ::close (stopPipe[1]);
    ::close (listenSocket);
}

// Returns a copy taken under the lock, so the caller may keep it while the server adds more.
std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

std::size_t LoopbackHttpServer::getNumRepliesStarted() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return repliesStarted;
}

// Returns false on timeout. The predicate is checked under `mutex`, and the server thread wakes it
// after each change.
bool LoopbackHttpServer::waitForRequests (std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return requests.size() >= count; });
}

bool LoopbackHttpServer::waitForClosedConnections (std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return closedConnections >= count; });
}

std::size_t LoopbackHttpServer::getNumBytesTrickled() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return bytesTrickled;
}

bool LoopbackHttpServer::waitForBytesTrickled (std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, timeout, [&] { return bytesTrickled >= count; });
}

// Waits for the duration; false when the server stops or the client closes the connection first.
// What the client sends meanwhile is kept for later.
bool LoopbackHttpServer::pause (Connection& connection, std::chrono::milliseconds duration) const
{
    // The steady clock keeps changes to the wall clock from stretching or cutting the wait.
    const auto end = std::chrono::steady_clock::now() + duration;

    for (;;)
    {
        // Rounding up keeps the wait from ending early: 0.4 ms left becomes 1 ms, not 0, which
        // would return true before the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return true;

        pollfd fds[] = {{stopPipe[0], POLLIN, 0}, {connection.socket, POLLIN, 0}};
        const int ready = ::poll (fds, 2, static_cast<int> (left));

        // Tests send signals to this process.
        if (ready < 0 && errno == EINTR)
            continue;

        // The stop pipe stays unread here too, so `serve` also sees it and stops.
        if (ready < 0 || fds[0].revents != 0)
            return false;

        // Bytes the client sends meanwhile are appended to `received`, so `handleReadable` parses
        // them after this reply. recv returning 0 means the client closed the connection.
        if (fds[1].revents != 0)
        {
            char buffer[4096];
            const auto n = ::recv (connection.socket, buffer, sizeof (buffer), 0);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            connection.received.append (buffer, static_cast<std::size_t> (n));
        }
    }
}

// Sends one byte per interval; false once the client has gone, the server stops or the limit passed.
bool LoopbackHttpServer::trickle (Connection& connection, std::chrono::milliseconds interval)
{
    // The loop stops at whichever comes first: the 20 s limit, a failed pause, or a send the
    // client no longer takes. The order of the condition means the limit is checked before each
    // pause.
    const auto giveUp = std::chrono::steady_clock::now() + trickleLimit;

    while (std::chrono::steady_clock::now() < giveUp && pause (connection, interval) &&
           sendAll (connection.socket, "x"))
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++bytesTrickled;
        changed.notify_all();
    }

    // Always false, so `serve` closes the connection. Any requests still waiting in `received` are
    // dropped.
    return false;
}

void LoopbackHttpServer::serve()
{
    std::vector<Connection> connections;

    for (;;)
    {
        // Rebuilt each round: slot 0 is the stop pipe, slot 1 is the listener, and slot i ≥ 2
        // belongs to connections[i - 2].
        std::vector<pollfd> fds{{stopPipe[0], POLLIN, 0}, {listenSocket, POLLIN, 0}};

        for (const auto& connection : connections)
            fds.push_back ({connection.socket, POLLIN, 0});

        if (::poll (fds.data(), fds.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;

            break;
        }

        if (fds[0].revents != 0)
            break;

        if ((fds[1].revents & POLLIN) != 0)
        {
            // A failed accept is ignored; the listener is polled again next round.
            const int socket = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);

            if (socket >= 0)
                connections.push_back ({socket, {}});
        }

        // The connections accepted just now were not polled yet; they come next round.
        for (std::size_t i = 2; i < fds.size(); ++i)
        {
            if (fds[i].revents == 0)
                continue;

            // Valid because newly accepted connections go to the end of the vector, leaving
            // earlier indices unchanged.
            auto& connection = connections[i - 2];

            if (!handleReadable (connection))
            {
                ::close (connection.socket);
                // Marked rather than erased, so indices stay aligned with `fds` until the loop
                // ends.
                connection.socket = -1;

                const std::lock_guard<std::mutex> lock (mutex);
                ++closedConnections;
                changed.notify_all();
            }
        }

        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [] (const Connection& c) { return c.socket < 0; }),
                           connections.end());
    }

    // Connections still open when the server stops are closed without being counted.
    for (const auto& connection : connections)
        ::close (connection.socket);
}

// Returns false when the connection should be closed. An EINTR from recv keeps it open; 0 (the
// client closed) or any other error ends it.
bool LoopbackHttpServer::handleReadable (Connection& connection)
{
    char buffer[4096];
    const auto n = ::recv (connection.socket, buffer, sizeof (buffer), 0);

    if (n <= 0)
        return n < 0 && errno == EINTR;

    // Several requests in one read are handled in order, and an incomplete one waits for the next
    // read. Example: "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b" serves /a and keeps "GET /b".
    connection.received.append (buffer, static_cast<std::size_t> (n));

    // Requests without a body: each ends at the empty line after its headers.
    for (auto end = connection.received.find ("\r\n\r\n"); end != std::string::npos;
         end = connection.received.find ("\r\n\r\n"))
    {
        // Only the request line is kept; header lines are discarded with the request.
        const auto requestLine = connection.received.substr (0, connection.received.find ("\r\n"));
        connection.received.erase (0, end + 4);

        Request request;
        std::istringstream words (requestLine);
        // Words missing from the request line stay empty.
        words >> request.method >> request.target >> request.version;

        std::size_t index = 0;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // The request's position in `requests`, which is the index the handler receives.
            index = requests.size();
            requests.push_back (request);
            changed.notify_all();
        }

        // Called without holding the lock, so a handler that calls `getRequests` or another
        // locking method does not deadlock on the non-recursive mutex.
        const auto reply = handler (request, index);

        // A client that closes the connection during the delay gets no reply, and `repliesStarted`
        // is not counted.
        if (reply.delay.count() > 0 && !pause (connection, reply.delay))
            return false;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++repliesStarted;
            changed.notify_all();
        }

        if (!sendAll (connection.socket, formatReply (reply, port)))
            return false;

        if (reply.trickleInterval.count() > 0)
            return trickle (connection, reply.trickleInterval);
    }

    // Keeps the connection open for further requests.
    return true;
}
