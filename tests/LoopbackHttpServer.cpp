#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <system_error>

namespace
{
// Reads errno when it is called, so it must come right after the failing call, before anything
// else can overwrite errno.
[[noreturn]] void throwSystemError (const char* what)
{
    throw std::system_error (errno, std::generic_category(), what);
}

// Content-Length announced for a trickled reply, so the client keeps waiting for a body that never
// completes.
constexpr std::size_t trickledLength = 1000000000;

// A client that keeps taking a trickled body is given up after this long.
constexpr std::chrono::seconds trickleLimit{20};

// Statuses without a case here are sent with the phrase "Unknown".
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

// For example, a 302 with a location and an empty body becomes "HTTP/1.1 302 Found\r\nLocation:
// ...\r\nContent-Length: 0\r\n\r\n".
std::string formatReply (const LoopbackHttpServer::Reply& reply)
{
    std::ostringstream out;
    out << "HTTP/1.1 " << reply.status << ' ' << reasonPhrase (reply.status) << "\r\n";

    if (!reply.location.empty())
        out << "Location: " << reply.location << "\r\n";

    // 204 carries neither a body nor a length.
    const bool hasBody = reply.status != 204 && (reply.status < 100 || reply.status >= 200);

    // A trickled body is announced far longer than it will ever get.
    if (hasBody)
        out << "Content-Length: " << (reply.trickleInterval.count() > 0 ? trickledLength : reply.body.size())
            << "\r\n";

    out << "\r\n";

    if (hasBody)
        out << reply.body;

    return out.str();
}

// MSG_NOSIGNAL makes a send to a peer that has gone fail with an error instead of raising SIGPIPE
// in the test process. Returns false on any error other than EINTR, or when send reports 0 bytes.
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
// When peer is true this returns the remote port, otherwise the socket's own. Returns 0 if the
// lookup fails.
std::uint16_t localPort (int socket, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof (address);
    const auto result = peer ? ::getpeername (socket, reinterpret_cast<sockaddr*> (&address), &length)
                             : ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length);
    return result == 0 ? ntohs (address.sin_port) : 0;
}

// True when the client end of an accepted connection is a socket of this process. Test binaries
// of other builds on the same machine may ask the same port; their requests must not count here.
bool isOwnConnection (int socket)
{
    const auto clientPort = localPort (socket, true);
    const auto serverPort = localPort (socket, false);

    // The client's socket appears in the table with the ports the other way round (inode 0 marks a
    // closed one that lingers).
    std::ifstream table ("/proc/net/tcp");
    std::string line;
    std::string inode;
    // The first line of the table is a header.
    std::getline (table, line);

    while (inode.empty() && std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            node;

        // Ports are hex after the colon, so ":1F90" gives 8080.
        const auto port = [] (const std::string& address)
        { return std::stoul (address.substr (address.find (':') + 1), nullptr, 16); };

        if (local.find (':') != std::string::npos && remote.find (':') != std::string::npos &&
            port (local) == clientPort && port (remote) == serverPort && node != "0")
            inode = node;
    }

    if (inode.empty())
        return false;

    // An open descriptor of this process links to "socket:[inode]"; finding one means this process
    // owns the client socket.
    const auto wanted = "socket:[" + inode + "]";
    bool found = false;

    if (auto* directory = ::opendir ("/proc/self/fd"))
    {
        while (!found)
        {
            const auto* entry = ::readdir (directory);

            if (entry == nullptr)
                break;

            char target[PATH_MAX]{};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;
            const auto n = ::readlink (path.c_str(), target, sizeof (target) - 1);
            found = n > 0 && wanted == std::string (target, static_cast<std::size_t> (n));
        }

        ::closedir (directory);
    }

    return found;
}
} // namespace

// The socket is marked close-on-exec so child processes do not inherit it.
LoopbackHttpServer::LoopbackHttpServer (int port, Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket < 0)
        throwSystemError ("socket");

    // Earlier tests leave connections in TIME_WAIT on the same port.
    const int one = 1;
    ::setsockopt (listenSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // Another build's tests on this machine may hold the port for a moment.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    int bound = -1;

    // Only EADDRINUSE is retried, every 50 ms until the 30 s deadline; any other bind error fails
    // at once.
    while ((bound = ::bind (listenSocket, reinterpret_cast<const sockaddr*> (&address), sizeof (address))) !=
               0 &&
           errno == EADDRINUSE && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    if (bound != 0 || ::listen (listenSocket, 16) != 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
    {
        // errno is saved first because close() may overwrite it.
        const int error = errno;
        ::close (listenSocket);
        throw std::system_error (error, std::generic_category(), "listen on 127.0.0.1");
    }

    // The thread starts last, so serve() sees every member already set up.
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 's';
    // The byte is never read, so the stop pipe stays readable. serve() and any pause() in progress
    // both see it on their next poll.
    [[maybe_unused]] const auto written = ::write (stopPipe[1], &stop, 1);
    // The thread must finish before the pipe and the listening socket are closed, because it still
    // polls them.
    thread.join();

    ::close (stopPipe[0]);
    ::close (stopPipe[1]);
    ::close (listenSocket);
}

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

// Returns false if the timeout passes first. changed is notified whenever a request, reply, closed
// connection or trickled byte is counted.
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
    const auto end = std::chrono::steady_clock::now() + duration;

    for (;;)
    {
        // Rounding up keeps a wait of under a millisecond from reaching 0 and ending early. The
        // poll timeout is then always at least 1 ms.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return true;

        pollfd fds[] = {{stopPipe[0], POLLIN, 0}, {connection.socket, POLLIN, 0}};
        const int ready = ::poll (fds, 2, static_cast<int> (left));

        // Tests send signals to this process.
        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0 || fds[0].revents != 0)
            return false;

        if (fds[1].revents != 0)
        {
            char buffer[4096];
            const auto n = ::recv (connection.socket, buffer, sizeof (buffer), 0);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            // For example, with a 1000 ms pause and data arriving at 300 ms, the bytes are stored
            // and the next round polls for about 700 ms more.
            connection.received.append (buffer, static_cast<std::size_t> (n));
        }
    }
}

