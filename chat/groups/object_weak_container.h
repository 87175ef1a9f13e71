#pragma once
#include <memory>
#include <mutex>

// A process-wide holder of one object held weakly: it reads as nothing once
// the object is gone. The public group list puts itself here when its view
// loads, so the holder names the list loaded last.
class ObjectWeakContainer {
public:
    static ObjectWeakContainer& sharedInstance();

    std::shared_ptr<void> obj() const;
    void setObj(std::weak_ptr<void> obj);

private:
    ObjectWeakContainer() = default;
    mutable std::mutex mutex_;
    std::weak_ptr<void> obj_;
};
