#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/im/im_group.h"

namespace platform::ui {
class TableViewDataSource;
class TableViewDelegate;
class ViewController;
}  // namespace platform::ui
class EMSearchBar;
class EMSearchDisplayController;
class ZVSearchableList;

// The searchable list both group lists show: the search matches subjects,
// a result is a "ContactListCell" row with the public or private group
// picture and the subject, 50 high, and choosing one ends editing and
// hands the group on.
struct ZVGroupSearch {
    struct Setup {
        platform::ui::ViewController* screen = nullptr;  // the results' contents controller
        std::weak_ptr<platform::ui::TableViewDataSource> dataSource{};
        std::weak_ptr<platform::ui::TableViewDelegate> delegate{};
        platform::Rect frame{};
        std::function<std::vector<platform::im::ImGroup>()> groups{};
        std::function<void(const platform::im::ImGroup&)> chosen{};
        std::function<void()> onPull{};
    };
    static ZVGroupSearch make(Setup setup);

    std::shared_ptr<EMSearchBar> bar;
    std::shared_ptr<EMSearchDisplayController> results;
    std::shared_ptr<ZVSearchableList> list;
};
