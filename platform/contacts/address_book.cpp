/*
 * Holds one in-memory address book whose state is guarded by a mutex. A request settles the
 * authorization under the lock and wraps its completion in a closure that hands it to a background
 * queue. That closure runs at once or waits in a list until the answers are released.
 */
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
    std::function<void()> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The planned answer counts only while undecided: after a denial, setUserWillGrant(true)
        // changes nothing until reset() or setAuthorization().
        if (authorization_ == Authorization::NotDetermined)
            authorization_ = userWillGrant_ ? Authorization::Authorized : Authorization::Denied;
        granted = authorization_ == Authorization::Authorized;
        // The decision is captured now, so a held answer keeps it even if the authorization
        // changes before release.
        answer = [completion = std::move(completion), granted] {
            GlobalQueue::defaultPriority().async([completion, granted] {
                if (completion) completion(granted);
            });
        };
        if (holding_) {
            // Stored under the same lock as the check, so a release cannot slip in between and
            // leave this answer waiting.
            held_.push_back(std::move(answer));
            return;
        }
    }
    answer();
}

void AddressBook::holdAnswers() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

void AddressBook::releaseAnswers() {
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        // Taken out under the lock and run after it, in the order of the requests.
        answers.swap(held_);
    }
    for (auto& a : answers) a();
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
    // Must come before the lock, since it takes the same non-recursive mutex.
    releaseAnswers();
    std::lock_guard<std::mutex> lock(mutex_);
    authorization_ = Authorization::NotDetermined;
    userWillGrant_ = true;
    people_.clear();
}

}  // namespace platform::contacts
