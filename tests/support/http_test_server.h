// A small HTTP server on 127.0.0.1 for tests: each connection is answered by a function
// the test gives, which may misbehave in any way a real server can.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace musicbox::testing {

class Connection {
public:
    Connection(int socket, const std::atomic<bool>& stopping)
        : socket_(socket), stopping_(stopping) {}
    // Sends every byte; false when the peer has gone.
    bool Send(const std::string& bytes);
    // Ends the connection with a reset instead of an orderly close.
    void Reset();
    // Holds the connection open without a word until the server stops or `seconds` passed.
    void StaySilent(int seconds);

private:
    int socket_;
    const std::atomic<bool>& stopping_;
    bool reset_ = false;
    friend class HttpTestServer;
};

class HttpTestServer {
public:
    // Called with the request's head (request line and headers).
    using Responder = std::function<void(Connection&, const std::string& request)>;

    explicit HttpTestServer(Responder responder);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests() const;

    // A complete response with the given status line and body, closed by the server.
    static std::string Response(const std::string& status, const std::string& body,
                                const std::string& extraHeaders = "");

private:
    void AcceptLoop();
    void Serve(int socket);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
};

// A port on 127.0.0.1 that is held, and never listened on, while the object lives: every
// connection to it is refused, and no other program can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }

private:
    int port_ = 0;
    int fd_ = -1;
};

}  // namespace musicbox::testing
