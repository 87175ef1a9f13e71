#pragma once
// What both invitation screens are made of: the green title bar with its
// back button, the search row, the block of invitation targets and the post
// of the screen's own invitation to each target.
#include <memory>
#include <string>

#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_title_bar.h"
#include "social/invite/zv_invite_share.h"  // and the picture and view classes it declares

class ZVInviteScreen : public ZVBaseViewController, public platform::ui::TextFieldDelegate {
public:
    static constexpr double kTitleBarHeight = ZVTitleBar::kHeight;

    // ---- actions
    virtual void actionSearch() = 0;
    void inviteWechatFriend() { postTo("wxsession"); }
    void inviteByWechatCircle() { postTo("wxtimeline"); }
    void inviteQQFriend() { postTo("qq"); }
    void inviteByQQZone() { postTo("qzone"); }
    void addAddressFriend();
    bool textFieldShouldReturn(platform::ui::TextField&) override;

    std::string inviteUrlStr, inviteTitle, inviteContent;
    std::shared_ptr<platform::gfx::Image> iconImage;

    // ---- outlets
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::View> inviteBackView, searchBackView;
    std::shared_ptr<platform::ui::TextField> searchTF;
    std::shared_ptr<platform::ui::Button> searchBtn;
    ZVInviteTargetRows targets;

protected:
    // The bar across the top of the view, `width` wide, with the back button
    // and `mTitleLabel`.
    void buildTitleBar();
    // `searchBackView` at `y` in `parent`: the field and its search button.
    void buildSearchRow(platform::ui::View& parent, double y, double width, double buttonCornerRadius);
    // `inviteBackView` at `y` in `parent` with the target rows, each button
    // bound to its action.
    void buildTargets(platform::ui::View& parent, double y, double width);

private:
    void postTo(const std::string& target);
};
