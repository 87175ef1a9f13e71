#pragma once
// The inbox screen: the app's own messages to the user as the inbox manager
// holds them, newest first, a text row or a picture row each; older ones
// loaded at the bottom; the inbox marked read whenever the screen shows
// data; a tapped message's link opened by its type. The screen never syncs
// by itself: it shows what the manager holds and what it announces.
#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_m_base_view_controller.h"

class MSBaseResult;
class ZvMessageItem;
class ZVUserMsgMgr;

// A message row: title, time and text in a framed box.
class UserMsgTextCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNibName = "UserMsgTextCell";
    static constexpr const char* kReuseIdentifier = "userMsgTextCellId";
    UserMsgTextCell();

    std::shared_ptr<platform::ui::Label> titleLabel, contentLabel, timeLabel;
    std::shared_ptr<platform::ui::View> detailView;  // the framed box
    double layoutTitleHeight = 20;

    // The styling of a cell taken from its description.
    void awakeFromNib() override;
    virtual void viewInit();
    // Fills the labels (and the picture) for one message.
    virtual void showMessage(const ZvMessageItem& item);

protected:
    // The box and its labels; `textLeft` is where the text column starts.
    void buildBox(double textLeft);
};

// A message row with a picture beside the text.
class UserMsgImgCell : public UserMsgTextCell {
public:
    static constexpr const char* kNibName = "UserMsgImgCell";
    static constexpr const char* kReuseIdentifier = "userMsgImgCellId";
    UserMsgImgCell();

    std::shared_ptr<platform::ui::ImageView> imgView;

    void viewInit() override;
    void showMessage(const ZvMessageItem& item) override;
    void prepareForReuse() override;
};

class ZVMeMessageViewController : public ZVMBaseViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVMeMessageViewController";
    static constexpr double kRowHeight = 156;
    static constexpr double kEmptyFooterHeight = 80;
    static constexpr double kTopInset = 64;
    // The store id of the app's product page (a tap on a message of type 3).
    static constexpr const char* kStoreIdSetting = "app_store.id";

    ZVMeMessageViewController();
    ~ZVMeMessageViewController() override;

    bool isViewVisible = false;
    bool hasInit = false;
    bool shouldUpdate = false;

    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::Button> backBtn;

    void msFrameworkInit() override;
    void msComInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void dataToView();
    // Asks the manager for older messages.
    void getMore();
    void updateUserMsg(const std::shared_ptr<MSBaseResult>& result);
    void back();

    // ---- table
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    std::optional<std::string> titleForFooter(platform::ui::TableView&, int section) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRowHeight; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }
    double heightForFooter(platform::ui::TableView&, int section) override;
    void willDisplayFooterView(platform::ui::TableView&, platform::ui::View& view, int section) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

private:
    // The load-more strip under the table.
    void stopLoadMore();
    std::shared_ptr<ZVUserMsgMgr> mgr_;
};
