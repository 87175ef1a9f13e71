#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/models/zv_kind_model.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class UserModel;
namespace platform::ui {
class ImageView;
class ScrollView;
}  // namespace platform::ui

// Up to three favourite sport kinds picked from the server's kind catalogue,
// a grid of icons with their names. Completing hands the chosen names,
// joined by ",", back to the profile screen through the shared memory store
// ("lovesports"); nothing else is sent from here. The catalogue lives for
// the process: it is asked for once while it is empty. Main thread.
class ZVUserInfoModifyFavSport : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVUserInfoModifyFavSport";
    enum Request : int { kKindList = 1 };
    static constexpr std::size_t kMaxKinds = 3;
    static constexpr int kColumns = 4;
    static constexpr double kCellWidth = 80, kRowHeight = 90;

    ZVUserInfoModifyFavSport();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void kindClicked(int kindId);
    void completeClick();
    void cancelClick();

    // The names of the selected kinds, in selection order, joined by ",".
    std::string resultText() const;
    const std::vector<int>& selection() const { return selection_; }
    // The grid button of a kind (nullptr when the grid has none).
    platform::ui::Button* kindButton(int kindId) const;
    bool isBuilt() const { return built_; }

    std::weak_ptr<platform::ui::ScrollView> kindScrollView;
    std::weak_ptr<platform::ui::Label> mContentTitleLabel, mTitleLabel;
    std::weak_ptr<platform::ui::Button> completeClickBtn, cancelClickBtn;

private:
    void build();
    void refresh();
    void msGetKindListFinished(const MSBaseResult& r);

    std::vector<int> selection_;
    int lastTapped_ = -1;
    std::shared_ptr<UserModel> user_;
    std::map<int, std::shared_ptr<platform::ui::ImageView>> selectedIcons_;
    std::map<int, std::shared_ptr<platform::ui::Button>> buttons_;
    bool appeared_ = false;
    bool built_ = false;
    ZVRequestTickets tickets_;
};
