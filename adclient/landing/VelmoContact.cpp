/*
 * Carries a business card between click responses and the address book. initWithDictionary() keeps
 * the response's typed fields, addressBookRecord() turns them into an organization record, and
 * saveToAddressBook() replaces every record of that organization in one save. When the card names
 * an image, a successful save starts its download, and a picture that arrives triggers a second
 * save that writes the record again with the image; removal and reading back use the same
 * organization match.
 */
#include "adclient/landing/VelmoContact.h"

#include "adclient/landing/VelmoServerText.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoLocalizer.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/graphics/Image.h"
#include "kit/services/AddressBook.h"
#include "kit/ui/controls/AlertView.h"

namespace velmo {

namespace {

namespace ContactKey = VelmoAdNetwork::ContactKey;

// The alert's message when a card could not be written (a key of the strings tables).
constexpr const char* kSaveFailedMessage = "Couldn't add %@ to your Address Book.";

// A missing key and a non-text value both give nothing.
std::optional<std::string> stringFor(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isString() ? std::optional<std::string>(std::string(value->asString()))
                                      : std::nullopt;
}

std::optional<kit::Value> dictionaryFor(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isDictionary() ? std::optional<kit::Value>(*value) : std::nullopt;
}

// The entries of a label → value dictionary whose values have the type the address book keeps
// (text, or dictionaries for postal addresses), in the dictionary's order.
std::optional<kit::MultiValue> multiValueFrom(const std::optional<kit::Value>& dictionary,
                                              bool ofDictionaries) {
    if (!dictionary) {
        return std::nullopt;
    }
    kit::MultiValue values;
    dictionary->forEachEntry([&](std::string_view label, const kit::Value& value) {
        if (ofDictionaries ? value.isDictionary() : value.isString()) {
            values.push_back({std::string(label), value});
        }
    });
    return values;
}

// An empty list becomes nothing rather than an empty dictionary, so a record without phones reads
// back as no phone numbers.
std::optional<kit::Value> dictionaryFrom(const std::optional<kit::MultiValue>& values) {
    if (!values || values->empty()) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, kit::Value>> entries;
    for (const auto& entry : *values) {
        entries.emplace_back(entry.label, entry.value);
    }
    return kit::Value::dictionary(std::move(entries));
}

// Matches only organization records with exactly this name; person records naming the same
// organization are left alone.
bool isOrganizationNamed(const kit::AddressBookRecord& record, const std::string& organization) {
    return record.kind == kit::PersonKind::Organization && record.organization == organization;
}

}  // namespace

std::shared_ptr<VelmoContact> VelmoContact::create() {
    return std::shared_ptr<VelmoContact>(new VelmoContact);
}

// Each field is kept only when it has the expected type; a mistyped field is dropped without a log
// line.
std::shared_ptr<VelmoContact> VelmoContact::initWithDictionary(const kit::Value& dictionary) {
    auto contact = create();
    contact->organization_ = stringFor(dictionary, ContactKey::kOrganization);
    contact->phoneNumbers_ = dictionaryFor(dictionary, ContactKey::kPhoneNumbers);
    contact->emailAddresses_ = dictionaryFor(dictionary, ContactKey::kEmailAddresses);
    contact->addresses_ = dictionaryFor(dictionary, ContactKey::kAddresses);
    contact->links_ = dictionaryFor(dictionary, ContactKey::kLinks);
    contact->note_ = stringFor(dictionary, ContactKey::kNote);
    contact->imageLocation_ = stringFor(dictionary, ContactKey::kImage);
    return contact;
}

VelmoContact::~VelmoContact() {
    if (imageDownload_) {
        imageDownload_->cancel();
    }
}

void VelmoContact::addToAddressBook() {
    // The image is fetched only after a successful save. When it arrives this runs again: the save
    // replaces the first record with one that has the image, and the download call returns early
    // because image_ is now set.
    if (saveToAddressBook() && imageLocation_) {
        downloadContactImageAndAddToAddressBook();
    }
}

bool VelmoContact::saveToAddressBook() {
    if (!organization_) {
        return false;
    }
    // The old records go and the new one comes in the same transaction, so a failure in between
    // never leaves the organization without a record; a book that cannot be read gets nothing.
    kit::Error error;
    auto book = kit::AddressBook::create(&error);
    auto record = addressBookRecord();
    // Each step runs only if the one before succeeded, and all share error, so the report
    // describes the step that failed; finding no old record still succeeds because only
    // has_value() is checked.
    bool saved = book && removeOrganizationRecords(*organization_, *book, &error).has_value() &&
                 book->addRecord(record, &error) && book->save(&error);
    if (!saved) {
        reportSaveFailure(error);
        return false;
    }
    kit::log("Added contact " + *organization_ + " to the address book.");
    kit::EventLog::record(kit::EventType::AddressBookSave, [&] {
        return kit::Event::Fields{{"organization", kit::Value(*organization_)}};
    });
    return true;
}

kit::AddressBookRecord VelmoContact::addressBookRecord() const {
    kit::AddressBookRecord record;
    record.kind = kit::PersonKind::Organization;
    record.organization = organization_;
    record.phones = multiValueFrom(phoneNumbers_, false);
    record.emails = multiValueFrom(emailAddresses_, false);
    record.addresses = multiValueFrom(addresses_, true);
    record.urls = multiValueFrom(links_, false);
    record.note = note_;
    // Empty until a download has delivered a picture.
    record.imageData = image_;
    return record;
}

void VelmoContact::reportSaveFailure(const kit::Error& error) const {
    // Only reached after the organization check in saveToAddressBook(), so organization_ holds a
    // value here.
    const std::string reason = error.description.value_or("unknown error");
    kit::log("Could not add contact " + *organization_ + " to the address book: " + reason);
    kit::EventLog::record(kit::EventType::AddressBookFailed, [&] {
        return kit::Event::Fields{{"organization", kit::Value(*organization_)},
                                  {"reason", kit::Value(reason)}};
    });
    auto& localizer = VelmoLocalizer::sharedLocalizer();
    // The name is shortened to kMaximumNameBytes before formatting, and the whole message is
    // shortened again for the alert.
    auto message = velmoStringWithFormat(localizer.localizedStringForKey(kSaveFailedMessage),
                                         velmoAlertText(*organization_, kMaximumNameBytes));
    kit::AlertView::create(localizer.localizedStringForKey("Whoops"), velmoAlertText(message), {},
                           localizer.localizedStringForKey("Ok"), {})
        ->show();
}

std::optional<bool> VelmoContact::removeOrganizationRecords(const std::string& organization,
                                                            kit::AddressBook& book,
                                                            kit::Error* error) {
    // Returns nothing when the list cannot be read or a removal fails, stopping at the first
    // failure; otherwise whether any record matched. Nothing is saved here.
    auto records = book.copyArrayOfAllPeople(error);
    if (!records) {
        return std::nullopt;
    }
    bool removed = false;
    for (const auto& record : *records) {
        if (isOrganizationNamed(record, organization)) {
            kit::log("Address " + organization +
                     " is already in the address book.  Erasing the old entry before adding the "
                     "new one.");
            if (!book.removeRecord(record.recordID, error)) {
                return std::nullopt;
            }
            removed = true;
        }
    }
    return removed;
}

bool VelmoContact::deleteContact(const std::string& organization, kit::AddressBook& book) {
    kit::Error error;
    auto removed = removeOrganizationRecords(organization, book, &error);
    // Saving only when something changed means an absent organization costs no write; any failure
    // reverts the book so partial removals are discarded.
    if (!removed || (book.hasUnsavedChanges() && !book.save(&error))) {
        book.revert();
        kit::log("Error removing old contact " + organization +
                 " from the address book:  " + error.description.value_or(""));
        return false;
    }
    // false both on failure and when no record matched.
    return *removed;
}

bool VelmoContact::removeFromAddressBook() {
    auto book = kit::AddressBook::create();
    // false without an organization or when the book cannot be opened.
    return organization_ && book && deleteContact(*organization_, *book);
}

std::shared_ptr<VelmoContact> VelmoContact::initWithAddressBookEntryForOrganization(
    const std::string& organization) {
    auto book = kit::AddressBook::create();
    auto records = book ? book->copyArrayOfAllPeople() : std::nullopt;
    if (!records) {
        return nullptr;
    }
    // The first matching record wins; its image is not read back.
    for (const auto& record : *records) {
        if (!isOrganizationNamed(record, organization)) {
            continue;
        }
        auto contact = create();
        contact->organization_ = record.organization;
        contact->phoneNumbers_ = dictionaryFrom(record.phones);
        contact->emailAddresses_ = dictionaryFrom(record.emails);
        contact->addresses_ = dictionaryFrom(record.addresses);
        contact->links_ = dictionaryFrom(record.urls);
        contact->note_ = record.note;
        return contact;
    }
    return nullptr;
}

void VelmoContact::downloadContactImageAndAddToAddressBook() {
    // Returns when there is nothing to fetch, a picture is already kept, or a download is running.
    if (!imageLocation_ || image_ || imageDownload_) {
        return;
    }
    auto self = shared_from_this();
    imageDownload_ = VelmoURLDownload::create();
    imageDownload_->setDelegate(self, &VelmoContact::contactImageDownloadDidSucceed,
                                &VelmoContact::contactImageDownloadDidFail);
    // Keeps the contact alive until the download ends, even if its alert is gone.
    selfWhileDownloading_ = self;
    imageDownload_->loadContentsOfURLAtString(*imageLocation_);
}

void VelmoContact::contactImageDownloadDidSucceed(VelmoURLDownload& download) {
    auto protect = shared_from_this();
    // Only a picture goes into the record; an error page served as a success does not.
    const auto& data = download.data();
    if (data && kit::Image::imageWithData(*data)) {
        image_ = *data;
        addToAddressBook();
    }
    finishImageDownload();
}

void VelmoContact::contactImageDownloadDidFail(VelmoURLDownload&) {
    auto protect = shared_from_this();
    finishImageDownload();
}

void VelmoContact::finishImageDownload() {
    // Runs after the success handler's second save, so the download is cleared only once that save
    // is done; protect in both callers keeps the contact alive as the self-reference goes.
    if (auto download = std::exchange(imageDownload_, nullptr)) {
        download->cancel();
    }
    selfWhileDownloading_.reset();
}

}  // namespace velmo
