#include "api/managers/zv_app_state_port.h"

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/user/user_model.h"

namespace {

// The one place where the managers meet the app hub.
class HubPort final : public ZVAppStatePort {
public:
    void removeLogin() override {
        ZVAppInstance::removeLogin();
        // No later request may go out as the signed-out user.
        UserModel::shareUserModel()->clear();
    }
    bool setUserId(const Json& userId) override { return ZVAppInstance::setUserId(userId); }
};

std::shared_ptr<ZVAppStatePort>& slot() {
    static std::shared_ptr<ZVAppStatePort> port = std::make_shared<HubPort>();
    return port;
}

}  // namespace

ZVAppStatePort& ZVAppStatePort::current() { return *slot(); }

void ZVAppStatePort::install(std::shared_ptr<ZVAppStatePort> port) {
    slot() = port ? std::move(port) : std::make_shared<HubPort>();
}
