#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP server on 127.0.0.1 for the Windows tests: it answers every request with one status
// and an empty body, closes the connection and records the request lines.
class WinsockHttpServer final
{
public:
    // Waits up to 30 s for the port to become free; isListening() tells whether it did.
    WinsockHttpServer (int port, int status);
    ~WinsockHttpServer();

    WinsockHttpServer (const WinsockHttpServer&) = delete;
    WinsockHttpServer& operator= (const WinsockHttpServer&) = delete;

    bool isListening() const noexcept { return listener != invalidSocket; }
    bool waitForRequests (std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<std::string> getRequestLines() const;

private:
    using Socket = std::uintptr_t;
    static constexpr Socket invalidSocket = ~Socket (0);

    void serve();
    void answer (Socket connection);

    const int status;
    Socket listener = invalidSocket;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> requestLines;
    std::thread thread;
};
