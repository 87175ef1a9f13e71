#pragma once
// An action sheet whose show operations return only once a button is
// chosen: it runs the current (main) run loop until its own delegate has
// the index, so the caller reads the choice as a return value.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"

namespace platform::ui {
class View;
}

// Keeps the chosen index and tells the waiting loop it may return.
class SUIModalActionSheetDelegate : public platform::ui::ActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&, int index) override;
    void actionSheetDidDismiss(platform::ui::ActionSheet&, int index) override;

    int buttonIndex = -1;
    bool finished = false;
};

class SUIModalActionSheet {
public:
    static std::shared_ptr<SUIModalActionSheet> make(std::string title, std::string cancelButtonTitle,
                                                     std::string destructiveButtonTitle,
                                                     std::vector<std::string> otherButtonTitles = {});

    // Each shows the sheet and returns the chosen button's index.
    int showFromToolbar(platform::ui::View* toolbar);
    int showFromTabBar(platform::ui::View* tabBar);
    int showInView(platform::ui::View* view);

    int buttonIndex() const { return buttonIndex_; }
    const std::shared_ptr<platform::ui::ActionSheet>& sheet() const { return sheet_; }

private:
    int runModal(platform::ui::View* view);

    std::shared_ptr<platform::ui::ActionSheet> sheet_;
    std::shared_ptr<SUIModalActionSheetDelegate> delegate_;
    int buttonIndex_ = -1;
};
