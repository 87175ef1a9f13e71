/*
 * Draws a friend row and carries out what its button asks for. A screen fills the row with
 * refreshWithModel, then chooses the button with setOperation; a tap follows the stored operation
 * to a friend request, an acceptance or the delegate. Each request sent gets an answer object of
 * its own, which reports the outcome in an alert without needing the row. The row holds the latest
 * answer object of each kind so that it can drop it when a newer one replaces it.
 */
#include "social/friends/zv_new_friend_cell.h"

#include "api/legacy/zv_network_service.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/net/form_request.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"
#include "social/follow/zv_follow_model.h"
#include "social/friends/zv_friend_look.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kNewFriendHead = 40;

// The operations' button titles and tips; the titles of "add" come from the
// language table, the rest are the app's fixed texts.
struct NewFriendOperation {
    int operation;
    const char* titleKey;  // a language key, or null
    const char* title;
    const char* tip;
};
// setOperation searches this table by the operation value. An empty title also hides the button,
// so a new operation needs a title or a language key to be tappable.
const NewFriendOperation kNewFriendOperations[] = {
    {ZVNewFriendCell::kOperationAdd, "common.add", "", ""},
    {ZVNewFriendCell::kOperationAccept, nullptr, "通过", "对方请求添加您为好友"},
    {ZVNewFriendCell::kOperationMessage, nullptr, "私信", "对方是你的好友"},
    {ZVNewFriendCell::kOperationNone, nullptr, "", ""},
};

}  // namespace

// The answer to one friend request or acceptance a row sent. It keeps itself
// until the answer has come, so an acceptance is answered on whatever screen
// remains once the new-friends screen has closed; a row drops the request it
// no longer stands for (a newer one of its kind, or a request the freed row
// sent), which then shows nothing.
class ZVFriendRequestAnswer : public platform::net::FormRequestDelegate,
                              public std::enable_shared_from_this<ZVFriendRequestAnswer> {
public:
    enum Kind { Apply, Verify };

    // Starts the request and hands it back through the reference, while the returned object is
    // what the row keeps for drop(). The name is copied here because the row may show another user
    // by the time the answer comes.
    static std::shared_ptr<ZVFriendRequestAnswer> send(Kind kind, std::int64_t userId, const std::string& name,
                                                       std::shared_ptr<platform::net::FormRequest>& request) {
        auto answer = std::make_shared<ZVFriendRequestAnswer>();
        answer->kind_ = kind;
        answer->name_ = name;
        // The object owns itself from here on, so every way out must reset self_ or it is never
        // freed: requestFinished, requestFailed, drop and the missing request below.
        answer->self_ = answer;
        const Json id = userId;
        request = kind == Apply ? ZVNetworkService::applyAddFriend(id, answer)
                                : ZVNetworkService::verifyAddFriend(id, answer);
        answer->request_ = request;
        // Without a request no callback will come to end the self-ownership, so it ends here.
        if (!request) answer->self_.reset();
        return answer;
    }

    // Detaches from the request first, so that a late answer finds no delegate, then gives up the
    // self-ownership. The caller needs its own pointer during the call, as the row has.
    void drop() {
        if (auto r = request_.lock()) r->delegate.reset();
        self_.reset();
    }

    void requestFinished(platform::net::FormRequest& request) override {
        // Resetting self_ may remove the last other owner, so the local copy keeps the object
        // alive until the function returns.
        auto keep = self_;
        self_.reset();
        const Json answer = kind_ == Apply ? ZVNetworkService::parseApplyAddFriendData(request)
                                           : ZVNetworkService::parseVerifyAddFriendData(request);
        // A reply that does not parse to an object is treated like a failed connection.
        if (!answer.is_object()) {
            noAnswer();
            return;
        }
        // Code 0 is the success case. With any other code the alert carries the server's "msg", or
        // an empty text when there is none.
        if (answer::wholeNumber(answer, "code") == 0) {
            show(kind_ == Apply ? "添加好友成功" : "通过好友成功", MSFormatv("已成功添加 %@ 为好友", name_));
            return;
        }
        const std::string msg = answer::textOrNumber(answer, "msg").value_or("");
        show(kind_ == Apply ? "添加失败" : "通过好友失败", msg);
    }

    void requestFailed(platform::net::FormRequest&) override {
        auto keep = self_;
        self_.reset();
        noAnswer();
    }

private:
    // Without an answer a request only leaves a log line; an acceptance
    // says it did not go through, since its screen has closed already.
    void noAnswer() {
        MSLog::logI("Function:%@ Line:%@ Des: the friend %@ had no answer", __func__, __LINE__,
                    kind_ == Apply ? "request" : "acceptance");
        if (kind_ == Verify) show("通过好友失败", MSLocalizedString("ZVNewFriendCell.verifyNoAnswer.msg"));
    }
    static void show(const std::string& title, const std::string& message) {
        ui::AlertView::make(title, message, {}, MSLocalizedString("common.ok"))->show();
    }

    Kind kind_ = Apply;
    std::string name_;
    // Weak, so that the answer object does not prolong the life of the request it waits for.
    std::weak_ptr<platform::net::FormRequest> request_;
    std::shared_ptr<ZVFriendRequestAnswer> self_;
};

