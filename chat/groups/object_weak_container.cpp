#include "chat/groups/object_weak_container.h"

#include <utility>

ObjectWeakContainer& ObjectWeakContainer::sharedInstance() {
    // Made once, safely from any thread, and kept for the process.
    static ObjectWeakContainer* const shared = new ObjectWeakContainer();
    return *shared;
}

std::shared_ptr<void> ObjectWeakContainer::obj() const {
    std::lock_guard lock(mutex_);
    return obj_.lock();
}

void ObjectWeakContainer::setObj(std::weak_ptr<void> obj) {
    std::lock_guard lock(mutex_);
    obj_ = std::move(obj);
}
