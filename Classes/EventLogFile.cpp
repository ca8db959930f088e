/*
 * Appends events as one JSON object per line. open creates the file, write formats and flushes
 * each line, and a write or flush failure sets a flag that stays set.
 */
#include "Classes/EventLogFile.h"

#include <cmath>

#include "json/CJSONSerializer.h"

namespace torvane {

std::shared_ptr<EventLogFile> EventLogFile::open(const std::string& path) {
    // The "e" in the mode opens the file close-on-exec on glibc; the unique_ptr closes it with
    // fclose.
    File file(std::fopen(path.c_str(), "ae"), std::fclose);
    if (!file) {
        return nullptr;
    }
    return std::shared_ptr<EventLogFile>(new EventLogFile(std::move(file)));
}

void EventLogFile::write(const kit::Event& event) {
    std::string text = line(event) + "\n";
    bool written = std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
    // Flushing after every line means a failure shows here rather than at close; failed_ is never
    // cleared.
    if (std::fflush(file_.get()) != 0 || !written) {
        failed_ = true;
    }
}

std::string EventLogFile::line(const kit::Event& event) {
    std::string out = "{\"t\":";
    // Rounded to three decimals: a t of 1.23456 is written as 1.235.
    velmo_json::CJSONSerializer::writeNumber(std::round(event.t * 1000) / 1000, out);
    out += ",\"type\":";
    velmo_json::CJSONSerializer::writeString(event.type, out);
    for (const auto& [name, value] : event.fields) {
        out += ',';
        velmo_json::CJSONSerializer::writeString(name, out);
        out += ':';
        velmo_json::CJSONSerializer::write(value, out);
    }
    out += '}';
    return out;
}

}  // namespace torvane
