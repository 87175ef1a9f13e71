#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::contacts {

struct Person {
    std::string firstName;
    std::string lastName;
    std::vector<std::string> phones;  // as the user typed them
};

enum class Authorization { NotDetermined, Authorized, Denied };

// The device's address book. Access is asked for once; the answer arrives
// on a thread of the platform's choosing (a background queue here, as on
// the phone), never inside the request call. The people are kept in memory;
// tests and the device fill them.
class AddressBook {
public:
    using AccessCompletion = std::function<void(bool granted)>;

    static AddressBook& shared();

    // What the user answers when asked (and the state after asking).
    Authorization authorization() const;
    void setAuthorization(Authorization a);
    // What the user will answer the first time (NotDetermined): granted or not.
    void setUserWillGrant(bool grant);

    // Asks (or answers at once when already decided) on a background thread.
    void requestAccess(AccessCompletion completion);
    // Every person; empty unless access was granted.
    std::vector<Person> people() const;

    void setPeople(std::vector<Person> people);
    void reset();

    // The answer of the access prompt waits until released, as while the
    // user reads the prompt; release hands every waiting answer to the
    // background thread. reset() releases too.
    void holdAnswers();
    void releaseAnswers();

private:
    mutable std::mutex mutex_;
    Authorization authorization_ = Authorization::NotDetermined;
    bool userWillGrant_ = true;
    std::vector<Person> people_;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
};

}  // namespace platform::contacts
