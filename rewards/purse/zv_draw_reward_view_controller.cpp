/*
 * Collects an amount and a payout account, sends the withdrawal and, when it succeeds, pushes a
 * success page that leads back to where the user began. The opener sets the money type and payout
 * style before the form appears, and viewWillAppear lays the form out for them. Edits and button
 * taps then run through checkFields, which decides whether the withdraw button is on. Amounts are
 * whole fen throughout and turn into yuan text only for display. A request number ties an answer
 * to the form that asked, and a request key survives a lost answer so that the retry is recognised
 * as the same withdrawal.
 */
#include "rewards/purse/zv_draw_reward_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/kit/zv_request_keys.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "foundation/util/zv_money.h"
#include "platform/runtime/json.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "rewards/wallet/zv_money_text.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// A pair is a 24-point caption, a 40-point field and 6 points of space, 70 in all. The content
// height has to hold the tallest layout, cash to Alipay: 180 + 3 * 70 + 20 + 44 = 454, within 504.
constexpr double kFormBarHeight = 64, kFormContentHeight = 504, kFormFieldHeight = 40, kFormPairHeight = 70;
const Color kFormGreen = Color::rgb255(28, 192, 25);
const Color kFormIdle = Color::rgb255(204, 204, 204);
const Color kFormText = Color::rgb255(51, 51, 51);

// One name for each payout style, all heard by one handler. Another live form hears the same
// names, so a name alone does not say whose answer it is.
constexpr const char* kFormNotifications[] = {
    "NTF_HTTP_APPLY_DRAW_REWARD_TO_PHONE", "NTF_HTTP_APPLY_DRAW_REWARD_TO_ALIPAY", "NTF_HTTP_APPLY_DRAW_REWARD_TO_QQ"};

// Makes the field without adding it to a view; the caller does that. The width given is the
// parent's, from which 15 points go on either side.
std::shared_ptr<ui::TextField> formField(double y, double width) {
    auto f = std::make_shared<ui::TextField>(Rect::make(15, y, width - 30, kFormFieldHeight));
    f->borderStyle = ui::TextBorderStyle::RoundedRect;
    f->font = platform::Font::systemFont(15);
    f->setBackgroundColor(Color::white());
    f->placeholderColor = Color::rgb(0.6, 0.6, 0.6);
    return f;
}

// A caption over its field, the pair kFormPairHeight high, at `y` in `panel`.
void formPair(ui::View& panel, double y, std::shared_ptr<ui::Label>& caption, std::shared_ptr<ui::TextField>& field) {
    // The panel needs its frame before this is called, as the widths are taken from it. The
    // caption and field are handed back through the two references, which are the controller's
    // members.
    const double W = panel.frame().width();
    caption = ui::makeLabel(Rect::make(15, y, W - 30, 24), 13, Color::rgb255(102, 102, 102));
    field = formField(y + 24, W);
    panel.addSubview(caption);
    panel.addSubview(field);
}

// Lengths count UTF-16 units, so a two-character Chinese name passes a minimum of 2, and a
// character outside the basic plane counts as two.
std::size_t formLength(const std::shared_ptr<ui::TextField>& f) { return ui::utf16Length(f->text()); }

// Transport, session and cancel failures are announced app-wide, not here.
bool formFailureAnnouncedElsewhere(std::int64_t code) {
    // A caller that gets true shows no alert of its own, otherwise the user would be told twice.
    return code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
           code == MSHttpCodeCancelled;
}

}  // namespace

ZVDrawRewardViewController::ZVDrawRewardViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
}

void ZVDrawRewardViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVDrawRewardViewController>(kClassName);
}

