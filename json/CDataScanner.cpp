/*
 * A byte scanner over one buffer, read left to right through current_, which stays between start_
 * and end_. setData can keep the buffer alive, and resetTo sets start, length, end and position.
 * Each scan method that returns bool moves current_ only when it returns true. When asked, it
 * passes back the matched bytes as UTF-8 text, or nullopt when they are not valid UTF-8.
 */
#include "json/CDataScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "kit/core/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo_json {

// Each character is cast to uint8_t before indexing, so bytes 128 to 255 mark their own slots
// instead of negative ones.
CDataScanner::CharacterSet::CharacterSet(std::string_view characters) {
    for (char character : characters) {
        members_[static_cast<uint8_t>(character)] = true;
    }
}

std::shared_ptr<CDataScanner> CDataScanner::create(Data data) {
    auto scanner = std::make_shared<CDataScanner>();
    scanner->setData(std::move(data));
    return scanner;
}

// The number characters are the ten digits, 'e', 'E', '-' and '.'.
CDataScanner::CDataScanner() : doubleCharacters_("0123456789eE-.") {}

void CDataScanner::setData(Data data) {
    // Setting the same non-null buffer again keeps the scan position instead of rewinding to the
    // start.
    if (data && data == data_) {
        return;
    }
    data_ = std::move(data);
    resetTo(data_ ? std::string_view(*data_) : std::string_view());
}

void CDataScanner::setBytes(std::string_view bytes) {
    // setBytes drops any held buffer, and the scanner only points at `bytes`, so the caller must
    // keep them alive while scanning.
    data_.reset();
    resetTo(bytes);
}

// Buffers beyond the 32-bit length are scanned as empty.
void CDataScanner::resetTo(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        bytes = {};
    }
    start_ = reinterpret_cast<const uint8_t*>(bytes.data());
    length_ = static_cast<uint32_t>(bytes.size());
    end_ = start_ + length_;
    current_ = start_;
}

void CDataScanner::setScanLocation(uint32_t location) {
    // A location past the end is clamped: 10 on a buffer of length 4 puts current_ at the end.
    current_ = start_ + std::min(location, length_);
}

std::optional<std::string> CDataScanner::remainingString() const {
    return decodeUTF8(remainingBytes());
}

char16_t CDataScanner::scanCharacter() {
    // Returns 0 at the end. Otherwise it returns one byte widened to char16_t, with no multi-byte
    // decoding.
    return current_ < end_ ? *current_++ : 0;
}

// Returns true on a match even when `string` is not valid UTF-8, in which case out gets nullopt.
bool CDataScanner::scanUTF8String(const char* string, std::optional<std::string>* out) {
    if (!scanString(string, nullptr)) {
        return false;
    }
    if (out) {
        *out = decodeUTF8(string);
    }
    return true;
}

bool CDataScanner::scanString(std::string_view string, std::optional<std::string>* out) {
    // An empty string always matches and moves nothing.
    if (!remainingBytes().starts_with(string)) {
        return false;
    }
    current_ += string.size();
    if (out) {
        *out = std::string(string);
    }
    return true;
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, std::optional<std::string>* out) {
    return scanRun(set, true, out);
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set,
                                             std::optional<std::string>* out) {
    return scanRun(set, false, out);
}

// With members true the run takes bytes in the set, and with false it takes bytes not in it. An
// empty run fails and leaves current_ where it was. A run can end inside a multi-byte sequence,
// and then out gets nullopt.
bool CDataScanner::scanRun(const CharacterSet& set, bool members, std::optional<std::string>* out) {
    const uint8_t* from = current_;
    while (current_ < end_ && set.contains(*current_) == members) {
        ++current_;
    }
    if (current_ == from) {
        return false;
    }
    if (out) {
        *out = decodeUTF8(bytesFrom(from));
    }
    return true;
}

bool CDataScanner::scanUpToString(std::string_view string, std::optional<std::string>* out) {
    std::string_view searched = remainingBytes();
    // The search stops at the first NUL in the remaining bytes, and a target that contains NUL
    // never matches. For remaining "ab\0cd", searching "cd" fails.
    searched = searched.substr(0, searched.find('\0'));
    size_t found = string.find('\0') == std::string_view::npos ? searched.find(string)
                                                               : std::string_view::npos;
    if (found == std::string_view::npos) {
        return false;
    }
    // current_ stops at the start of the match, not after it, so the match itself is left for the
    // next scan.
    current_ += found;
    if (out) {
        *out = decodeUTF8(searched.substr(0, found));
    }
    return true;
}

bool CDataScanner::scanNumber(double* out) {
    const uint8_t* from = current_;
    current_ = numberRunEnd();
    if (current_ == from) {
        return false;
    }
    if (out) {
        *out = numberValue(bytesFrom(from));
    }
    return true;
}

// Pretty-printed text has long runs of indentation: take them 16 bytes at a time.
void CDataScanner::skipWhitespaceRun() {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    // Bytes from \t to \r are those whose distance from \t, with the top bit flipped, is
    // below -123 as a signed byte.
    const __m128i controlLimit = _mm_set1_epi8(-123);
    // Full 16-byte chunks only. Any shorter tail goes to the byte loop below.
    while (end_ - current_ >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current_));
        __m128i control =
            _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(chunk, tab), flip), controlLimit);
        __m128i white = _mm_or_si128(_mm_cmpeq_epi8(chunk, space), control);
        // movemask sets a bit for each whitespace lane. Inverting and masking to 16 bits leaves
        // the other lanes, and ctz gives the index of the first of them.
        unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFF;
        if (others != 0) {
            current_ += __builtin_ctz(others);
            return;
        }
        current_ += 16;
    }
#endif
    while (current_ < end_ && isWhitespace(*current_)) {
        ++current_;
    }
}

double CDataScanner::numberValue(std::string_view run) {
    // signLength is 1 for a leading '-' and 0 otherwise.
    size_t signLength = !run.empty() && run[0] == '-';
    char first = run.size() > signLength ? run[signLength] : '\0';
    // Something other than a digit or '.' after the sign yields 0: "e5", "-" and "" all give 0.
    if (!((first >= '0' && first <= '9') || first == '.')) {
        return 0.0;
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    // On overflow or underflow, only the prefix that from_chars consumed is passed to kit's
    // helper.
    if (error == std::errc::result_out_of_range) {
        return kit::outOfRangeDecimalValue(run.substr(0, static_cast<size_t>(end - run.data())));
    }
    // Trailing bytes after the parsed prefix are ignored, so "1.5-2" gives 1.5. Any other parse
    // error gives 0.
    return error == std::errc() ? value : 0.0;
}

// Valid bytes are copied out as they are, and invalid UTF-8 yields nullopt.
std::optional<std::string> CDataScanner::decodeUTF8(std::string_view bytes) {
    if (!kit::isValidUTF8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

}  // namespace velmo_json
