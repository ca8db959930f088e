#pragma once

// Broadcasts named notifications to the observers registered for the name. An observer is
// registered with an owner it does not keep alive: once the owner is gone the observer is skipped
// and forgotten. Posting delivers synchronously, to a copy of the observer list, so an observer
// may add or remove observers (or release its owner) inside the call. A process-wide singleton;
// main thread only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

struct Notification {
    std::string name;
    // Extra values by key (for example a keyboard's bounds as a kit::Rect).
    std::map<std::string, std::any> userInfo;

    // The value under `key` if it holds a T, else nullptr.
    template <typename T>
    const T* userInfoValue(const std::string& key) const {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
    }
};

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Calls `handler` for every notification named `name` while `owner` lives.
    void addObserver(const std::shared_ptr<void>& owner, std::string name, Handler handler);
    // Forgets every observer registered with `owner` (for `name`, or for every name).
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    void postNotification(const Notification& notification);

    size_t observerCount() const { return observers_.size(); }

  private:
    struct Observer {
        std::weak_ptr<void> owner;
        const void* ownerAddress;
        std::string name;
        std::shared_ptr<Handler> handler;
    };

    NotificationCenter() = default;
    void forgetExpired();

    std::vector<Observer> observers_;
};

}  // namespace kit
