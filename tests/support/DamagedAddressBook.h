#pragma once

// Address books in trouble, for the tests of whatever reads or writes one: a book whose file has a
// damaged page in the middle of its records, a book held by another writer, and a file-size limit
// that makes every write fail as on a full disk. Header-only; main thread.

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/services/AddressBook.h"

namespace velmo::test {

// Writes `count` organization records ("Organization 1", …) with notes long enough to fill many
// pages, then overwrites one page three quarters into the file with junk: a scan reads the first
// records and then meets the damaged page.
inline void writeAddressBookWithDamagedPage(const std::string& path, int count = 301) {
    {
        auto book = kit::AddressBook::open(path, kit::AddressBook::IfMissing::Create);
        for (int i = 1; i <= count; ++i) {
            kit::AddressBookRecord record;
            record.kind = kit::PersonKind::Organization;
            record.organization = "Organization " + std::to_string(i);
            record.note = std::string(200, char('a' + i % 26));
            book->addRecord(record);
        }
        book->save();
    }
    constexpr std::uintmax_t kPageSize = 4096;
    const std::uintmax_t pages = std::filesystem::file_size(path) / kPageSize;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(pages * 3 / 4 * kPageSize));
    const std::string junk(kPageSize, '\xA5');
    file.write(junk.data(), std::streamsize(junk.size()));
}

// Holds an exclusive lock on the address book at `path` for its lifetime, as another process
// writing it would.
class AddressBookLock {
  public:
    explicit AddressBookLock(const std::string& path) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        db_.reset(db);
        locked_ = sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool locked() const { return locked_; }

  private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Closer> db_;
    bool locked_ = false;
};

// Makes every write that extends a file fail (EFBIG, with SIGXFSZ ignored) for its lifetime, as a
// full disk would; works for root too.
class NoRoomForFiles {
  public:
    NoRoomForFiles() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomForFiles() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }
    NoRoomForFiles(const NoRoomForFiles&) = delete;
    NoRoomForFiles& operator=(const NoRoomForFiles&) = delete;

  private:
    struct rlimit saved_ {};
    sighandler_t savedHandler_;
};

}  // namespace velmo::test
