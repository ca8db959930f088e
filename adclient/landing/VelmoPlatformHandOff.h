#pragma once

// The one gate for every URL handed to the platform (to be opened by another application): the
// URL must be well formed and of an allowed scheme (http, https, tel, mailto and the store's
// schemes), come from a page's main frame, and have been started by a user's action; each user
// action hands over at most one URL. A refusal is logged once per scheme and reason for the life
// of the gate (one gate per page), so a page that floods it costs a line or two. It also knows
// which web links belong to other applications (the map service's and the video site's).
//
// A value owned by whoever hands URLs over; main thread only.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace velmo {

class VelmoPlatformHandOff {
  public:
    // Where a URL to hand over comes from.
    struct Origin {
        bool mainFrame = true;
        // The user action that started it, numbered by its source in increasing order; nothing
        // when no user action did.
        std::optional<uint64_t> userAction = {};
    };

    enum class Verdict { Allowed, RefusedScheme, RefusedFrame, RefusedNoUserAction, RefusedSpent };

    // A URL that comes straight from a user's tap on a banner, alert or button: the one hand-off
    // of a gate that lives for that action.
    static constexpr Origin kUserTap{.mainFrame = true, .userAction = 1};

    // Whether `url` is well formed and of a scheme that may be handed over.
    static bool isAllowedURL(std::string_view url);
    // Whether a web link belongs to another application: a map link, or a video on the video site.
    static bool belongsToAnotherApplication(std::string_view url);
    // Hands `url` from a user's tap to the platform when its scheme allows; whether it did.
    static bool handOffUserTap(const std::string& url);

    // Whether `url` may be handed over from `origin` now; nothing is spent or logged.
    Verdict check(std::string_view url, const Origin& origin) const;
    // Hands `url` to the platform when `check` allows and spends the origin's user action;
    // otherwise logs the refusal (once per scheme and reason). Whether it was handed over.
    bool handOff(const std::string& url, const Origin& origin);
    // `handOff` in two steps, for a link that is resolved before it goes: `reserve` checks and
    // spends as `handOff` does without handing anything over; `handOffReserved` later hands over
    // the resolved URL of a reservation when its scheme allows.
    bool reserve(std::string_view url, const Origin& origin);
    bool handOffReserved(const std::string& url);

  private:
    void logRefusal(std::string_view url, Verdict verdict);

    std::optional<uint64_t> spentUserAction_;
    std::set<std::pair<std::string, Verdict>> loggedRefusals_;
};

}  // namespace velmo
