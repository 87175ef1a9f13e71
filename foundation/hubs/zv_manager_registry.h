#pragma once
#include <memory>
#include <string>

// Factories of the per-user endpoint managers (ZVSportMgr, ZVBindMgr, ...),
// whose library sits above the foundation. Each manager's source file
// registers its class once:
//
//   ZV_REGISTER_ENDPOINT_MANAGER(ZVSportMgr);
//
// and ZVUserInstance::sportMgr() makes the one instance on first use. A class
// without a registered factory gives nullptr (and an ERROR log line).
class ZVManagerRegistry {
public:
    using Factory = std::shared_ptr<void> (*)();

    // A later registration under the same name replaces the earlier one.
    static void registerFactory(const std::string& className, Factory factory);
    static void unregisterFactory(const std::string& className);
    static bool hasFactory(const std::string& className);
    // A new instance of the class, or nullptr when none is registered.
    static std::shared_ptr<void> make(const std::string& className);
};

template <class T>
struct ZVManagerRegistration {
    explicit ZVManagerRegistration(const char* className) {
        ZVManagerRegistry::registerFactory(className,
                                           []() -> std::shared_ptr<void> { return std::make_shared<T>(); });
    }
};

// At namespace scope in the manager's source file (the one holding its
// constructor, so that any program using the manager links the registration).
#define ZV_REGISTER_ENDPOINT_MANAGER(T) \
    static const ::ZVManagerRegistration<T> zvEndpointManagerRegistration_##T(#T)