// Builds all three payout panels at once, hidden and at the top of the scroll view. Which one
// shows, and where it and the withdraw button go, is settled in viewWillAppear, because a kept
// form can come back with another money type.
void ZVDrawRewardViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(Color::rgb255(242, 242, 242));
    auto look = ZVTitleBar::Look::chevron(kFormGreen);
    look.width = W;
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    mTitleLabel = titleBar.title;
    backBtn = titleBar.back;

    backSV = std::make_shared<ui::ScrollView>(Rect::make(0, kFormBarHeight, W, H - kFormBarHeight));
    drawRewardTitle = ui::makeLabel(Rect::make(15, 10, W - 30, 24), platform::Font::boldSystemFont(17), kFormText);
    chooseChargeAmountTitleLabel = ui::makeLabel(Rect::make(15, 40, W - 30, 20), 13, Color::rgb255(102, 102, 102));
    // Three equal buttons with 15 points at both edges and between them, 60 in total. At a width
    // of 375 each is 105 wide and they start at 15, 135 and 255.
    const double bw = (W - 60) / 3;
    sBtn = ui::makeButton(Rect::make(15, 66, bw, 40), kFormText, kFormIdle);
    mBtn = ui::makeButton(Rect::make(30 + bw, 66, bw, 40), kFormText, kFormIdle);
    lBtn = ui::makeButton(Rect::make(45 + 2 * bw, 66, bw, 40), kFormText, kFormIdle);
    for (const auto& b : {sBtn, mBtn, lBtn}) b->layer().cornerRadius = 4;

    alipayCashBackView = ui::make<ui::View>(Rect::make(0, 116, W, 56));
    alipayCashTF = formField(8, W);
    alipayCashTF->keyboardType = ui::KeyboardType::DecimalPad;
    alipayCashBackView->addSubview(alipayCashTF);

    phoneBackView = ui::make<ui::View>(Rect::make(0, 0, W, 2 * kFormPairHeight));
    formPair(*phoneBackView, 0, phoneNumTitleLabel, phoneTF);
    formPair(*phoneBackView, kFormPairHeight, inputAgainTitleLabel, ensureTF);
    alipayBackView = ui::make<ui::View>(Rect::make(0, 0, W, 3 * kFormPairHeight));
    formPair(*alipayBackView, 0, alipayNoTitleLabel, alipayAccountTF);
    formPair(*alipayBackView, kFormPairHeight, inputAgain2TitleLabel, ensureAlipayAccountTF);
    formPair(*alipayBackView, 2 * kFormPairHeight, alipayRealNameTitleLabel, alipayNameTF);
    qqBackView = ui::make<ui::View>(Rect::make(0, 0, W, 2 * kFormPairHeight));
    formPair(*qqBackView, 0, qqNoTitleLabel, qqNumTF);
    formPair(*qqBackView, kFormPairHeight, qqInputAgainTitleLabel, ensureQQNumTF);
    for (const auto& f : {phoneTF, ensureTF, qqNumTF, ensureQQNumTF}) f->keyboardType = ui::KeyboardType::NumberPad;
    for (const auto& p : {phoneBackView, alipayBackView, qqBackView}) p->setHidden(true);

    drawRewardBtn = ui::makeButton(Rect::make(15, 0, W - 30, 44), Color::white(), kFormIdle);
    drawRewardBtn->layer().cornerRadius = 4;

    // The element type is spelled out because labels, buttons and plain views have no common type
    // that the loop could deduce.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             drawRewardTitle, chooseChargeAmountTitleLabel, sBtn, mBtn, lBtn, alipayCashBackView, phoneBackView,
             alipayBackView, qqBackView, drawRewardBtn})
        backSV->addSubview(v);
    root->addSubview(backSV);
    // The bar goes in after the scroll view so that it lies above it.
    root->addSubview(bar);

    // The buttons belong to this screen, so their targets hold it weakly; a strong reference would
    // make a cycle and keep the screen alive.
    auto weak = weakAs<ZVDrawRewardViewController>();
    ui::addTarget(*backBtn, weak, &ZVDrawRewardViewController::goBack);
    ui::addTarget(*sBtn, weak, &ZVDrawRewardViewController::sBtnClick);
    ui::addTarget(*mBtn, weak, &ZVDrawRewardViewController::mBtnClick);
    ui::addTarget(*lBtn, weak, &ZVDrawRewardViewController::lBtnClick);
    ui::addTarget(*drawRewardBtn, weak, &ZVDrawRewardViewController::drawRewardClick);
}

// Runs once the views exist, so the delegates can be attached here. The withdraw button starts off
// and stays off until checkFields finds the entries complete.
void ZVDrawRewardViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    userModel_ = UserModel::shareUserModel();
    backSV->delegate = weakAs<ui::ScrollViewDelegate>();
    for (const auto& f : {alipayCashTF, phoneTF, ensureTF, alipayAccountTF, ensureAlipayAccountTF, alipayNameTF,
                          qqNumTF, ensureQQNumTF})
        f->delegate = weakAs<ui::TextFieldDelegate>();
    resetMoneyBtnImage();
    drawRewardBtn->setEnabled(false);
    drawRewardBtn->setBackgroundColor(kFormIdle);
}

