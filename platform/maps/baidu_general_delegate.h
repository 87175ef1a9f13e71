#pragma once
// The Baidu map kit's general delegate: the kit tells it the state of its
// network and of its key's permission (0: fine, otherwise the kit's error).

namespace platform::maps {

class BaiduGeneralDelegate {
public:
    virtual ~BaiduGeneralDelegate() = default;
    virtual void onGetNetworkState(int /*state*/) {}
    virtual void onGetPermissionState(int /*state*/) {}
};

}  // namespace platform::maps
