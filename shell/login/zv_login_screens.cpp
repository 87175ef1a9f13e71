// The interface descriptions of the sign-in and registration screens and
// their registration with the screen factory.
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "shell/login/zv_account_exist_controller.h"
#include "shell/login/zv_base_profile_view_controller.h"
#include "shell/login/zv_bind_account_view_controller.h"
#include "shell/login/zv_login_flow.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/login/zv_m_login_view_controller.h"
#include "shell/login/zv_password_set_view_controller.h"
#include "shell/login/zv_register_view_controller.h"
#include "shell/login/zv_verify_code_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// Also the text colour of the logo on the sign-in screen, so the letters look cut out of the pale
// disc.
const Color kScreensBackground = Color::rgb255(22, 122, 96);
const Color kScreensAccent = Color::rgb255(255, 140, 40);

// Root for the sign-in screen, which has its own header in place of the shared title of
// screensPage. All layouts here use a fixed canvas of 320 by 568 points.
std::shared_ptr<ui::View> screensRoot(ui::NibBuilder& b) {
    auto root = b.add<ui::View>(nullptr, "", Rect::make(0, 0, 320, 568));
    root->setBackgroundColor(kScreensBackground);
    b.tapAction(*root, "backgroundDown:");
    return root;
}

// The width follows from the box: 280 wide gives a field of 260, with a margin of 10 on either
// side. The box must therefore have its final size before this call. Return on the keyboard goes
// to the same action for each field made here.
std::shared_ptr<ui::TextField> screensField(ui::NibBuilder& b, ui::View* box, const std::string& outlet) {
    auto f = b.add<ui::TextField>(box, outlet, Rect::make(10, 3, box->bounds().width() - 20, 40));
    f->textColor = Color::white();
    b.action(*f, ui::ControlEventEditingDidEndOnExit, "textFiledReturnEditing:");
    return f;
}

// An empty outlet or action is allowed: the first is for buttons no screen code has to reach, the
// second leaves the button without a touch handler. Both names are plain text that the compiler
// can't check against the screen class, so a rename has to be made in both places.
std::shared_ptr<ui::Button> screensButton(ui::NibBuilder& b, ui::View* parent, const std::string& outlet,
                                          const Rect& frame, const std::string& action, bool filled) {
    auto btn = b.add<ui::Button>(parent, outlet, frame);
    // Without filled the button gets no background here, and callers such as the WeChat and QQ
    // buttons set their own afterwards.
    if (filled) btn->setBackgroundColor(kScreensAccent);
    btn->setTitleColor(Color::white());
    if (!action.empty()) b.action(*btn, ui::ControlEventTouchUpInside, action);
    return btn;
}

std::shared_ptr<ui::Label> screensLabel(ui::NibBuilder& b, ui::View* parent, const std::string& outlet,
                                        const Rect& frame, double size = 15) {
    auto l = b.add<ui::Label>(parent, outlet, frame);
    l->textColor = Color::white();
    l->font = platform::Font::systemFont(size);
    return l;
}