void ZVDrawRewardViewController::msLangInit() {
    mTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.drawRewardTitle.text"));
    drawRewardTitle->setText(MSLocalizedString("ZVDrawRewardViewController.drawRewardTitle.text"));
    chooseChargeAmountTitleLabel->setText(
        MSLocalizedString("ZVDrawRewardViewController.chooseChargeAmountTitleLabel.text"));
    // These three titles, and drawRewardTitle above, are replaced whenever the form appears:
    // viewWillAppear writes the actual amounts and the name of the payout style.
    sBtn->setTitle(MSLocalizedString("ZVDrawRewardViewController.sBtn.title"));
    mBtn->setTitle(MSLocalizedString("ZVDrawRewardViewController.mBtn.title"));
    lBtn->setTitle(MSLocalizedString("ZVDrawRewardViewController.lBtn.title"));
    alipayCashTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.alipayCashTF.placeholder");
    phoneNumTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.phoneNumTitleLabel.text"));
    phoneTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.phoneTF.placeholder");
    inputAgainTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.inputAgainTitleLabel.text"));
    ensureTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.ensureTF.placeholder");
    alipayNoTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.alipayNoTitleLabel.text"));
    alipayAccountTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.alipayAccountTF.placeholder");
    inputAgain2TitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.inputAgain2TitleLabel.text"));
    ensureAlipayAccountTF->placeholder =
        MSLocalizedString("ZVDrawRewardViewController.ensureAlipayAccountTF.placeholder");
    alipayRealNameTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.alipayRealNameTitleLabel.text"));
    alipayNameTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.alipayNameTF.placeholder");
    qqNoTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.qqNoTitleLabel.text"));
    qqNumTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.qqNumTF.placeholder");
    qqInputAgainTitleLabel->setText(MSLocalizedString("ZVDrawRewardViewController.qqInputAgainTitleLabel.text"));
    ensureQQNumTF->placeholder = MSLocalizedString("ZVDrawRewardViewController.ensureQQNumTF.placeholder");
    drawRewardBtn->setTitle(MSLocalizedString("ZVDrawRewardViewController.drawRewardBtn.title"));
}

// Adapts the form to the current payout style and money type. It runs on every appearance, so what
// the user has entered must survive it unless the money type has changed.
void ZVDrawRewardViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    const double W = view()->frame().width();
    backSV->setContentSize({W, kFormContentHeight});
    static constexpr const char* kStyleTitles[] = {MSLocalizedKey("wallet.phoneFeeCharge.text"),
                                                   MSLocalizedKey("wallet.alipayCharge.text"),
                                                   MSLocalizedKey("wallet.qqCharge.text")};
    // The style is used as an index into both three-entry arrays, whose order must follow kPhone,
    // kAlipay, kQQ.
    const int style = drawStyle_ >= kPhone && drawStyle_ <= kQQ ? drawStyle_ : kPhone;
    drawRewardTitle->setText(MSLocalizedString(kStyleTitles[style]));
    const std::shared_ptr<ui::View> panels[] = {phoneBackView, alipayBackView, qqBackView};
    for (int i = 0; i < 3; ++i) panels[i]->setHidden(i != style);

    // A form kept from a visit with the other money type starts its amount again.
    const bool typeChanged = shownMoneyType_ != moneyType_;
    // Without this an amount picked for red-packet money, say 5000 fen, would still be chosen when
    // the form returns for cash. With the type unchanged, the amount already picked or typed is
    // kept.
    if (typeChanged) resetAmount();
    shownMoneyType_ = moneyType_;
    const bool cash = moneyType_ == kCash;
    alipayCashBackView->setHidden(!cash);
    // Each button reads the amount it gives, for either money type.
    sBtn->setTitle(style == kAlipay ? "20元" : "10元");
    mBtn->setTitle("30元");
    lBtn->setTitle("50元");
    if (!cash) {
        // Red-packet amounts come from the buttons alone, so the hidden cash field is left empty.
        alipayCashTF->setText("");
    } else if (typeChanged) {
        // The whole cash balance, as the form offers it first.
        std::optional<std::int64_t> total = ZVUserInstance::walletMgr()->totalCash;
        // The wallet's own balance comes first and the user model's value is the fallback. If
        // neither can be read the field stays empty, so no amount is chosen. A balance of 20000000
        // fen is offered as "200000.00".
        if (!total && !userModel_->totalCash.is_null()) total = ZVMoney::read(userModel_->totalCash).fen;
        alipayCashTF->setText(total ? ZVRedPacketLook::yuan(*total) : "");
        readCashAmount();
    }
    // Cash leaves room for the amount field, which ends at 116 + 56 = 172. Otherwise the panel
    // moves up beneath the buttons, which end at 106.
    const double panelTop = cash ? 180 : 124;
    panels[style]->setFrame(Rect::make(0, panelTop, W, panels[style]->frame().height()));
    Rect b = drawRewardBtn->frame();
    // The panels differ in height, so the button is placed from the one shown. For cash to a phone
    // that is 180 + 140 + 20 = 340.
    b.origin.y = panelTop + panels[style]->frame().height() + 20;
    drawRewardBtn->setFrame(b);
    // Style and money type both enter into the checks, so the button's state from an earlier visit
    // cannot be reused.
    checkFields();
    if (cash) alipayCashTF->becomeFirstResponder();
}

void ZVDrawRewardViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

// Every payout style reports to the same handler, which picks out its own answer by request
// number.
void ZVDrawRewardViewController::msBindHttpNotifycation() {
    for (const char* name : kFormNotifications)
        observeResult(name, &ZVDrawRewardViewController::msApplyDrawRewardFinished);
}

void ZVDrawRewardViewController::resetMoneyBtnImage() {
    for (const auto& b : {sBtn, mBtn, lBtn}) {
        b->setBackgroundColor(kFormIdle);
        b->setTitleColor(kFormText);
    }
}

// Clears the amount, its flag and the highlight together. The cash field's text is not touched, so
// for cash the caller must refill it or the old text would be read again.
void ZVDrawRewardViewController::resetAmount() {
    selectMoney = 0;
    isMoneySelect = false;
    resetMoneyBtnImage();
}

// Highlights the tapped button and chooses its amount. For cash the amount passes through the
// field: 2000 fen is written as "20.00" and read back as 2000, so what is sent cannot differ from
// what is shown.
void ZVDrawRewardViewController::amountChosen(ui::Button& button, std::int64_t fen) {
    resetMoneyBtnImage();
    button.setBackgroundColor(kFormGreen);
    button.setTitleColor(Color::white());
    if (moneyType_ == kCash) {
        // Cash is what the field shows: the button writes its amount there.
        alipayCashTF->setText(ZVRedPacketLook::yuan(fen));
        readCashAmount();
        checkFields();
        return;
    }
    // Red-packet money has no visible field, so the amount is stored directly.
    selectMoney = fen;
    isMoneySelect = true;
    checkFields();
}

// Amounts in fen. A change here needs the matching change to the titles in viewWillAppear.
void ZVDrawRewardViewController::sBtnClick() { amountChosen(*sBtn, drawStyle_ == kAlipay ? 2000 : 1000); }
void ZVDrawRewardViewController::mBtnClick() { amountChosen(*mBtn, 3000); }
void ZVDrawRewardViewController::lBtnClick() { amountChosen(*lBtn, 5000); }

// The typed cash in whole fen; anything but a plain amount of at most two
// decimals chooses nothing.
void ZVDrawRewardViewController::readCashAmount() {
    // The flag and the amount change together: "1.05" gives 105 and true, while "1e3" gives 0 and
    // false, so an older amount cannot linger behind text that is not readable.
    const auto fen = ZVMoneyText::fenFromYuanText(alipayCashTF->text());
    isMoneySelect = fen.has_value();
    selectMoney = fen.value_or(0);
}

// Judges the entries afresh each time and passes the result on to the withdraw button. For cash
// the field is read first, since its amount is part of the verdict.
void ZVDrawRewardViewController::checkFields() {
    if (moneyType_ == kCash) readCashAmount();
    bool accountOk = false;
    switch (drawStyle_) {
        // Each account is typed twice and the two must be equal, as only the first is sent later.
        // A phone number must be exactly 11 units long; the other styles have just a minimum
        // length.
        case kPhone: accountOk = formLength(phoneTF) == 11 && phoneTF->text() == ensureTF->text(); break;
        case kAlipay:
            accountOk = formLength(alipayAccountTF) >= 5 && alipayAccountTF->text() == ensureAlipayAccountTF->text() &&
                        formLength(alipayNameTF) >= 2;
            break;
        default: accountOk = formLength(qqNumTF) >= 3 && qqNumTF->text() == ensureQQNumTF->text();
    }
    // Only cash needs an amount for this flag. For red-packet money the missing amount is caught
    // in allRequirementReady.
    isTFOK = accountOk && (moneyType_ != kCash || isMoneySelect);
    allRequirementReady();
}

