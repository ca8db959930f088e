#pragma once

// An HTTP server on 127.0.0.1 (a free port) running on its own thread, for tests of the code that
// downloads. Register handlers on `server()`, then `start()`. Every request is recorded. Handlers
// that must hang (time-outs) wait in `waitUntilReleased`, which the destructor ends.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
  public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
        std::multimap<std::string, std::string> query;
    };

    LoopbackServer() = default;
    ~LoopbackServer() {
        release();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    httplib::Server& server() { return server_; }

    void start() {
        // One request per connection, so stopping never waits for an idle keep-alive connection.
        server_.set_keep_alive_max_count(1);
        // Recorded before the response is written, so a client never sees an answer to a request
        // that is not in the record yet.
        server_.set_post_routing_handler(
            [this](const httplib::Request& request, httplib::Response&) {
                std::multimap<std::string, std::string> query(request.params.begin(),
                                                              request.params.end());
                std::lock_guard lock(mutex_);
                requests_.push_back({request.method, request.path, request.body, request.headers,
                                     std::move(query)});
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The recorded requests whose path starts with `prefix`, in arrival order.
    std::vector<Request> requestsTo(const std::string& prefix) const {
        std::vector<Request> matching;
        for (auto& request : requests()) {
            if (request.path.starts_with(prefix)) {
                matching.push_back(request);
            }
        }
        return matching;
    }

    // Blocks a handler until the test ends (at most ten seconds).
    void waitUntilReleased() {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return isReleased_; });
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::condition_variable released_;
    bool isReleased_ = false;
};

// A loopback port on which nothing listens (connections are refused).
inline int closedLoopbackPort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}
