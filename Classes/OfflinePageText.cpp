/*
 * Picks the offline page's text. forFailure maps an optional failure code to one of five reasons,
 * and the preferred languages to one of four built-in translations. It returns that translation's
 * title, reason sentence and retry label. preferredLanguages supplies the language list from user
 * defaults.
 */
#include "Classes/OfflinePageText.h"

#include <algorithm>
#include <array>

#include "kit/core/UserDefaults.h"

namespace torvane {

namespace {

// The order matters: each value is cast to an index into Translation::reasons.
enum class Reason { CannotConnect, TimedOut, HostNotFound, PageEnded, Other };

struct Translation {
    std::string_view language;
    std::string_view title;
    std::string_view retry;
    // By Reason.
    std::array<std::string_view, 5> reasons;
};

// English comes first and is the fallback when no language matches; each reasons array lists its
// sentences in Reason order.
constexpr std::array kTranslations = {
    Translation{"en",
                "You are offline",
                "Retry",
                {"Could not connect to the server.", "The server took too long to answer.",
                 "The server could not be found.", "The page stopped working.",
                 "The page could not be loaded."}},
    Translation{"de",
                "Keine Verbindung",
                "Erneut versuchen",
                {"Der Server ist nicht erreichbar.", "Der Server hat zu lange nicht geantwortet.",
                 "Der Server wurde nicht gefunden.", "Die Seite funktioniert nicht mehr.",
                 "Die Seite konnte nicht geladen werden."}},
    Translation{"fr",
                "Vous êtes hors ligne",
                "Réessayer",
                {"Impossible de se connecter au serveur.",
                 "Le serveur a mis trop de temps à répondre.", "Le serveur est introuvable.",
                 "La page a cessé de fonctionner.", "La page n'a pas pu être chargée."}},
    Translation{"es",
                "Sin conexión",
                "Reintentar",
                {"No se pudo conectar con el servidor.",
                 "El servidor tardó demasiado en responder.", "No se encontró el servidor.",
                 "La página dejó de funcionar.", "No se pudo cargar la página."}},
};

Reason reasonFor(std::optional<long> code) {
    // No code at all counts as the page ending rather than as a network error.
    if (!code) {
        return Reason::PageEnded;
    }
    switch (*code) {
        case -1004:  // cannot connect to host
        case -1005:  // connection lost
        case -1009:  // not connected to the internet
            return Reason::CannotConnect;
        case -1001:
            return Reason::TimedOut;
        case -1003:
            return Reason::HostNotFound;
        // Any other code gets the generic could-not-load sentence.
        default:
            return Reason::Other;
    }
}

const Translation& translationFor(const std::vector<std::string>& languages) {
    for (const std::string& language : languages) {
        auto found = std::find_if(kTranslations.begin(), kTranslations.end(),
                                  [&](const Translation& t) { return t.language == language; });
        if (found != kTranslations.end()) {
            return *found;
        }
    }
    // An empty list, or one with no match, gives English.
    return kTranslations.front();
}

}  // namespace

OfflinePageText OfflinePageText::forFailure(std::optional<long> code,
                                            const std::vector<std::string>& languages) {
    const Translation& translation = translationFor(languages);
    return {std::string(translation.title),
            std::string(translation.reasons[static_cast<size_t>(reasonFor(code))]),
            std::string(translation.retry)};
}

std::vector<std::string> OfflinePageText::preferredLanguages() {
    return kit::UserDefaults::standardUserDefaults()
        .stringArrayForKey("AppleLanguages")
        .value_or(std::vector<std::string>{});
}

}  // namespace torvane
