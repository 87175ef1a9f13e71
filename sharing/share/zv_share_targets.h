#pragma once
// The five Chinese share targets both record share screens offer (WeChat
// moments, WeChat friend, QQ, QQ zone, Sina Weibo), as a row of icons over
// a row of names. The names come from "common.share.to.list" (comma
// separated); the target ids are the share kit's. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class View;
}

struct ZVShareTargetTable {
    static constexpr int kIconTagBase = 100;

    std::vector<std::string> shareKindUnChooseArray;  // plain icons
    std::vector<std::string> shareKindChooseArray;    // chosen icons
    std::vector<std::string> shareKindNameArray;      // names
    std::vector<std::string> shareUmKindArray;        // kit target ids

    static ZVShareTargetTable make();

    // Fills the rows: icon i at (w·i, 0, w, 50) with tag 100 + i, tappable
    // (`tapped` gets the icon's tag), its name at (w·i, 0, w, 12) in grey
    // 12-point text. The chosen target shows its chosen icon.
    void buildRow(platform::ui::View& icons, platform::ui::View& names, double w, int chosen,
                  const std::function<void(int tag)>& tapped) const;
    // Every icon plain, then the one of `index` chosen.
    void showChosen(platform::ui::View& icons, int index) const;
};
