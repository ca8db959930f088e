/*
 * Keeps observers in one vector in registration order; observers whose owners have expired are
 * pruned whenever one is added or a notification is posted.
 */
#include "kit/core/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const std::shared_ptr<void>& owner, std::string name,
                                     Handler handler) {
    forgetExpired();
    // The raw address is kept beside the weak pointer so removeObserver can match an owner by
    // address without locking it.
    observers_.push_back(
        {owner, owner.get(), std::move(name), std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* owner) {
    std::erase_if(observers_,
                  [&](const Observer& observer) { return observer.ownerAddress == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::erase_if(observers_, [&](const Observer& observer) {
        return observer.ownerAddress == owner && observer.name == name;
    });
}

void NotificationCenter::postNotification(const Notification& notification) {
    forgetExpired();
    std::vector<Observer> receivers;
    std::copy_if(observers_.begin(), observers_.end(), std::back_inserter(receivers),
                 [&](const Observer& observer) { return observer.name == notification.name; });
    for (const Observer& receiver : receivers) {
        // Handler pointers are compared, so an observer removed by an earlier handler in this same
        // post is skipped; one added during the post is not among receivers and waits for the
        // next.
        bool stillRegistered = std::any_of(observers_.begin(), observers_.end(),
                                           [&](auto& o) { return o.handler == receiver.handler; });
        // Locking keeps the owner alive while its handler runs.
        auto owner = receiver.owner.lock();
        if (owner && stillRegistered) {
            (*receiver.handler)(notification);
        }
    }
}

void NotificationCenter::forgetExpired() {
    std::erase_if(observers_, [](const Observer& observer) { return observer.owner.expired(); });
}

}  // namespace kit