// The check runs when a field is left, not at each keystroke, so the withdraw button changes only
// then.
void ZVDrawRewardViewController::textFieldDidEndEditing(ui::TextField&) { checkFields(); }

bool ZVDrawRewardViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void ZVDrawRewardViewController::scrollViewDidScroll(ui::ScrollView&) { view()->endEditing(true); }

void ZVDrawRewardViewController::allRequirementReady() {
    // The amount is asked for again because isTFOK ignores it for red-packet money: a QQ number
    // entered twice with no amount button tapped passes the fields but leaves the button off. A
    // pending request also keeps it off.
    const bool ready = isTFOK && isMoneySelect && !awaitedMid_;
    drawRewardBtn->setEnabled(ready);
    drawRewardBtn->setBackgroundColor(ready ? kFormGreen : kFormIdle);
}

// Checks the amount against the minimum and the known balance, then sends one request for the
// chosen style. Each early return comes before a request number is taken, so a refused tap leaves
// the form as it was.
void ZVDrawRewardViewController::drawRewardClick() {
    if (awaitedMid_) return;
    const bool cash = moneyType_ == kCash;
    // The button is already on for any readable cash amount, so the minimum is enforced here:
    // "0.53" gives 53 fen and ends in this alert.
    if (cash && selectMoney < kMinCashFen) {
        popSingleBtnMsg("提现金额不能小于1元。", "", std::string("确认"));
        return;
    }
    if (!cash && (!isMoneySelect || selectMoney < kMinRedPacketFen)) {
        popSingleBtnMsg(MSLocalizedString("wallet.pleaseChooseAmount.msg"), "", MSLocalizedString("common.confirm"));
        return;
    }
    auto wallet = ZVUserInstance::walletMgr();
    // A balance that has not been loaded counts as 0, so nothing is sent until one is known. This
    // check only spares a useless request; the server can still refuse when its own balance is
    // lower.
    const std::int64_t balance = (cash ? wallet->totalCash : wallet->totalRewardNum).value_or(0);
    if (balance < selectMoney) {
        popSingleBtnMsg(MSLocalizedString("wallet.balanceNotEnough.msg"), "", MSLocalizedString("common.confirm"));
        return;
    }
    const Json& userId = userModel_->userID;
    const int drawCash = cash ? 1 : 0;
    const std::int64_t mid = ZVRequestTickets::unique();
    // Set before the request is sent, so that there is a number to match by the time any answer
    // arrives.
    awaitedMid_ = mid;
    // A retry of a withdrawal whose answer was lost goes with its first key,
    // so the server pays it once.
    if (!requestKey_) requestKey_ = ZVRequestKeys::newKey();
    // Adds the request key to whichever style's parameters are built below, so all three requests
    // can be retried under the same key.
    auto keyed = [this](Json params) {
        params[ZVRequestKeys::kField] = *requestKey_;
        return params;
    };
    auto sport = ZVUserInstance::sportMgr();
    switch (drawStyle_) {
        case kPhone:
            sport->applyDrawRewardToPhoneOfMid(mid, keyed(ZVDataSolver::applyDrawRewardPhoneStyleWithUserID(
                                                        userId, selectMoney, phoneTF->text(), drawCash)));
            break;
        case kAlipay:
            sport->applyDrawRewardToAlipayOfMid(
                mid, keyed(ZVDataSolver::applyDrawRewardAlipayStyleWithUserID(
                         userId, selectMoney, alipayAccountTF->text(), alipayNameTF->text(), drawCash)));
            break;
        default:
            sport->applyDrawRewardToQQOfMid(mid, keyed(ZVDataSolver::applyDrawRewardQQStyleWithUserID(
                                                     userId, selectMoney, qqNumTF->text(), drawCash)));
    }
    // Must follow the setting of awaitedMid_, which is what turns the button off while the answer
    // is awaited.
    allRequirementReady();
    startLoadingAnimation();
}

