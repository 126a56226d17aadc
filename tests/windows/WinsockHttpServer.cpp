#include "WinsockHttpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

WinsockHttpServer::WinsockHttpServer (int port, int statusToSend)
    : status (statusToSend)
{
    WSADATA data;
    ::WSAStartup (MAKEWORD (2, 2), &data);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<u_short> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // Other test programs use the same port one after another.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    for (;;)
    {
        const auto candidate = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const BOOL exclusive = TRUE;
        ::setsockopt (candidate, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&exclusive),
                      sizeof (exclusive));

        if (::bind (candidate, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 &&
            ::listen (candidate, 8) == 0)
        {
            listener = candidate;
            break;
        }

        ::closesocket (candidate);

        if (std::chrono::steady_clock::now() > giveUp)
            return;

        ::Sleep (100);
    }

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
        requestLines.push_back (received.substr (0, received.find ("\r\n")));
    }

    changed.notify_all();
}