// From top to bottom: back and language buttons, the logo, the number form and the social sign-in
// row. Parts of the form sit in named containers of their own, so a screen can treat a container
// and its contents as one.
void buildLoginNib(ui::NibBuilder& b) {
    auto root = screensRoot(b);
    auto back = screensButton(b, root.get(), "goBackBtn", Rect::make(10, 25, 50, 40), "goBack:", false);
    back->setTitle("<");
    auto lang = screensButton(b, root.get(), "", Rect::make(235, 25, 75, 40), "changeLang:", false);
    lang->setTitle("中/En");
    auto logo = b.add<ui::ImageView>(root.get(), "logoIV", Rect::make(110, 60, 100, 100));
    logo->setBackgroundColor(Color::white(1, 0.9));
    // Half of the 100 point side, which makes the square a circle. The round social buttons follow
    // the same rule with 25 for a side of 50.
    logo->layer().cornerRadius = 50;
    // A child of the logo, so its frame counts from the logo's corner: 30 above, 40 high and 30
    // below centre it in the 100 points.
    auto mark = b.add<ui::Label>(logo.get(), "", Rect::make(0, 30, 100, 40));
    mark->setText("Zelvo");
    mark->font = platform::Font::boldSystemFont(24);
    mark->textColor = kScreensBackground;
    mark->textAlignment = ui::TextAlignment::Center;
    auto box = b.add<ui::View>(root.get(), "numberLoginBackView", Rect::make(20, 190, 280, 210));
    auto phoneBox = b.add<ui::View>(box.get(), "phoneView", Rect::make(0, 0, 280, 46));
    screensField(b, phoneBox.get(), "userPhone");
    auto pwdBox = b.add<ui::View>(box.get(), "passwordView", Rect::make(0, 58, 280, 46));
    screensField(b, pwdBox.get(), "userPasswd");
    screensButton(b, box.get(), "loginBtn", Rect::make(0, 120, 280, 44), "loginClick:", true);
    screensButton(b, box.get(), "forgetPwdBtn", Rect::make(0, 176, 120, 30), "forgetPasswordClick:", false);
    auto reg = b.add<ui::View>(box.get(), "registerBackView", Rect::make(160, 176, 120, 30));
    screensButton(b, reg.get(), "registerNoBtn", Rect::make(0, 0, 120, 30), "registerClick:", false);
    // The two blocks of 100 leave a gap from 100 to 155, and the line at 127 stands in its middle.
    auto social = b.add<ui::View>(root.get(), "", Rect::make(32, 450, 255, 90));
    auto wx = b.add<ui::View>(social.get(), "wechatLoginBackView", Rect::make(0, 0, 100, 90));
    auto wxBtn = screensButton(b, wx.get(), "", Rect::make(25, 0, 50, 50), "wxLoginClick:", false);
    wxBtn->setBackgroundColor(Color::rgb255(60, 176, 53));
    wxBtn->layer().cornerRadius = 25;
    wxBtn->setTitle("W");
    // The helper returns the label by shared pointer, so it can be adjusted in the same statement;
    // its parent keeps it alive afterwards.
    screensLabel(b, wx.get(), "wxLoginTitleLabel", Rect::make(0, 58, 100, 24), 13)->textAlignment =
        ui::TextAlignment::Center;
    b.add<ui::View>(social.get(), "separateLine", Rect::make(127, 10, 1, 70))->setBackgroundColor(Color::white(1, 0.3));
    auto qq = b.add<ui::View>(social.get(), "qqLoginBackView", Rect::make(155, 0, 100, 90));
    auto qqBtn = screensButton(b, qq.get(), "", Rect::make(25, 0, 50, 50), "qqLoginClick:", false);
    qqBtn->setBackgroundColor(Color::rgb255(18, 150, 219));
    qqBtn->layer().cornerRadius = 25;
    qqBtn->setTitle("Q");
    screensLabel(b, qq.get(), "qqLoginTitleLabel", Rect::make(0, 58, 100, 24), 13)->textAlignment =
        ui::TextAlignment::Center;
}

// A title, a back button and the screen's own background.
std::shared_ptr<ui::View> screensPage(ui::NibBuilder& b, const std::string& titleOutlet,
                                      const std::string& backgroundAction) {
    // An empty backgroundAction adds no tap handler, which is what the binding screen asks for.
    // The back button goes to "goBack:" on every page built here.
    auto root = b.add<ui::View>(nullptr, "", Rect::make(0, 0, 320, 568));
    root->setBackgroundColor(kScreensBackground);
    if (!backgroundAction.empty()) b.tapAction(*root, backgroundAction);
    screensButton(b, root.get(), "", Rect::make(10, 25, 50, 40), "goBack:", false)->setTitle("<");
    // The title must stay the last view added, because buildRegisterNib finds it as the last child
    // of the returned root.
    auto title = screensLabel(b, root.get(), titleOutlet, Rect::make(20, 90, 280, 36), 24);
    return root;
}

// Each box is 46 high, so a step of 58 between two of them leaves a gap of 12.
std::shared_ptr<ui::View> screensBox(ui::NibBuilder& b, ui::View* parent, const std::string& outlet, double y) {
    return b.add<ui::View>(parent, outlet, Rect::make(20, y, 280, 46));
}

void buildRegisterNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "labelTitle", "backgroundTap:");
    // Has to run before anything else is added to the root, while the title is still the last
    // child. If that child isn't a label, the cast gives null and the text is left unset.
    if (auto* title = dynamic_cast<ui::Label*>(root->subviews().back().get()))
        title->setText(MSLocalizedString("ZVRegisterViewController.labelTitle.text"));
    auto box = screensBox(b, root.get(), "phoneBackView", 160);
    screensLabel(b, box.get(), "areaCodeLabel", Rect::make(10, 3, 50, 40), 17);
    // Built by hand because the area code takes the left part of the box: the field starts at 64
    // and is 206 wide, so it ends at 270 and keeps the right margin of 10. It repeats the text
    // colour and return action of screensField, and a change there belongs here too.
    auto f = b.add<ui::TextField>(box.get(), "userPhone", Rect::make(64, 3, 206, 40));
    f->textColor = Color::white();
    b.action(*f, ui::ControlEventEditingDidEndOnExit, "textFiledReturnEditing:");
    screensButton(b, root.get(), "btnNext", Rect::make(20, 230, 280, 44), "registerPhoneClicked:", true);
    auto agreement = b.add<ui::View>(root.get(), "agreementBackView", Rect::make(20, 290, 280, 30));
    screensLabel(b, agreement.get(), "protocolAgreeTipLabel", Rect::make(0, 0, 110, 30), 13);
    // Only this second label opens the terms. It starts at 110, where the tip label ends, so the
    // two read as one line, and it needs interaction switched on to receive the tap.
    auto terms = screensLabel(b, agreement.get(), "protocolTitleLabel", Rect::make(110, 0, 170, 30), 13);
    terms->userInteractionEnabled = true;
    b.tapAction(*terms, "agreementClick:");
}

// The number is a label, not a field: this page only shows it and offers to sign in. Its outlet
// name starts with an underscore, unlike the others.
void buildAccountExistNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "titleLabel", "backgroundDown:");
    screensLabel(b, root.get(), "_userPhone", Rect::make(20, 150, 280, 40), 26);
    screensLabel(b, root.get(), "alreadyRegisterTipLabel", Rect::make(20, 196, 280, 30), 14);
    screensButton(b, root.get(), "loginBtn", Rect::make(20, 250, 280, 44), "loginAccountClick:", true);
}

void buildVerifyCodeNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "mTitleLabel", "backgroundDown:");
    screensLabel(b, root.get(), "hasSendCodeTipLabel", Rect::make(20, 140, 280, 24), 14);
    screensLabel(b, root.get(), "phoneShow", Rect::make(20, 166, 280, 34), 24);
    auto box = screensBox(b, root.get(), "verifyCodeInputBackView", 220);
    screensField(b, box.get(), "verifyCodeTF");
    // The title is set here from the localised strings; the button below it gets none in this
    // description.
    auto confirm =
        screensButton(b, root.get(), "sendVerifyCodeBtn", Rect::make(20, 290, 280, 44), "sendVerifyCodeClicked:", true);
    confirm->setTitle(MSLocalizedString("ZVVerifyCodeViewController.sendVerifyCodeBtn.title"));
    // Starts at 150 and ends at 300, in line with the right edge of the confirm button above.
    screensButton(b, root.get(), "notReceiveCodeBtn", Rect::make(150, 344, 150, 30),
                  "retrySendPhoneVerifyCode:", false);
}

void buildPasswordSetNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "mTitleLabel", "backgroundDown:");
    // The two password boxes are 58 apart, and the tip starts at 262, below the second one, which
    // ends at 254.
    auto pwd = screensBox(b, root.get(), "passwordBackView", 150);
    screensField(b, pwd.get(), "passwordTF");
    auto second = screensBox(b, root.get(), "rewritePassWordBackView", 208);
    screensField(b, second.get(), "confirmPasswordTF");
    screensLabel(b, root.get(), "pwdTipLabel", Rect::make(20, 262, 280, 24), 13);
    screensButton(b, root.get(), "completeBtn", Rect::make(20, 300, 280, 44), "setPswdBtnClicked:", true);
}

void buildBaseProfileNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "mTitleLabel", "backgroundDown:");
    auto portrait = b.add<ui::ImageView>(root.get(), "imagePortrait", Rect::make(120, 140, 80, 80));
    portrait->setBackgroundColor(Color::white(1, 0.3));
    portrait->layer().cornerRadius = 40;
    // An image view is used as a button here, so interaction is switched on along with the tap
    // action. The action name has no colon, unlike the others in this file.
    portrait->userInteractionEnabled = true;
    b.tapAction(*portrait, "uploadPortraitClick");
    auto tip = screensLabel(b, root.get(), "touchToAddHeadPicLabel", Rect::make(20, 226, 280, 24), 13);
    tip->textAlignment = ui::TextAlignment::Center;
    auto nick = screensBox(b, root.get(), "nickBackView", 266);
    screensField(b, nick.get(), "textNick");
    auto sexBox = b.add<ui::View>(root.get(), "sexBackView", Rect::make(20, 326, 280, 46));
    // Two halves of 139 with a gap of 2 fill the 280 points of the box.
    screensButton(b, sexBox.get(), "maleBtn", Rect::make(0, 0, 139, 46), "maleClick:", false);
    screensButton(b, sexBox.get(), "famaleBtn", Rect::make(141, 0, 139, 46), "famaleClick:", false);
    screensButton(b, root.get(), "nextStepBtn", Rect::make(20, 396, 280, 44), "nextStepClick:", true);
}

