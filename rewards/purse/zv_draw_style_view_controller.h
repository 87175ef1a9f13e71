#pragma once
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class ZVDrawRewardViewController;

// The first screen of a withdrawal: how the money is paid out (phone credit,
// Alipay, QQ; each needs a phone number bound to the account) or the app
// mall's exchange page in its place. Keeps one form per payout style and
// hands it this screen's money type and the screen the withdrawal began on.
// Main thread.
class ZVDrawStyleViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVDrawStyleViewController";

    ZVDrawStyleViewController();
    static void registerScreen();

    int moneyType() const { return moneyType_; }
    void setMoneyType(int type) { moneyType_ = type; }
    // Where the success page of a withdrawal returns to.
    std::weak_ptr<platform::ui::ViewController> originScreen;

    std::shared_ptr<platform::ui::Label> mTitleLabel, phoneBalanceTitleLabel, alipayBalanceTitleLabel,
        qqBalanceTitleLabel, zelvoMallTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, photoBtn, alipayBtn, qqBtn, mallBtn;
    std::shared_ptr<platform::ui::View> mallView, goodsPoint;
    std::shared_ptr<platform::ui::ImageView> goodsIV;
    std::shared_ptr<ZVDrawRewardViewController> phoneStyleVC, alipayStyleVC, qqStyleVC;

    void phoneStyleClick();
    void alipayStyleClick();
    void qqStyleClick();
    void mallClick();
    void goBack() override;
    void refreshViewWithDrawMoneyStyle();
    // The mall entry's product picture from the mall endpoint (request number
    // 1): the first icon of the first product goes into `goodsIV`. No step of
    // the screen asks for it; the layout's picture stays until something does.
    void getProductIcon();
    void msGetProductIconFinished(const MSBaseResult& result);
    void msBindHttpNotifycation() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;

private:
    void openForm(int drawStyle);
    int moneyType_ = 0;
};
