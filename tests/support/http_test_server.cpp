/*
 * Runs a loopback HTTP server with one accepting thread and one thread per connection. Serve reads
 * the request head, records it under the mutex, lets the responder write through a Connection,
 * then closes the socket. The accept loop and silent connections share the stopping flag and look
 * at it about every 50 ms, so the destructor can join them.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace musicbox::testing {
namespace {

// The servers here are on 127.0.0.1: a proxy set for the machine must not carry the client's
// requests away. Cleared before main, before any thread starts.
[[maybe_unused]] const bool WithoutProxy = [] {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
    return true;
}();

// A socket bound to a port of the system's choosing on 127.0.0.1; listening on it if told.
int BindLoopback(int& port, bool listening) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd, 16) != 0)) {
        close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    // The address asked for port 0, so the number the system chose is known only after the bind.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// The head may come in pieces, so the text so far is searched after each read. Reading also ends
// once 65536 bytes are held, after 5 s without data, or when the peer closes; the caller then gets
// whatever came.
std::string ReadRequestHead(int socket) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd ready{socket, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

}  // namespace

bool Connection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
        // error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void Connection::Reset() {
    // Lingering for zero seconds makes the later close send a reset. The flag keeps Serve from
    // calling shutdown, which would begin an orderly end first.
    const linger abort{1, 0};
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    reset_ = true;
}

void Connection::StaySilent(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        pollfd peer{socket_, POLLIN, 0};
        if (poll(&peer, 1, 50) > 0) {
            char byte;
            if (recv(socket_, &byte, 1, MSG_PEEK) <= 0) return;  // the client gave up
        }
    }
}

HttpTestServer::HttpTestServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = BindLoopback(port_, true);
    // Started in the body, once every member is built: the loop uses mutex_ and workers_, which
    // are declared after acceptor_.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    stopping_ = true;
    // The acceptor is joined first, since after that nothing adds to workers_ while it is walked.
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    close(listener_);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string HttpTestServer::Response(const std::string& status, const std::string& body,
                                     const std::string& extraHeaders) {
    // Each line in extraHeaders must bring its own CRLF, because the Connection header follows
    // directly.
    return "HTTP/1.0 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

void HttpTestServer::AcceptLoop() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, socket] { Serve(socket); });
    }
}

void HttpTestServer::Serve(int socket) {
    const std::string head = ReadRequestHead(socket);
    {
        // The lock is released before the responder runs, so a test can read Requests while an
        // answer is held back.
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    Connection connection(socket, stopping_);
    responder_(connection, head);
    if (!connection.reset_) shutdown(socket, SHUT_WR);
    close(socket);
}

// port_ is declared before fd_, so its initial 0 is stored before BindLoopback writes the real
// port into it; the other order would wipe that number.
RefusingPort::RefusingPort() : fd_(BindLoopback(port_, false)) {}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace musicbox::testing
