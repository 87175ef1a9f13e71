/*
 * Builds the row of share targets and moves the highlight in it. make() fills four arrays that are
 * tied together by position alone, buildRow() turns position i into an icon and a label, and
 * showChosen() later finds the icons again by their tags. It must therefore be given the same
 * icons view that buildRow() filled.
 */
#include "sharing/share/zv_share_targets.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "sharing/share/zv_share_pictures.h"

namespace ui = platform::ui;
using platform::Rect;

ZVShareTargetTable ZVShareTargetTable::make() {
    namespace sh = platform::share;
    ZVShareTargetTable t;
    // Position i means the same target in this list, the two after it and the localized names, so
    // a change of order has to be made in all of them.
    t.shareKindUnChooseArray = {"path_m", "wechat_m", "qq_m", "qzone_m", "sina_weibo"};
    t.shareKindChooseArray = {"path_m_s", "wechat_m_s", "qq_m_s", "qzone_m_s", "sina_weibo_m_s"};
    t.shareUmKindArray = {sh::kWechatTimeline, sh::kWechatSession, sh::kQQ, sh::kQzone, sh::kSina};
    std::string list = MSLocalizedString("common.share.to.list");
    if (list.empty()) list = "朋友圈,微信,QQ,QQ空间,新浪微博";
    std::size_t start = 0;
    // Splits at commas, by bytes: "QQ,微信" is 9 bytes long, gives "QQ", goes on at 3, takes the
    // rest and stops at 10. Because of <=, a trailing comma yields an empty last name.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        t.shareKindNameArray.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return t;
}

void ZVShareTargetTable::buildRow(ui::View& icons, ui::View& names, double w, int chosen,
                                  const std::function<void(int)>& tapped) const {
    for (std::size_t i = 0; i < shareUmKindArray.size(); ++i) {
        const double x = w * static_cast<double>(i);
        auto icon = std::make_shared<ui::ImageView>(Rect::make(x, 0, w, 50));
        // `chosen` is a position, not a tag; a value outside the row, such as -1, leaves the icons
        // plain.
        icon->image =
            ZVSharePictures::named(static_cast<int>(i) == chosen ? shareKindChooseArray[i] : shareKindUnChooseArray[i]);
        icon->contentMode = ui::ContentMode::Center;
        icon->tag = kIconTagBase + static_cast<int>(i);
        icon->userInteractionEnabled = true;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        const int tag = icon->tag;
        // The closure copies the callback and the tag. Holding the icon instead would make a
        // cycle, since the icon owns the recognizer.
        tap->addTarget([tapped, tag](ui::GestureRecognizer&) {
            if (tapped) tapped(tag);
        });
        icon->addGestureRecognizer(tap);
        icon->accessibilityIdentifier = shareUmKindArray[i];
        icons.addSubview(icon);

        auto name = std::make_shared<ui::Label>(Rect::make(x, 0, w, 12));
        // A translation with too few names leaves the remaining labels empty.
        name->setText(i < shareKindNameArray.size() ? shareKindNameArray[i] : std::string());
        name->textAlignment = ui::TextAlignment::Center;
        name->textColor = platform::Color::rgb(0.6, 0.6, 0.6);
        name->font = platform::Font::systemFont(12);
        names.addSubview(name);
    }
}

void ZVShareTargetTable::showChosen(ui::View& icons, int index) const {
    // Resetting the whole row first means the caller need not remember which icon was lit.
    for (std::size_t i = 0; i < shareUmKindArray.size(); ++i)
        if (auto icon = icons.viewWithTagAs<ui::ImageView>(kIconTagBase + static_cast<int>(i)))
            icon->image = ZVSharePictures::named(shareKindUnChooseArray[i]);
    if (index >= 0 && static_cast<std::size_t>(index) < shareKindChooseArray.size())
        if (auto icon = icons.viewWithTagAs<ui::ImageView>(kIconTagBase + index))
            icon->image = ZVSharePictures::named(shareKindChooseArray[static_cast<std::size_t>(index)]);
}
