#pragma once

// A fresh documents folder for one benchmark run: created and exported as TORVANE_DOCUMENTS on
// construction (before the client's caches first ask for it), removed with its contents on
// destruction. Owned by main; main thread.

#include <string>

class TemporaryDocuments {
  public:
    TemporaryDocuments();
    ~TemporaryDocuments();
    TemporaryDocuments(const TemporaryDocuments&) = delete;
    TemporaryDocuments& operator=(const TemporaryDocuments&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
