#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class UserModel;

// The withdrawal form of one payout style (0 phone credit, 1 Alipay, 2 QQ)
// for one money type (0 red-packet money, 1 cash). Red-packet money is taken
// in fixed amounts; cash is the amount typed (an amount button writes its
// figure into the field), read exactly in fen, so the amount sent is the one
// shown. The account is typed twice. The minimum and the wallet manager's
// balance are checked before one request goes out; only the answer to this
// form's own request is taken, once. A success lowers the wallet manager's
// total and shows the success page. Main thread.
class ZVDrawRewardViewController : public ZVBaseViewController,
                                   public platform::ui::TextFieldDelegate,
                                   public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "ZVDrawRewardViewController";
    enum DrawStyle : int { kPhone = 0, kAlipay = 1, kQQ = 2 };
    enum MoneyType : int { kRedPacketMoney = 0, kCash = 1 };
    static constexpr std::int64_t kMinRedPacketFen = 1000, kMinCashFen = 100;

    ZVDrawRewardViewController();
    static void registerScreen();

    int drawStyle() const { return drawStyle_; }
    void setDrawStyle(int style) { drawStyle_ = style; }
    int moneyType() const { return moneyType_; }
    void setMoneyType(int type) { moneyType_ = type; }
    // Where the success page returns to.
    std::weak_ptr<platform::ui::ViewController> originScreen;

    std::int64_t selectMoney = 0;
    bool isMoneySelect = false;
    bool isTFOK = false;

    // ---- controls
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::Label> mTitleLabel, drawRewardTitle, chooseChargeAmountTitleLabel, phoneNumTitleLabel,
        inputAgainTitleLabel, alipayNoTitleLabel, inputAgain2TitleLabel, alipayRealNameTitleLabel, qqNoTitleLabel,
        qqInputAgainTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, sBtn, mBtn, lBtn, drawRewardBtn;
    std::shared_ptr<platform::ui::View> alipayCashBackView, phoneBackView, alipayBackView, qqBackView;
    std::shared_ptr<platform::ui::TextField> alipayCashTF, phoneTF, ensureTF, alipayAccountTF, ensureAlipayAccountTF,
        alipayNameTF, qqNumTF, ensureQQNumTF;

    // ---- actions
    void sBtnClick();
    void mBtnClick();
    void lBtnClick();
    void drawRewardClick();
    void goBack() override;
    void allRequirementReady();
    // An answer this form awaits.
    bool awaitingAnswer() const { return awaitedMid_.has_value(); }
    const std::optional<std::string>& requestKey() const { return requestKey_; }

    // ---- life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- text fields, scrolling
    void textFieldDidEndEditing(platform::ui::TextField&) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

private:
    void amountChosen(platform::ui::Button& button, std::int64_t fen);
    void resetMoneyBtnImage();
    void resetAmount();
    void readCashAmount();
    void checkFields();
    void msApplyDrawRewardFinished(const MSBaseResult& result);

    int drawStyle_ = kPhone;
    int moneyType_ = kRedPacketMoney;
    std::optional<int> shownMoneyType_;
    std::optional<std::int64_t> awaitedMid_;
    // The key of the withdrawal under way: made at its first try, sent again
    // by a retry after a lost answer, dropped once the server has answered.
    std::optional<std::string> requestKey_;
    std::shared_ptr<UserModel> userModel_;
};

// The page shown once the server has accepted a withdrawal; its button
// returns to the screen the withdrawal began on.
class ZVDrawRewardSuccessViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVDrawRewardSuccessViewController";
    ZVDrawRewardSuccessViewController();

    std::weak_ptr<platform::ui::ViewController> originScreen;
    std::shared_ptr<platform::ui::Label> mTitleLabel, successTipLabel, successInfoLabel1, successInfoLabel2;
    std::shared_ptr<platform::ui::Button> confirmBtn;

    void goBack() override;
    void loadView() override;
    void msLangInit() override;
};
