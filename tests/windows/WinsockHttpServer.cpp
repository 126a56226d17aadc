/*
 * Runs a loopback TCP listener on a port the system picks, served by one background thread that
 * accepts one connection at a time. For each connection it reads the request head, sends a
 * fixed-status reply with no body, and records the first line. The constructor starts the thread
 * only after socket, bind, getsockname and listen have all succeeded. The destructor raises the
 * stopping flag, joins the thread and only then closes the listener. Tests block in
 * waitForRequests on the condition variable that answer signals, then read the lines under the
 * same mutex.
 */
#include "WinsockHttpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

WinsockHttpServer::WinsockHttpServer (int statusToSend)
    : status (statusToSend)
{
    WSADATA data;
    ::WSAStartup (MAKEWORD (2, 2), &data);

    // Port 0: the system picks a free one, so no other test program on this machine reaches it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // getsockname writes the bound address back, including the chosen port, and needs the buffer
    // size passed in through length.
    int length = sizeof (address);

    const auto candidate = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

    if (candidate == INVALID_SOCKET)
        return;

    if (::bind (candidate, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
        ::getsockname (candidate, reinterpret_cast<sockaddr*> (&address), &length) != 0 ||
        ::listen (candidate, 8) != 0)
    {
        ::closesocket (candidate);
        return;
    }

    // listener is set only once all three calls have succeeded, so after a failure isListening()
    // reports false and the destructor has no socket to close.
    listener = candidate;
    port = ntohs (address.sin_port);
    // The thread starts last because serve reads listener, and it must already hold the bound
    // socket.
    thread = std::thread ([this] { serve(); });
}

WinsockHttpServer::~WinsockHttpServer()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    if (listener != invalidSocket)
        ::closesocket (listener);

    ::WSACleanup();
}

bool WinsockHttpServer::waitForRequests (std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate is tested before the first wait and on every wake-up, so requests that arrived
    // before the call still count. The result is false if fewer than count lines are recorded
    // before the timeout.
    return changed.wait_for (lock, timeout, [&] { return requestLines.size() >= count; });
}

std::vector<std::string> WinsockHttpServer::getRequestLines() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requestLines;
}

void WinsockHttpServer::serve()
{
    while (!stopping)
    {
        fd_set readable;
        FD_ZERO (&readable);
        FD_SET (listener, &readable);
        timeval wait{0, 20000};

        // A 20 ms select instead of a blocking accept lets the loop see stopping soon after the
        // destructor sets it. Winsock ignores the first argument. A timeout or an error just loops
        // again.
        if (::select (0, &readable, nullptr, nullptr, &wait) <= 0)
            continue;

        const auto connection = ::accept (listener, nullptr, nullptr);

        if (connection != INVALID_SOCKET)
            answer (connection);
    }
}

void WinsockHttpServer::answer (Socket connection)
{
    std::string received;
    char buffer[1024];

    // Only the header block up to the blank line is read; any body is left unread. If the peer
    // closes or errors first, whatever has arrived is still recorded.
    while (received.find ("\r\n\r\n") == std::string::npos)
    {
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
        if (count <= 0)
            break;
        received.append (buffer, static_cast<std::size_t> (count));
    }

    const auto reply =
        "HTTP/1.1 " + std::to_string (status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send (connection, reply.data(), static_cast<int> (reply.size()), 0);
    ::shutdown (connection, SD_SEND);
    ::closesocket (connection);

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Without a CRLF, find returns npos and substr keeps the whole text; with nothing
        // received, the recorded line is empty.
        requestLines.push_back (received.substr (0, received.find ("\r\n")));
    }

    changed.notify_all();
}
