#include "foundation/hubs/zv_manager_registry.h"

#include <map>
#include <mutex>

namespace {

// Registrations run during static initialisation, in any order: the table is
// made on first use.
struct Table {
    std::mutex mutex;
    std::map<std::string, ZVManagerRegistry::Factory, std::less<>> factories;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

void ZVManagerRegistry::registerFactory(const std::string& className, Factory factory) {
    std::lock_guard<std::mutex> lock(table().mutex);
    if (factory) table().factories[className] = factory;
    else table().factories.erase(className);
}

void ZVManagerRegistry::unregisterFactory(const std::string& className) { registerFactory(className, nullptr); }

bool ZVManagerRegistry::hasFactory(const std::string& className) {
    std::lock_guard<std::mutex> lock(table().mutex);
    return table().factories.count(className) != 0;
}

std::shared_ptr<void> ZVManagerRegistry::make(const std::string& className) {
    Factory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        auto it = table().factories.find(className);
        if (it != table().factories.end()) factory = it->second;
    }
    // Made outside the lock: a manager's constructor may ask for another one.
    return factory ? factory() : nullptr;
}
