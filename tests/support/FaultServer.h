#pragma once

// A plain HTTP/1.1 server on 127.0.0.1 written on raw sockets, for tests that need what a
// library server cannot do on purpose: reset a connection before or in the middle of a body,
// promise more bytes than it sends, stall, trickle, stream past any cap. Requests to paths that
// start with the faulted prefix get the fault; every other request gets its normal answer from
// the test's router. One thread per connection; the destructor ends stalls and joins them all.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class NetworkFault {
    None,
    Refused,
    ResetBeforeBody,
    ResetMidBody,
    Truncated,
    Stall,
    Trickle,
    Oversize,
    RedirectLoop,
    RedirectToFile,
    NoContent,
    NotFound,
    InternalError,
    Unavailable,
};

class FaultServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
    };
    using Router = std::function<Reply(const std::string& path)>;

    // Bytes streamed by the oversize fault: past the 16 MiB body cap.
    static constexpr size_t kOversizeBytes = (16u << 20) + (1u << 20);

    explicit FaultServer(Router router) : router_(std::move(router)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 64);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FaultServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Faults requests whose path starts with `prefix` from now on.
    void setFault(std::string prefix, NetworkFault fault) {
        std::lock_guard lock(mutex_);
        faultedPrefix_ = std::move(prefix);
        fault_ = fault;
        stallsReleased_ = false;
    }
    // True once a stalled answer has sent its headers and is holding the connection.
    bool isStalling() const { return stalling_.load(); }
    // How many requests arrived whose path starts with `prefix`.
    int requestsTo(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(paths_.begin(), paths_.end(), [&](const std::string& path) {
            return path.rfind(prefix, 0) == 0;
        }));
    }

  private:
    void acceptLoop() {
        for (;;) {
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(connection);
                return;
            }
            workers_.emplace_back([this, connection] { serve(connection); });
        }
    }

    // Reads one request head and its body; returns the path without its query.
    static std::string readRequest(int connection) {
        std::string bytes;
        char buffer[4096];
        size_t headEnd;
        while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return {};
            }
            bytes.append(buffer, size_t(got));
        }
        std::string head = bytes.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        size_t bodyLength = 0;
        if (auto at = head.find("content-length:"); at != std::string::npos) {
            bodyLength = std::stoul(head.substr(at + 15));
        }
        while (bytes.size() < headEnd + 4 + bodyLength) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, size_t(got));
        }
        size_t pathStart = bytes.find(' ') + 1;
        size_t pathEnd = bytes.find_first_of(" ?", pathStart);
        return bytes.substr(pathStart, pathEnd - pathStart);
    }

    static bool sendAll(int connection, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(size_t(sent));
        }
        return true;
    }

    static std::string head(int status, const std::string& extra) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extra +
               "\r\n";
    }
    static std::string lengthHeader(size_t length) {
        return "Content-Length: " + std::to_string(length) + "\r\n";
    }

    // Closes with a reset instead of an orderly end.
    static void resetAndClose(int connection) {
        linger hard{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(connection);
    }

    void serve(int connection) {
        // A client that neither sends nor reads cannot hold a worker (and the destructor) forever.
        timeval limit{10, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string path = readRequest(connection);
        NetworkFault fault = NetworkFault::None;
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
            if (!faultedPrefix_.empty() && path.rfind(faultedPrefix_, 0) == 0) {
                fault = fault_;
            }
        }
        if (answer(connection, path, fault)) {
            ::close(connection);
        }
    }

    // Answers with the fault applied; false when the connection is already closed.
    bool answer(int connection, const std::string& path, NetworkFault fault) {
        Reply reply = router_(path);
        const std::string& body = reply.body;
        switch (fault) {
            case NetworkFault::None:
            case NetworkFault::Refused:
                sendAll(connection, head(reply.status, lengthHeader(body.size())) + body);
                return true;
            case NetworkFault::ResetBeforeBody:
                resetAndClose(connection);
                return false;
            case NetworkFault::ResetMidBody:
                sendAll(connection, head(200, lengthHeader(body.size() + 4096)) + body);
                resetAndClose(connection);
                return false;
            case NetworkFault::Truncated:
                sendAll(connection, head(200, lengthHeader(body.size() + 100)) + body);
                return true;
            case NetworkFault::Stall:
                stall(connection, body);
                return true;
            case NetworkFault::Trickle:
                trickle(connection, body);
                return true;
            case NetworkFault::Oversize:
                sendAll(connection, head(200, lengthHeader(kOversizeBytes)));
                for (size_t sent = 0; sent < kOversizeBytes; sent += 65536) {
                    if (!sendAll(connection, std::string(65536, 'o'))) {
                        break;
                    }
                }
                return true;
            case NetworkFault::RedirectLoop:
                sendAll(connection, head(302, "Location: " + path + "\r\n" + lengthHeader(0)));
                return true;
            case NetworkFault::RedirectToFile:
                sendAll(connection,
                        head(302, "Location: file:///etc/passwd\r\n" + lengthHeader(0)));
                return true;
            case NetworkFault::NoContent:
                sendAll(connection, head(204, ""));
                return true;
            case NetworkFault::NotFound:
            case NetworkFault::InternalError:
            case NetworkFault::Unavailable:
                sendAll(connection, head(statusOf(fault), lengthHeader(5)) + "error");
                return true;
        }
        return true;
    }

    static int statusOf(NetworkFault fault) {
        switch (fault) {
            case NetworkFault::NotFound:
                return 404;
            case NetworkFault::InternalError:
                return 500;
            default:
                return 503;
        }
    }

    void stall(int connection, const std::string& body) {
        sendAll(connection, head(200, lengthHeader(body.size() + 10)) + body.substr(0, 1));
        stalling_ = true;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_ || stallsReleased_; });
        stalling_ = false;
    }

    // The body in small pieces, a few milliseconds apart: slow, but never silent for long.
    static void trickle(int connection, const std::string& body) {
        sendAll(connection, head(200, lengthHeader(body.size())));
        size_t piece = std::max<size_t>(1, body.size() / 20);
        for (size_t at = 0; at < body.size(); at += piece) {
            if (!sendAll(connection, std::string_view(body).substr(at, piece))) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  public:
    // Ends the stalls in progress (their clients have given up on them by now).
    void endStalls() {
        {
            std::lock_guard lock(mutex_);
            stallsReleased_ = true;
        }
        released_.notify_all();
    }

  private:
    Router router_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    bool stallsReleased_ = false;
    std::vector<std::thread> workers_;
    std::vector<std::string> paths_;
    std::string faultedPrefix_;
    NetworkFault fault_ = NetworkFault::None;
    std::atomic<bool> stalling_{false};
};
