/*
 * Rate-limits flex markup diagnostics. Each report first asks `holdsBack`, which lets the first
 * kMaxLines lines through to `kit::log` and only counts the rest; `finish` logs that count and
 * resets it. `logged_` is never reset, so once kMaxLines lines have been logged in this object's
 * life, later reports are only counted.
 */
#include "adclient/flex/VelmoFlexDiagnostics.h"

#include "adclient/flex/VelmoFlexMarkupPath.h"
#include "adclient/flex/VelmoFlexMarkupValues.h"
#include "kit/core/Log.h"

namespace velmo {

namespace {

constexpr size_t kMaxQuotedBytes = 64;

}  // namespace

bool VelmoFlexDiagnostics::holdsBack() {
    if (logged_ < kMaxLines) {
        ++logged_;
        return false;
    }
    ++heldBack_;
    return true;
}

void VelmoFlexDiagnostics::report(const VelmoFlexMarkupPath& where, std::string_view problem) {
    if (!holdsBack()) {
        kit::log("Velmo: flex " + where.text() + ": " + std::string(problem));
    }
}

void VelmoFlexDiagnostics::report(std::string_view where, std::string_view problem) {
    if (!holdsBack()) {
        kit::log("Velmo: flex " + std::string(where) + ": " + std::string(problem));
    }
}

void VelmoFlexDiagnostics::finish() {
    if (heldBack_ > 0) {
        kit::log("Velmo: flex: " + std::to_string(heldBack_) + " more diagnostics not logged");
    }
    heldBack_ = 0;
}

std::string VelmoFlexDiagnostics::limitReached(std::string_view kind, size_t limit, size_t skipped,
                                               std::string_view noun) {
    // For example, ("animation", 8, 1, "animation") gives "animation limit 8 reached, 1 animation
    // skipped". The plural only appends "s".
    return std::string(kind) + " limit " + std::to_string(limit) + " reached, " +
           std::to_string(skipped) + " " + std::string(noun) + (skipped == 1 ? "" : "s") +
           " skipped";
}

std::string VelmoFlexDiagnostics::quoted(std::string_view text) {
    // Cut to at most 64 bytes at a whole-character boundary. Control characters and DEL become
    // '?', and an ellipsis before the closing quote marks a cut.
    std::string shown(VelmoFlexMarkupValues::prefixOfWholeCharacters(text, kMaxQuotedBytes));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return '"' + shown + (shown.size() < text.size() ? "…\"" : "\"");
}

}  // namespace velmo
