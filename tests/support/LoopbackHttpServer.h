#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server for the tests, bound to 127.0.0.1 on a port of its own that the system
// chooses. It serves on its own thread, keeps connections alive (so a client may send several
// requests on one), records every request line and counts the connections that have ended. While it
// delays or trickles a reply it still notices a client that closes the connection.
class LoopbackHttpServer final
{
public:
    struct Request
    {
        std::string method;
        std::string target;
        std::string version;
    };

    // Written with their first fields only: every member has an initialiser for the rest.
    struct Reply
    {
        int status = 200;
        std::string location{}; // sent as a Location header when not empty; a path is on this server
        std::chrono::milliseconds delay{0}; // waited before the reply is sent
        std::string body{};
        // When not zero, the reply announces a body far longer than `body` and, after `body`, sends
        // one more byte per interval until the client goes away (the server gives up after 20 s).
        std::chrono::milliseconds trickleInterval{0};
    };

    // Called on the server thread with each request and its number (0 for the first one).
    using Handler = std::function<Reply (const Request&, std::size_t index)>;

    // Throws std::system_error when no port can be bound.
    explicit LoopbackHttpServer (Handler handler);
    ~LoopbackHttpServer();

    int getPort() const noexcept { return port; }

    std::vector<Request> getRequests() const;

    // Replies whose sending has begun (counted just before the first byte goes out).
    std::size_t getNumRepliesStarted() const;

    // Bytes sent one at a time by trickled replies.
    std::size_t getNumBytesTrickled() const;

    bool waitForRequests (std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForClosedConnections (std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForBytesTrickled (std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Connection
    {
        int socket = -1;
        std::string received;
    };

    void serve();
    bool handleReadable (Connection& connection);
    bool pause (Connection& connection, std::chrono::milliseconds duration) const;
    bool trickle (Connection& connection, std::chrono::milliseconds interval);

    const Handler handler;
    int listenSocket = -1;
    int port = 0;
    int stopPipe[2] = {-1, -1};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> requests;
    std::size_t repliesStarted = 0;
    std::size_t closedConnections = 0;
    std::size_t bytesTrickled = 0;

    std::thread thread;
};
