#pragma once
#include <memory>

namespace platform::net {
class FormRequest;
}

// What the older request layer asks of a delegate that is a screen: whether stored
// answers may be used for its requests, and to take each request it starts
// for the screen, so the screen can cancel them (clearing their delegate)
// when it disappears. The base screen implements it over its isCanCache and
// reqList; the layer finds it on a delegate with dynamic_cast.
class ZVRequestOwner {
public:
    virtual ~ZVRequestOwner() = default;
    virtual bool requestOwnerIsCanCache() const = 0;
    virtual void requestOwnerAddRequest(std::shared_ptr<platform::net::FormRequest> request) = 0;
};
