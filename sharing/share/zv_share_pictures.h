#pragma once
// The pictures the share screens show by name: the share targets' icons
// ("path_m", "wechat_m", "qq_m", "qzone_m", "sina_weibo", each also with its
// chosen form: "path_m_s", "wechat_m_s", "qq_m_s", "qzone_m_s",
// "sina_weibo_m_s"), the eight mood faces by mood key ("xox", "soso", "easy",
// "cool", "hurt", "notbad", "nopro", "awesome"), the share thumbnail
// "share_group" and the app's logo "zelvo_logo". Drawn once at scale 2 and
// kept; nullptr for any other name. Main thread.
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

struct ZVSharePictures {
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
};
