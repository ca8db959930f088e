/*
 * Drives an external velmo-adnet process for a test. The constructor forks the executable with its
 * stdout on a pipe and takes the first line it prints as the base URL. The destructor sends
 * SIGTERM, escalates to SIGKILL after kStopTimeout, and turns an unclean exit into a test failure.
 * All talk with the child goes through httpExchange, a blocking libcurl request that gathers the
 * body and parsed headers through two callbacks. The control calls are bodiless POSTs that succeed
 * only on HTTP 200, and requestsTo filters the parsed /__requests log by path prefix.
 */
#include "tests/support/AdnetProcess.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <span>
#include <thread>

#include "json/CJSONDeserializer.h"
#include "kit/core/Text.h"

namespace velmo::test {
namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr auto kStopTimeout = std::chrono::seconds(5);

// Returning the full size*count tells libcurl every byte was taken; any other count would make it
// abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// libcurl calls this once per header line, including the status line and the closing blank line;
// those have no colon and are skipped. For "Content-Type: text/html\r\n" it stores
// ("Content-Type", "text/html"). For "X-Empty:\r\n", valueStart lands on '\r' at 8 while valueEnd
// is the colon at 7, so the value is "".
size_t appendHeader(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        const size_t valueStart = line.find_first_not_of(' ', colon + 1);
        const size_t valueEnd = line.find_last_not_of("\r\n");
        std::string value = valueStart == std::string::npos || valueEnd < valueStart
                                ? ""
                                : line.substr(valueStart, valueEnd - valueStart + 1);
        static_cast<std::vector<std::pair<std::string, std::string>>*>(target)->emplace_back(
            line.substr(0, colon), std::move(value));
    }
    return size * count;
}

// Reads the first line the child writes, within the start time-out.
std::string readFirstLine(int fd) {
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // One deadline covers every read, and each poll waits only for the time left, so a child that
    // prints slowly in pieces still gets 10 s in all.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return "";
        }
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // A count of zero means end of file: the child exited before writing a newline, for
        // example after a failed exec. The parent only sees it because it closed its own write end
        // first.
        if (count <= 0) {
            return "";
        }
        line.append(buffer, static_cast<size_t>(count));
    }
    // Anything the child wrote after the first newline is discarded.
    return line.substr(0, line.find('\n'));
}

}  // namespace

std::string HttpResult::header(const std::string& name) const {
    // A linear scan in arrival order, so the first of repeated headers wins.
    for (const auto& [key, value] : headers) {
        if (kit::equalsIgnoringASCIICase(key, name)) {
            return value;
        }
    }
    return "";
}

HttpResult httpExchange(const std::string& url, const std::string& method, const std::string& body,
                        const std::vector<std::string>& headers, long timeoutMs) {
    HttpResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_slist* headerList = nullptr;
    for (const auto& header : headers) {
        headerList = curl_slist_append(headerList, header.c_str());
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerOwner(headerList, curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // "*" makes libcurl skip any proxy from the environment for every host.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its time-outs, which matters with threads running in
    // the test process.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &result.headers);
    // POSTFIELDSIZE is set before POSTFIELDS so libcurl takes the length from here instead of
    // using strlen. An explicit "POST" with no body still sends an empty POST.
    if (!body.empty() || method == "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    }
    // Any other verb, such as "PUT", replaces the request method, while a body set above is still
    // sent.
    if (!method.empty() && method != "GET" && method != "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    result.curlCode = curl_easy_perform(curl.get());
    // When no response arrived, libcurl reports 0 here, so status keeps its default.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    result.contentType = result.header("Content-Type");
    return result;
}

AdnetProcess::AdnetProcess(const std::string& catalogDir, const std::string& logPath) {
    int output[2];
    // O_CLOEXEC keeps the pipe from leaking into other children; dup2 below gives the child a copy
    // on stdout without that flag, so it survives execv.
    if (pipe2(output, O_CLOEXEC) != 0) {
        return;
    }
    // Port 0 lets the child pick a free port, which is why its URL has to be read back from
    // stdout.
    std::vector<std::string> arguments = {VELMO_ADNET_EXECUTABLE, "--port", "0"};
    if (!catalogDir.empty()) {
        arguments.insert(arguments.end(), {"--catalog", catalogDir});
    }
    if (!logPath.empty()) {
        arguments.insert(arguments.end(), {"--log", logPath});
    }
    std::vector<char*> argv;
    // The pointers refer into `arguments`, which stays alive until execv.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execv(argv[0], argv.data());
        // _exit leaves without running the forked copy's atexit handlers or static destructors,
        // and 127 marks the failed exec.
        _exit(127);
    }
    close(output[1]);
    // A failed fork leaves pid_ at -1 and baseURL_ empty, so the destructor does nothing.
    if (pid_ > 0) {
        baseURL_ = readFirstLine(output[0]);
    }
    close(output[0]);
}

AdnetProcess::~AdnetProcess() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    // Polls every 5 ms until the child is reaped. After 5 s it sends SIGKILL and waits for it
    // without a time-out.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A sanitizer report or a crash in the emulator fails the test that ran it.
    if (started() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "velmo-adnet did not stop cleanly (wait status " << status << ")";
    }
}

bool AdnetProcess::chooseNextAds(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        // {"a", "b"} becomes "a,b", so the request is "/__next?ads=a,b"; an empty list sends
        // "/__next?ads=".
        list += (list.empty() ? "" : ",") + name;
    }
    return control("/__next?ads=" + list);
}

bool AdnetProcess::injectFault(const std::string& path, const std::string& settings) {
    // For path "/api" and settings "status=500&count=1" this posts
    // "/__fault?path=/api&status=500&count=1".
    return control("/__fault?path=" + path + "&" + settings);
}

bool AdnetProcess::clearFaults() {
    return control("/__fault/clear");
}

bool AdnetProcess::clearRequests() {
    return control("/__requests/clear");
}

bool AdnetProcess::reset() {
    return control("/__reset");
}

std::string AdnetProcess::requestsJSON() {
    // Returns the body whatever the status; a failed exchange yields whatever body arrived,
    // possibly none.
    return httpExchange(url("/__requests")).body;
}

std::vector<kit::Value> AdnetProcess::requestsTo(const std::string& prefix) {
    auto requests = velmo_json::CJSONDeserializer::deserializer()->deserialize(requestsJSON());
    std::vector<kit::Value> found;
    // If the text does not parse, the empty span yields no matches; entries without a string
    // "path" are skipped too.
    for (const auto& request : requests ? requests->items() : std::span<const kit::Value>{}) {
        const kit::Value* path = request.get("path");
        if (path && path->isString() && path->asString().starts_with(prefix)) {
            found.push_back(request);
        }
    }
    return found;
}

bool AdnetProcess::control(const std::string& pathAndQuery) {
    const HttpResult result = httpExchange(url(pathAndQuery), "POST");
    return result.curlCode == CURLE_OK && result.status == 200;
}

}  // namespace velmo::test
