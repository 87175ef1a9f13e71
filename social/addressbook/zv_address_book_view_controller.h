#pragma once
// The phone's address book matched against the app's users. Each contact is
// one row, keyed by the contact: all its numbers are looked up at once, and
// the first of them (in address-book order) that belongs to a user makes the
// row that user's (follow or unfollow on the spot); a contact without a user
// is invited by SMS with the short link the server hands out, into the app
// or, after the circle invitation, into that circle.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/contacts/address_book.h"
#include "platform/messageui/message_compose.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "social/follow/zv_follow_change.h"

class MSBaseResult;
class UserModel;

namespace platform::ui {
class Button;
class ImageView;
class TapGestureRecognizer;
}  // namespace platform::ui

// One contact as the screen shows it.
struct ZVContactRow {
    enum Type { Invite = 0, Follow = 1, Followed = 2 };
    std::string name;                      // first name, a blank, last name
    std::vector<std::string> phones;       // normalised, in address-book order
    std::string phone;                     // the number the row acts on: the user's, else the first
    std::int64_t userId = 0;               // the user one of the numbers belongs to; 0 for none
    std::shared_ptr<UserModel> userModel;  // once loaded
    bool busy = false;                     // a follow change or an invitation under way
};

// The row's cell: portrait, name (the user's nick once known), sex and the
// action button.
class ZVAddressBookTableViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVAddressBookTableViewCell";
    ZVAddressBookTableViewCell();

    void refresh(const ZVContactRow& row, ZVContactRow::Type type);
    void layoutSubviews() override;
    void prepareForReuse() override;
    void operationBtnClicked();

    std::function<void()> onOperation;
    ZVContactRow::Type type = ZVContactRow::Invite;
    std::string phone;
    std::int64_t userId = 0;

    std::shared_ptr<platform::ui::ImageView> headerIV, sexIV;
    std::shared_ptr<platform::ui::Label> nickLB;
    std::shared_ptr<platform::ui::Button> operationBtn;

private:
    bool wired_ = false;
};

// The entrance row to this screen on the add-friends screen: a title and a
// subtitle that the screen showing it sets.
class ZVContactsEntranceViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVContactsEntranceViewCell";
    ZVContactsEntranceViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::Label> titileLB, subTitileLB;
};

class ZVAddressBookViewController : public ZVBaseViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::TextFieldDelegate,
                                    public platform::messageui::MessageComposeDelegate {
public:
    static constexpr const char* kClassName = "ZVAddressBookViewController";
    static constexpr int kMaxPhonesPerLookup = 500;

    ZVAddressBookViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void searchClicked();
    void backClicked() { goBack(); }
    // The row's button: invite, follow or cancel the follow.
    void operate(std::size_t row);

    // ---- the table and the search field
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 77; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override;
    void textFieldDidBeginEditing(platform::ui::TextField&) override;
    void textFieldDidEndEditing(platform::ui::TextField&) override;

    void messageComposeViewControllerDidFinish(platform::messageui::MessageComposeViewController& composer,
                                               platform::messageui::MessageComposeResult result) override;

    const std::vector<ZVContactRow>& rows() const { return rows_; }
    ZVContactRow::Type typeOf(const ZVContactRow& row) const;
    // The signed-in user's follows, by user id.
    const std::set<std::int64_t>& followed() const { return followed_; }

    // ---- outlets
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::TextField> queryTF;
    std::shared_ptr<platform::ui::Button> searchBtn;
    std::shared_ptr<platform::ui::TableView> addressBookTV;

private:
    void loadAddresses();
    void filterContentForSearchText(const std::string& text);
    void lookUpPhones();
    void requestFollowPage(std::int64_t begin);
    void sendInvitation(std::size_t row);
    void showMessageView(const std::string& phone, const std::string& content);
    ZVContactRow* rowByPhone(const std::string& phone);

    void msGetUserNumFinished(const MSBaseResult& r);
    void msUserFollowFinished(const MSBaseResult& r);
    void msBatchPhoneFinished(const MSBaseResult& r);
    void msGetUserInfoFinished(const MSBaseResult& r);
    void msInviteSmsFinished(const MSBaseResult& r);

    std::vector<ZVContactRow> rows_;
    std::set<std::int64_t> followed_;
    std::int64_t followInt_ = 0;
    ZVRequestTickets tickets_;
    // The follows pages under way: request number -> begin index.
    std::map<std::int64_t, std::int64_t> followPages_;
    std::set<std::int64_t> followSeen_;  // follows of the pages received so far
    // The invitations under way: request number -> the contact's number.
    std::map<std::int64_t, std::string> invitations_;
    std::map<std::int64_t, std::shared_ptr<ZVFollowChange>> changes_;
    std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
    std::shared_ptr<platform::messageui::MessageComposeViewController> composer_;
};