// Sends one byte per interval; false once the client has gone, the server stops or the limit passed.
bool LoopbackHttpServer::trickle (Connection& connection, std::chrono::milliseconds interval)
{
    // With a 100 ms interval, the 20 s limit allows about 200 bytes at most.
    const auto giveUp = std::chrono::steady_clock::now() + trickleLimit;

    while (std::chrono::steady_clock::now() < giveUp && pause (connection, interval) &&
           sendAll (connection.socket, "x"))
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++bytesTrickled;
        changed.notify_all();
    }

    // Always false, so the caller closes the connection once trickling stops.
    return false;
}

void LoopbackHttpServer::serve()
{
    std::vector<Connection> connections;

    for (;;)
    {
        // The poll set is rebuilt each round: index 0 is the stop pipe, 1 the listener, and i ≥ 2
        // matches connections[i - 2].
        std::vector<pollfd> fds{{stopPipe[0], POLLIN, 0}, {listenSocket, POLLIN, 0}};

        for (const auto& connection : connections)
            fds.push_back ({connection.socket, POLLIN, 0});

        if (::poll (fds.data(), fds.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;

            break;
        }

        // The stop request is checked before accepting, so no connection is taken after shutdown
        // starts.
        if (fds[0].revents != 0)
            break;

        if ((fds[1].revents & POLLIN) != 0)
        {
            const int socket = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);

            if (socket >= 0 && isOwnConnection (socket))
                connections.push_back ({socket, {}});
            else if (socket >= 0)
                ::close (socket);
        }

        // The connections accepted just now were not polled yet; they come next round.
        for (std::size_t i = 2; i < fds.size(); ++i)
        {
            if (fds[i].revents == 0)
                continue;

            auto& connection = connections[i - 2];

            if (!handleReadable (connection))
            {
                ::close (connection.socket);
                // The slot is only marked here and erased after the loop, so the
                // fds-to-connections indices stay valid while iterating.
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

    for (const auto& connection : connections)
        ::close (connection.socket);
}

// Returns false when the peer closed, recv failed, the server stopped during a delay, sending
// failed, or a trickle ended. EINTR keeps the connection open.
bool LoopbackHttpServer::handleReadable (Connection& connection)
{
    char buffer[4096];
    const auto n = ::recv (connection.socket, buffer, sizeof (buffer), 0);

    if (n <= 0)
        return n < 0 && errno == EINTR;

    connection.received.append (buffer, static_cast<std::size_t> (n));

    // Requests without a body: each ends at the empty line after its headers.
    for (auto end = connection.received.find ("\r\n\r\n"); end != std::string::npos;
         end = connection.received.find ("\r\n\r\n"))
    {
        // Only the request line is parsed; the header fields are discarded together with it.
        // Incomplete headers stay in received until more bytes arrive.
        const auto requestLine = connection.received.substr (0, connection.received.find ("\r\n"));
        connection.received.erase (0, end + 4);

        Request request;
        std::istringstream words (requestLine);
        words >> request.method >> request.target >> request.version;

        // The request is recorded before the handler runs and before any delay, so
        // waitForRequests() returns while the reply is still pending. index counts requests across
        // all connections.
        std::size_t index = 0;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            index = requests.size();
            requests.push_back (request);
            changed.notify_all();
        }

        const auto reply = handler (request, index);

        if (reply.delay.count() > 0 && !pause (connection, reply.delay))
            return false;

        {
            // This is counted after the delay but before sending, so a test can tell a request
            // that was taken from one that was answered.
            const std::lock_guard<std::mutex> lock (mutex);
            ++repliesStarted;
            changed.notify_all();
        }

        if (!sendAll (connection.socket, formatReply (reply)))
            return false;

        if (reply.trickleInterval.count() > 0)
            return trickle (connection, reply.trickleInterval);
    }

    return true;
}
