#include "platform/contacts/address_book.h"

#include "platform/runtime/dispatch.h"

namespace platform::contacts {

AddressBook& AddressBook::shared() {
    static AddressBook book;
    return book;
}

Authorization AddressBook::authorization() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return authorization_;
}

void AddressBook::setAuthorization(Authorization a) {
    std::lock_guard<std::mutex> lock(mutex_);
    authorization_ = a;
}

void AddressBook::setUserWillGrant(bool grant) {
    std::lock_guard<std::mutex> lock(mutex_);
    userWillGrant_ = grant;
}

void AddressBook::requestAccess(AccessCompletion completion) {
    bool granted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (authorization_ == Authorization::NotDetermined)
            authorization_ = userWillGrant_ ? Authorization::Authorized : Authorization::Denied;
        granted = authorization_ == Authorization::Authorized;
    }
    GlobalQueue::defaultPriority().async([completion = std::move(completion), granted] {
        if (completion) completion(granted);
    });
}

std::vector<Person> AddressBook::people() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (authorization_ != Authorization::Authorized) return {};
    return people_;
}

void AddressBook::setPeople(std::vector<Person> people) {
    std::lock_guard<std::mutex> lock(mutex_);
    people_ = std::move(people);
}

void AddressBook::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    authorization_ = Authorization::NotDetermined;
    userWillGrant_ = true;
    people_.clear();
}

}  // namespace platform::contacts
