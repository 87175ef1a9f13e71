#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "chat/list/em_search_display_controller.h"
#include "platform/im/im_group.h"

// The searchable list both group lists show over their `dataSource`: the
// search matches subjects, a result is a "ContactListCell" row with the
// public or private group picture and the subject, 50 high, and choosing one
// ends editing and hands the group to `chosen`; a pull runs `pull`.
struct ZVGroupSearch {
    template <class Screen>
    static EMSearch make(Screen& screen, std::function<void(Screen&, const platform::im::ImGroup&)> chosen,
                         std::function<void(Screen&)> pull) {
        std::weak_ptr<Screen> weak = screen.template weakAs<Screen>();
        return make(
            &screen, screen.template weakAs<platform::ui::TableViewDataSource>(),
            screen.template weakAs<platform::ui::TableViewDelegate>(), screen.view()->bounds(),
            ZVSearchableList::sourceOf(weak, &Screen::dataSource,
                                       [](const platform::im::ImGroup& g) { return g.groupSubject; }),
            [weak, chosen](const platform::im::ImGroup& g) {
                if (auto s = weak.lock()) chosen(*s, g);
            },
            [weak, pull] {
                if (auto s = weak.lock()) pull(*s);
            });
    }

private:
    static EMSearch make(platform::ui::ViewController* screen, std::weak_ptr<platform::ui::TableViewDataSource> rows,
                         std::weak_ptr<platform::ui::TableViewDelegate> delegate, const platform::Rect& frame,
                         std::function<std::vector<ZVSearchableList::Entry>()> source,
                         std::function<void(const platform::im::ImGroup&)> chosen, std::function<void()> pull);
};
