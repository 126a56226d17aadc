#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

// A name server on 127.0.0.1:53 that takes every query and answers none, as a network whose name
// service is down, until answerFromNowOn(). Port 53 and the system's resolver configuration belong
// to the private network and mounts that tests/support/run-with-silent-dns.sh makes for a program;
// whyNotSandboxed() tells whether this process runs in them.
class SilentDnsServer final
{
public:
    // Throws std::system_error when the port cannot be bound.
    SilentDnsServer();
    ~SilentDnsServer();

    SilentDnsServer (const SilentDnsServer&) = delete;
    SilentDnsServer& operator= (const SilentDnsServer&) = delete;

    std::size_t getNumQueries() const;
    bool waitForQueries (std::size_t count, std::chrono::milliseconds timeout) const;

    // Answers every query taken so far, and every later one, with "no such name".
    void answerFromNowOn();

    // Empty when the only network interface is the loopback and /etc/resolv.conf names only
    // 127.0.0.1, so that no query can leave this machine; else what is not so.
    static std::string whyNotSandboxed();

private:
    struct Query
    {
        std::vector<unsigned char> message;
        sockaddr_in from{};
    };

    void serve();
    void answer (const Query& query) const;

    int socket = -1;
    int stopPipe[2] = {-1, -1};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Query> queries;
    bool answering = false;

    std::thread thread;
};