// The binding screen: three rows (the bind button over the row's unbind
// control or bound label), the account buttons, the unbind prompt and the
// merge view above everything, hidden until a comparison shows.
void buildBindAccountNib(ui::NibBuilder& b) {
    auto root = screensPage(b, "mTitleLabel", "");
    // One line per row: caption outlet, outlet of the control shown once bound, bind button
    // outlet, bind action. The index in this table is also the index in unbindActions, so rows
    // must be added or moved in both.
    const char* rows[][4] = {{"phoneNoTitleLabel", "hasBindPhoneLabel", "phoneBindBtn", "phoneBind:"},
                             {"wxNoTitleLabel", "unbindWxBtn", "wxBindBtn", "wxBind:"},
                             {"qqNoTitleLabel", "unbindQQBtn", "qqBindBtn", "qqBind:"}};
    // The first entry is empty because the phone row has a label in that place and no unbind
    // action.
    const char* unbindActions[] = {"", "wxUnbind:", "qqUnbind:"};
    for (int i = 0; i < 3; ++i) {
        // The rows start at 150, 208 and 266, and the last one ends at 312, above the compare
        // button at 330.
        auto row = b.add<ui::View>(root.get(), "", Rect::make(20, 150 + i * 58, 280, 46));
        row->setBackgroundColor(Color::white(1, 0.15));
        screensLabel(b, row.get(), rows[i][0], Rect::make(10, 3, 150, 40), 16);
        if (i == 0) screensLabel(b, row.get(), rows[i][1], Rect::make(180, 3, 90, 40), 14);
        else screensButton(b, row.get(), rows[i][1], Rect::make(180, 6, 90, 34), unbindActions[i], false);
        // Added last in the row, so it covers the control at the same place. Hiding it reveals
        // what lies under it, which is how unionBindSucceed makes a row look bound.
        screensButton(b, row.get(), rows[i][2], Rect::make(180, 6, 90, 34), rows[i][3], true);
    }
    screensButton(b, root.get(), "compareBtn", Rect::make(20, 330, 280, 40), "compareClick:", false)
        ->setTitle(MSLocalizedString("ZVBindAccountViewController.compareBtn.title"));
    // Shares its frame with the log-out button added next, which lies on top. The screen is
    // expected to show one of the two at a time.
    auto login = screensButton(b, root.get(), "loginBtn", Rect::make(20, 490, 280, 44), "loginClick:", true);
    login->setTitle(MSLocalizedString("ZVBindAccountViewController.loginBtn.title"));
    auto logout = screensButton(b, root.get(), "logoutBtn", Rect::make(20, 490, 280, 44), "logoutClick:", true);
    logout->setTitle(MSLocalizedString("ZVBindAccountViewController.logoutBtn.title"));

    // Covers the whole screen, so while it is transparent it must not take touches, or the rows
    // below would stop responding. It is added before the panel so that it darkens the page but
    // not the prompt.
    auto shade = b.add<ui::View>(root.get(), "shadeView", Rect::make(0, 0, 320, 568));
    shade->setBackgroundColor(Color::rgb(0, 0, 0, 1));
    shade->setAlpha(0);
    shade->userInteractionEnabled = false;
    auto panel = b.add<ui::View>(root.get(), "unbindAlertView", Rect::make(35, 200, 250, 150));
    panel->setBackgroundColor(Color::white());
    // Starts out transparent rather than hidden, so the prompt can be faded in by its alpha.
    panel->setAlpha(0);
    // screensLabel makes white text, which would vanish on this white panel.
    auto dark = [](const std::shared_ptr<ui::Label>& l) {
        l->textColor = Color::rgb(0.2, 0.2, 0.2, 1);
        l->textAlignment = ui::TextAlignment::Center;
    };
    dark(screensLabel(b, panel.get(), "unbindRemindTitleLabel", Rect::make(10, 12, 230, 28), 17));
    dark(screensLabel(b, panel.get(), "unbindRemindTipLabel", Rect::make(10, 44, 230, 50), 13));
    // The two buttons of 125 fill the panel's width of 250, and 106 plus 44 reaches its lower edge
    // at 150.
    screensButton(b, panel.get(), "unbindCancelBtn", Rect::make(0, 106, 125, 44), "unbindCancel:", false)
        ->setTitleColor(Color::rgb(0.4, 0.4, 0.4, 1));
    screensButton(b, panel.get(), "unbindConfirmBtn", Rect::make(125, 106, 125, 44), "unbindClick:", true);

    // Added last to the root, so it covers the binding page and the prompt as soon as
    // showBindABView makes it visible. cancelUnion and unionBindSucceed hide it again.
    auto sv = b.add<ui::ScrollView>(root.get(), "bindSV", Rect::make(0, 0, 320, 568));
    sv->setBackgroundColor(kScreensBackground);
    sv->setHidden(true);
    // At 760 points the content is taller than the 568 of the scroll view around it.
    auto merge = b.add<ui::View>(sv.get(), "bindABBackView", Rect::make(0, 0, 320, 760));
    screensLabel(b, merge.get(), "findYourAccountDataNeedMergeTitleLabel", Rect::make(20, 30, 280, 30), 20);
    // Makes the outlets mergeTip1Label to mergeTip10Label; the names count from 1 and the
    // positions from 0. The last line starts at 246 and ends at 266, just above the account labels
    // at 280.
    for (int i = 0; i < 10; ++i)
        screensLabel(b, merge.get(), "mergeTip" + std::to_string(i + 1) + "Label", Rect::make(20, 66 + i * 20, 280, 20),
                     12);
    const char* captions[] = {"accountInfo1Label", "accountInfo2Label", "accountInfo3Label", "accountInfo4Label",
                              "accountInfo5Label", "accountInfo6Label", "accountInfo7Label", "accountInfo8Label"};
    // The first four captions belong to account A on the left, the other four to B. Index 5, for
    // example, gives x = 170 and y = 400 + 1 * 30 = 430, the second line of B's column.
    for (int i = 0; i < 8; ++i)
        screensLabel(b, merge.get(), captions[i], Rect::make(i < 4 ? 20 : 170, 400 + (i % 4) * 30, 60, 26), 12);
    // The order inside a row is fixed by the loop below: entry 0 is the heading, 1 the portrait, 2
    // the nickname, 3 to 6 the four figures and 7 the button. These are the labels that
    // showBindABView fills.
    const char* columns[][8] = {{"accALabel", "accAHeadIV", "accANickName", "accASumDistanceLabel",
                                 "accADayRunCntLabel", "accAYinHuaCntLabel", "accAMarathonCntLabel", "accAMasterBtn"},
                                {"accBLabel", "accBHeadIV", "accBNickName", "accBSumDistanceLabel",
                                 "accBDayRunCntLabel", "accBYinHuaCntLabel", "accBMarathonCntLabel", "accBMasterBtn"}};
    const char* masterActions[] = {"accAMasterClick:", "accBMasterClick:"};
    for (int c = 0; c < 2; ++c) {
        const double x = 20 + c * 150;
        // A's heading is always the phone text. B's is only a starting text: bindExistUserID
        // replaces it, and unionBindSucceed reads it to tell which bind button to hide.
        screensLabel(b, merge.get(), columns[c][0], Rect::make(x, 280, 130, 24), 14)
            ->setText(MSLocalizedString(c == 0 ? "common.phoneNo" : "ZVBindAccountViewController.accBLabel.text"));
        auto head = b.add<ui::ImageView>(merge.get(), columns[c][1], Rect::make(x + 35, 308, 60, 60));
        head->setBackgroundColor(Color::white(1, 0.3));
        head->layer().cornerRadius = 30;
        screensLabel(b, merge.get(), columns[c][2], Rect::make(x, 372, 130, 24), 15);
        // The figures share the caption lines at 400, 430, 460 and 490. They start 62 points into
        // the column, just past the captions, which are 60 wide.
        for (int k = 0; k < 4; ++k)
            screensLabel(b, merge.get(), columns[c][3 + k], Rect::make(x + 62, 400 + k * 30, 70, 26), 13);
        // Both columns use the same title, so only the action tells the two choices apart.
        screensButton(b, merge.get(), columns[c][7], Rect::make(x, 530, 130, 40), masterActions[c], true)
            ->setTitle(MSLocalizedString("ZVBindAccountViewController.masterBtn.title"));
    }
    screensButton(b, merge.get(), "cancelUnionBtn", Rect::make(20, 590, 280, 40), "cancelUnion:", false);
}

}  // namespace

