#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP server for the Windows tests on 127.0.0.1, on a port of its own that the system
// chooses: it answers every request with one status and an empty body, closes the connection and
// records the request lines.
class WinsockHttpServer final
{
public:
    // isListening() tells whether a port could be bound.
    explicit WinsockHttpServer (int status);
    ~WinsockHttpServer();

    WinsockHttpServer (const WinsockHttpServer&) = delete;
    WinsockHttpServer& operator= (const WinsockHttpServer&) = delete;

    bool isListening() const noexcept { return listener != invalidSocket; }
    int getPort() const noexcept { return port; }
    bool waitForRequests (std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<std::string> getRequestLines() const;

private:
    using Socket = std::uintptr_t;
    static constexpr Socket invalidSocket = ~Socket (0);

    void serve();
    void answer (Socket connection);

    const int status;
    Socket listener = invalidSocket;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> requestLines;
    std::thread thread;
};
