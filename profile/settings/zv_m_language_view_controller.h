#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "shell/base/zv_m_base_view_controller.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

// The choice of the interface language, opened from both sign-in screens:
// simplified Chinese or English, each row named in its own language. The
// confirm button switches the language (and with it the edition) through
// the language manager, which rebuilds the root tab bar in the new language;
// confirming the language in force only goes back.
class ZVMLanguageViewController : public ZVMBaseViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVMLanguageViewController";

    ZVMLanguageViewController();
    static void registerScreen();

    void msComInit() override;
    void msDataInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;

    int numberOfRows(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0.000001; }
    double heightForFooter(platform::ui::TableView&, int) override { return 0.000001; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    void clickToGoBack();
    void confirmToChangeLanguage();

    // The code of each row, in row order.
    static const std::vector<std::string>& supportLangCodes();

    std::string lang;
    std::vector<std::string> supportLangAry;
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::View> topView;
    std::shared_ptr<platform::ui::Label> titleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, confirmBtn;
};