// The layout and the class of a screen are registered under the same name, and other screens open
// it by that name through the factory. Registration must therefore come before the first screen is
// created. The builders are passed as functions, not as finished views.
void ZVRegisterLoginScreens() {
    ui::Nib::registerNib(ZVLoginFlow::kLoginClass, buildLoginNib);
    ui::ScreenFactory::registerClass<ZVLoginViewController>(ZVLoginFlow::kLoginClass);
    ui::Nib::registerNib(ZVLoginFlow::kRegisterClass, buildRegisterNib);
    ui::ScreenFactory::registerClass<ZVRegisterViewController>(ZVLoginFlow::kRegisterClass);
    ui::Nib::registerNib(ZVLoginFlow::kAccountExistClass, buildAccountExistNib);
    ui::ScreenFactory::registerClass<ZVAccountExistController>(ZVLoginFlow::kAccountExistClass);
    ui::Nib::registerNib(ZVLoginFlow::kVerifyCodeClass, buildVerifyCodeNib);
    ui::ScreenFactory::registerClass<ZVVerifyCodeViewController>(ZVLoginFlow::kVerifyCodeClass);
    ui::Nib::registerNib(ZVLoginFlow::kPasswordSetClass, buildPasswordSetNib);
    ui::ScreenFactory::registerClass<ZVPasswordSetViewController>(ZVLoginFlow::kPasswordSetClass);
    ui::Nib::registerNib(ZVLoginFlow::kBaseProfileClass, buildBaseProfileNib);
    ui::ScreenFactory::registerClass<ZVBaseProfileViewController>(ZVLoginFlow::kBaseProfileClass);
    ui::Nib::registerNib(ZVLoginFlow::kBindAccountClass, buildBindAccountNib);
    ui::ScreenFactory::registerClass<ZVBindAccountViewController>(ZVLoginFlow::kBindAccountClass);
    // Registered without an interface description, unlike the seven screens above.
    ui::ScreenFactory::registerClass<ZVMLoginViewController>(ZVLoginFlow::kInternationalLoginClass);
}