ZVNewFriendCell::ZVNewFriendCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    headImg = ui::make<ui::ImageView>(Rect::make(15, 5, kNewFriendHead, kNewFriendHead));
    headImg->layer().cornerRadius = 5;
    headImg->setClipsToBounds(true);
    userNick = ui::makeLabel(Rect::make(65, 6, 150, 20), Font::systemFont(15), Color::white());
    tipLB = ui::makeLabel(Rect::make(65, 27, 150, 16), Font::systemFont(12), ZVFriendLook::faint());
    operationBtn = ui::makeButton(Rect::make(0, 11, 60, 28), Color::white(), ZVFriendLook::green());
    operationBtn->titleLabel()->font = Font::systemFont(13);
    operationBtn->layer().cornerRadius = 4;
    operationBtn->setClipsToBounds(true);
    msgTips = ui::make<ui::View>(Rect::make(50, 3, 8, 8));
    msgTips->setBackgroundColor(Color::rgb255(240, 60, 50));
    msgTips->layer().cornerRadius = 4;
    msgTips->setHidden(true);
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{headImg, userNick, tipLB, operationBtn, msgTips})
        contentView()->addSubview(v);
    ZVFriendLook::setSelectedBackground(*this);
    // 0 matches no table entry, so a new row starts with its button hidden and no tip.
    setOperation(0);
}

// A freed row's friend request shows nothing; an acceptance is still answered.
ZVNewFriendCell::~ZVNewFriendCell() {
    if (applyAnswer_) applyAnswer_->drop();
}

// Call this before setOperation: both write the tip, and the later call wins. The layout asked for
// at the end then sees the final tip and button.
void ZVNewFriendCell::refreshWithModel(const UserModel& model, const std::string& tip,
                                       const std::shared_ptr<ui::ViewController>& inContainer) {
    // The tap target needs a weak pointer to the row, which does not exist while the constructor
    // runs, so it is wired at the first fill. The flag keeps a reused row from being wired again,
    // which could send a request twice for one tap.
    if (!wired_) {
        wired_ = true;
        ui::addTarget(*operationBtn, weakAs<ZVNewFriendCell>(), &ZVNewFriendCell::operationBtnClicked);
    }
    // A user id that cannot be read as a number becomes 0.
    userId = answer::integer(model.userID, answer::Texts::Leading).value_or(0);
    userNick->setText(model.nick.is_null() ? "" : answer::textOrNumber(model.nick).value_or(""));
    platform::widgets::setImageWithUrl(*headImg, ZVSocialHeadUrl(userId, 80), ZVSocialArt::named("default_avatar"));
    setTip(tip);
    container = inContainer;
    setNeedsLayout();
}

