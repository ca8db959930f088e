// velmo-adnet [--port N] [--catalog DIR] [--log FILE]
// Serves the local ad network on 127.0.0.1 and prints its base URL as the first line of
// standard output. Stops on SIGINT or SIGTERM. velmo-adnet --help | --version answers on
// standard output.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "AdNetwork.h"
#include "Catalog.h"
#include "kit/core/BundleInfo.h"

namespace {

// The catalogue installed beside the program (BINDIR/../share/velmo-adnet/catalog), else the
// source tree's, for the program of a build tree.
std::string defaultCatalog() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    auto installed = program.parent_path() / VELMO_ADNET_INSTALLED_CATALOG;
    if (!error && std::filesystem::is_directory(installed / "ads", error)) {
        return installed.lexically_normal().string();
    }
    return VELMO_ADNET_SOURCE_CATALOG;
}

struct Arguments {
    int port = 0;
    std::string catalog = defaultCatalog();
    std::string logPath;
};

constexpr const char* kUsage =
    "usage: velmo-adnet [--port N] [--catalog DIR] [--log FILE]\n"
    "       velmo-adnet --help | --version\n";

constexpr const char* kHelp =
    "\nServes the local ad network on 127.0.0.1 and prints its base URL as the first line of\n"
    "standard output; SIGINT or SIGTERM stops it.\n"
    "\n"
    "  --port N       the port to bind (default 0: a free one)\n"
    "  --catalog DIR  the catalogue of ads, clicks, static files and pages\n"
    "  --log FILE     append one line per request (method, target, status)\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n";

// Answers --help and --version; false for any other arguments.
bool answerRequest(int argc, char** argv) {
    if (argc != 2) {
        return false;
    }
    const std::string option = argv[1];
    if (option == "--help" || option == "-h") {
        std::cout << kUsage << kHelp << "\nDefault catalogue: " << defaultCatalog() << "\n";
        return true;
    }
    if (option == "--version") {
        std::cout << "velmo-adnet " << kit::kBundleVersion << "\n";
        return true;
    }
    return false;
}

std::optional<int> parsePort(const std::string& text) {
    int port = -1;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (failure != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            const auto port = parsePort(value);
            if (!port) {
                return std::nullopt;
            }
            arguments.port = *port;
        } else if (option == "--catalog") {
            arguments.catalog = value;
        } else if (option == "--log") {
            arguments.logPath = value;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

int main(int argc, char** argv) {
    if (answerRequest(argc, argv)) {
        return 0;
    }
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    auto catalog = adnet::Catalog::load(arguments->catalog, &error);
    if (!catalog) {
        std::cerr << "velmo-adnet: " << error << "\n";
        return 1;
    }

    // The stop signals are taken by one thread with sigwait; every other thread blocks them.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    adnet::AdNetwork network(std::move(*catalog), arguments->logPath);
    if (!network.bind(arguments->port)) {
        std::cerr << "velmo-adnet: cannot bind 127.0.0.1:" << arguments->port << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << network.baseURL() << std::endl;

    // NOTE: a stop that arrives before the server has started listening is lost, so it is
    // repeated until run() has returned.
    std::atomic<bool> stopping = false;
    std::atomic<bool> finished = false;
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        stopping = true;
        while (!finished) {
            network.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool served = network.run();
    finished = true;
    if (!stopping) {
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    return served ? 0 : 1;
}
