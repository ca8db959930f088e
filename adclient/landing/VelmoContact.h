#pragma once

// A business card from a click response and what the ad client does with it in the address book:
// write it as an organization record (replacing earlier records of the same organization), fetch
// its picture and write it again with it, remove it, read it back. Each save records an
// "address-book-save" event with the organization; a save that fails writes nothing, logs why,
// records "address-book-failed" and tells the user in an alert. While its picture downloads the
// card keeps itself alive. Owned by its contacts alert; main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace kit {
class AddressBook;
struct AddressBookRecord;
struct Error;
}  // namespace kit

namespace velmo {

class VelmoURLDownload;

class VelmoContact : public std::enable_shared_from_this<VelmoContact> {
  public:
    // An organization name longer than this is cut in alerts.
    static constexpr size_t kMaximumNameBytes = 128;

    static std::shared_ptr<VelmoContact> create();
    // A card from a click response's "contact" dictionary; keys of the wrong type are ignored.
    static std::shared_ptr<VelmoContact> initWithDictionary(const kit::Value& dictionary);
    // The first organization record with that name read back, or nullptr.
    static std::shared_ptr<VelmoContact> initWithAddressBookEntryForOrganization(
        const std::string& organization);
    ~VelmoContact();

    // Removes every organization record named `organization` and saves; true when the last
    // removal succeeded, false (with a log line) when the book could not be read or saved.
    static bool deleteContact(const std::string& organization, kit::AddressBook& book);

    void addToAddressBook();
    // True when the record was written.
    bool saveToAddressBook();
    void downloadContactImageAndAddToAddressBook();
    bool removeFromAddressBook();
    void contactImageDownloadDidSucceed(VelmoURLDownload& download);
    void contactImageDownloadDidFail(VelmoURLDownload& download);

    const std::optional<std::string>& organization() const { return organization_; }
    void setOrganization(std::optional<std::string> value) { organization_ = std::move(value); }
    // Dictionaries of label → string (addresses: label → dictionary).
    const std::optional<kit::Value>& phoneNumbers() const { return phoneNumbers_; }
    void setPhoneNumbers(std::optional<kit::Value> value) { phoneNumbers_ = std::move(value); }
    const std::optional<kit::Value>& emailAddresses() const { return emailAddresses_; }
    void setEmailAddresses(std::optional<kit::Value> value) { emailAddresses_ = std::move(value); }
    const std::optional<kit::Value>& addresses() const { return addresses_; }
    void setAddresses(std::optional<kit::Value> value) { addresses_ = std::move(value); }
    const std::optional<kit::Value>& links() const { return links_; }
    void setLinks(std::optional<kit::Value> value) { links_ = std::move(value); }
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> value) { note_ = std::move(value); }
    const std::optional<std::string>& imageLocation() const { return imageLocation_; }
    void setImageLocation(std::optional<std::string> value) { imageLocation_ = std::move(value); }
    const std::optional<std::string>& image() const { return image_; }
    void setImage(std::optional<std::string> value) { image_ = std::move(value); }

  private:
    VelmoContact() = default;
    // Removes the organization's records without saving: whether one was removed, or nothing
    // (and *error) when the book cannot be read or a removal fails.
    static std::optional<bool> removeOrganizationRecords(const std::string& organization,
                                                         kit::AddressBook& book, kit::Error* error);
    kit::AddressBookRecord addressBookRecord() const;
    void reportSaveFailure(const kit::Error& error) const;
    void finishImageDownload();

    std::optional<std::string> organization_;
    std::optional<kit::Value> phoneNumbers_;
    std::optional<kit::Value> emailAddresses_;
    std::optional<kit::Value> addresses_;
    std::optional<kit::Value> links_;
    std::optional<std::string> note_;
    std::optional<std::string> imageLocation_;
    std::optional<std::string> image_;
    std::shared_ptr<VelmoURLDownload> imageDownload_;
    // Held while the picture downloads.
    std::shared_ptr<VelmoContact> selfWhileDownloading_;
};

}  // namespace velmo