// Settles the pending request: frees the form for another tap, then either records the withdrawal
// and moves on or tells the user why it failed.
void ZVDrawRewardViewController::msApplyDrawRewardFinished(const MSBaseResult& result) {
    // Only the answer to this form's own request, once.
    if (!awaitedMid_ || result.mid != *awaitedMid_) return;
    // Cleared before allRequirementReady below, which would otherwise leave the button off. It
    // also makes a second delivery of the same answer stop at the check above.
    awaitedMid_.reset();
    // The server answered: the next withdrawal is a new one. A lost answer
    // keeps the key for the retry.
    if (!(result.error && result.error->isTransportFailure())) requestKey_.reset();
    endLoadingAnimation();
    allRequirementReady();
    if (result.success) {
        auto wallet = ZVUserInstance::walletMgr();
        // Taken by reference so that the subtraction reaches the wallet itself. With 5000 fen and
        // a withdrawal of 1000, the other screens read 4000 without waiting for a reload.
        auto& total = moneyType_ == kCash ? wallet->totalCash : wallet->totalRewardNum;
        total = total.value_or(0) - selectMoney;
        auto success = std::make_shared<ZVDrawRewardSuccessViewController>();
        // Hands on the starting screen, so the success page can go back past this form and the
        // style choice in one step.
        success->originScreen = originScreen;
        if (auto* nav = navigationController()) nav->pushViewController(success, true);
        return;
    }
    const std::int64_t code = result.httpError();
    // After a lost answer the form stays silent here, with its entries and its key kept and the
    // button on again for the retry.
    if (formFailureAnnouncedElsewhere(code)) return;
    // A refusal by the server, such as too low a balance, is shown in the server's words. The form
    // stays open with its entries; an error without a message shows nothing.
    if (result.error && result.error->msg) popSingleBtnMsg(*result.error->msg, "");
}

void ZVDrawRewardViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- the success page

ZVDrawRewardSuccessViewController::ZVDrawRewardSuccessViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
}

// Builds the page from fixed positions below the bar. Of the title bar only the title is kept, and
// confirmBtn is the control wired to goBack.
void ZVDrawRewardSuccessViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const double W = ui::Screen::bounds().width();
    root->setBackgroundColor(Color::white());
    auto look = ZVTitleBar::Look::chevron(kFormGreen);
    look.width = W;
    look.backText.clear();
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    mTitleLabel = titleBar.title;
    auto mark = ui::makeLabel(Rect::make(0, 110, W, 70), 60, kFormGreen, ui::TextAlignment::Center);
    mark->setText("✓");
    successTipLabel = ui::makeLabel(Rect::make(20, 190, W - 40, 30), platform::Font::boldSystemFont(20), kFormText,
                                    ui::TextAlignment::Center);
    successInfoLabel1 =
        ui::makeLabel(Rect::make(20, 230, W - 40, 40), 14, Color::rgb255(102, 102, 102), ui::TextAlignment::Center);
    successInfoLabel2 =
        ui::makeLabel(Rect::make(20, 270, W - 40, 40), 14, Color::rgb255(102, 102, 102), ui::TextAlignment::Center);
    // Zero means no limit on lines, so longer translations wrap within the label.
    for (const auto& l : {successInfoLabel1, successInfoLabel2}) l->numberOfLines = 0;
    confirmBtn = ui::makeButton(Rect::make(15, 340, W - 30, 44), Color::white(), kFormGreen);
    confirmBtn->layer().cornerRadius = 4;
    ui::addTarget(*confirmBtn, weakAs<ZVDrawRewardSuccessViewController>(), &ZVDrawRewardSuccessViewController::goBack);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{bar, mark, successTipLabel, successInfoLabel1,
                                                                          successInfoLabel2, confirmBtn})
        root->addSubview(v);
}

void ZVDrawRewardSuccessViewController::msLangInit() {
    mTitleLabel->setText(MSLocalizedString("ZVDrawRewardSuccessViewController.mTitleLabel.text"));
    successTipLabel->setText(MSLocalizedString("ZVDrawRewardSuccessViewController.successTipLabel.text"));
    successInfoLabel1->setText(MSLocalizedString("ZVDrawRewardSuccessViewController.successInfoLabel1.text"));
    successInfoLabel2->setText(MSLocalizedString("ZVDrawRewardSuccessViewController.successInfoLabel2.text"));
    confirmBtn->setTitle(MSLocalizedString("ZVDrawRewardSuccessViewController.confirmBtn.title"));
}

// Back to the screen the withdrawal began on (the purse or the wallet).
void ZVDrawRewardSuccessViewController::goBack() {
    // The starting screen is held weakly and may be gone or no longer in the stack, so it is
    // looked up there before it is popped to. From purse, style choice, form and success page,
    // this removes the last three.
    auto* nav = navigationController();
    if (!nav) return;
    if (auto origin = originScreen.lock())
        for (const auto& vc : nav->viewControllers())
            if (vc == origin) {
                nav->popToViewController(origin.get(), true);
                return;
            }
    // Reached when the starting screen cannot be found; the user then lands on the first screen of
    // the stack instead of being left on the success page.
    nav->popToRootViewController(true);
}