void ZVNewFriendCell::refreshWithModel(const UserModel& model, const std::shared_ptr<ui::ViewController>& inContainer) {
    refreshWithModel(model, "", inContainer);
    msgTips->setHidden(true);
}

void ZVNewFriendCell::setTip(const std::string& tip) { tipLB->setText(tip); }

// An operation not in the table leaves title and tip empty, which hides the button just as
// kOperationNone does.
void ZVNewFriendCell::setOperation(int operation) {
    operationType = operation;
    std::string title, tip;
    for (const auto& op : kNewFriendOperations) {
        if (op.operation != operation) continue;
        title = op.titleKey ? MSLocalizedString(op.titleKey) : op.title;
        tip = op.tip;
    }
    operationBtn->setTitle(title);
    // A row without an action shows no empty button.
    operationBtn->setHidden(title.empty());
    setTip(tip);
}

// The delegate is locked into a local so that it lives through the call. Sending comes before
// didClickOperator, since the delegate may close the screen there and the request still reads the
// row's user id and name.
void ZVNewFriendCell::operationBtnClicked() {
    auto delegate = cellDelegate.lock();
    switch (operationType) {
        case kOperationAdd:
            sendApply();
            if (delegate) delegate->didClickOperator();
            break;
        case kOperationAccept:
            sendVerify();
            if (delegate) delegate->didClickOperator();
            break;
        case kOperationMessage:
            if (delegate) delegate->newFriendCellChatClickedWithfriendUserID(Json(userId), true);
            break;
        default: break;  // no operation, or none set
    }
}

// Dropping the earlier answer first means that after two taps only the second request can raise an
// alert.
void ZVNewFriendCell::sendApply() {
    if (applyAnswer_) applyAnswer_->drop();
    applyAnswer_ =
        ZVFriendRequestAnswer::send(ZVFriendRequestAnswer::Apply, userId, userNick->text(), applyAddFriendReq);
}

// Replaces an earlier acceptance in the same way, but the destructor leaves this one running
// because its alert must outlive the closed screen.
void ZVNewFriendCell::sendVerify() {
    if (verifyAnswer_) verifyAnswer_->drop();
    verifyAnswer_ =
        ZVFriendRequestAnswer::send(ZVFriendRequestAnswer::Verify, userId, userNick->text(), verifyAddFriendReq);
}

void ZVNewFriendCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Otherwise the previous user's portrait could arrive after the row has been given to someone
    // else.
    platform::widgets::cancelImageLoad(*headImg);
}

// Places everything from the current size, tip and button state. In a 320 by 56 row the portrait
// starts at y = (56 - 40) / 2 = 8, and the mark sits on its upper right corner at x = 50, y = 5.
void ZVNewFriendCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const double top = std::max(0.0, (h - kNewFriendHead) / 2);
    headImg->setFrame(Rect::make(15, top, kNewFriendHead, kNewFriendHead));
    msgTips->setFrame(Rect::make(15 + kNewFriendHead - 5, top - 3, 8, 8));
    // The 85 is the button's 60, its right margin of 15 and a gap of 10: at width 320 the texts
    // get 170 and end at 235, before the button at 245. With the button hidden they get 240.
    const double textWidth = std::max(0.0, w - 65 - (operationBtn->isHidden() ? 15 : 85));
    const bool tipped = !tipLB->text().empty();
    // Without a tip the name is centred, at y = 18 in a row 56 high; with one it moves up to y = 9
    // and the tip goes below at y = 31.
    userNick->setFrame(Rect::make(65, tipped ? top + 1 : (h - 20) / 2, textWidth, 20));
    tipLB->setFrame(Rect::make(65, top + 23, textWidth, 16));
    tipLB->setHidden(!tipped);
    operationBtn->setFrame(Rect::make(w - 75, (h - 28) / 2, 60, 28));
}
