// The interface descriptions of the profile editing screens and their
// registration with the screen factory.
#include "profile/edit/zv_profile_edit_screens.h"

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/picker.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "profile/edit/zv_body_set_view_controller.h"
#include "profile/edit/zv_user_info_modify.h"
#include "profile/edit/zv_user_info_modify_fav_sport.h"
#include "profile/edit/zv_user_info_modifyf_area.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// kEditBar colours the title bar of editPage and also the profile header right below it, so the
// two read as one dark block. White is the default title colour of editButton because such buttons
// mostly sit on this bar.
const Color kEditBackground = Color::rgb255(244, 246, 248);
const Color kEditBar = Color::rgb255(21, 28, 47);
const Color kEditTitle = Color::rgb255(51, 51, 51);
const Color kEditValue = Color::rgb255(136, 136, 136);
const Color kEditAccent = Color::rgb255(28, 192, 25);
// The layouts are drawn for a 320 x 568 page and most frames below are plain numbers worked out
// against it, such as the two 160-wide halves. Changing the width here does not move them.
constexpr double kEditWidth = 320, kEditHeight = 568, kEditRow = 44;

// Makes a label without text and returns it for further setup. The outlet name must match the one
// its screen class passes to bindOutlet; the wording is set there later, so this code holds no
// translated text.
std::shared_ptr<ui::Label> editLabel(ui::NibBuilder& b, ui::View* parent, const std::string& outlet, const Rect& frame,
                                     double size, Color colour, ui::TextAlignment align = ui::TextAlignment::Left) {
    auto l = b.add<ui::Label>(parent, outlet, frame);
    l->font = Font::systemFont(size);
    l->textColor = colour;
    l->textAlignment = align;
    return l;
}

std::shared_ptr<ui::Button> editButton(ui::NibBuilder& b, ui::View* parent, const std::string& outlet,
                                       const Rect& frame, const std::string& action,
                                       Color titleColour = Color::white()) {
    auto btn = b.add<ui::Button>(parent, outlet, frame);
    btn->setTitleColor(titleColour);
    // The disabled title is the same colour at 35 % opacity. Deriving it here keeps both states in
    // step when a caller passes another colour.
    btn->setTitleColor(titleColour.withAlpha(0.35), ui::ControlStateDisabled);
    // The action is a name such as "doneClick:", matched with the screen's bindAction. A button
    // given no name still shows but sends nothing.
    if (!action.empty()) b.action(*btn, ui::ControlEventTouchUpInside, action);
    return btn;
}

// A plain control that takes a row's taps (its labels are its own).
std::shared_ptr<ui::Control> editControl(ui::NibBuilder& b, ui::View* parent, const Rect& frame,
                                         const std::string& action) {
    auto row = b.add<ui::Control>(parent, "", frame);
    b.action(*row, ui::ControlEventTouchUpInside, action);
    return row;
}

// The page with its own title bar: back on the left, the title, and the
// complete button on the right when the page has one.
std::shared_ptr<ui::View> editPage(ui::NibBuilder& b, const std::string& backAction, const std::string& completeOutlet,
                                   const std::string& completeAction) {
    // The view added without a parent is the root of the description; the rest is hung under it.
    auto root = b.add<ui::View>(nullptr, "", Rect::make(0, 0, kEditWidth, kEditHeight));
    root->setBackgroundColor(kEditBackground);
    ZVTitleBar::Look look;
    look.color = kEditBar;
    look.width = kEditWidth;
    look.titleFont = Font::systemFont(18);
    look.backFont = Font::systemFont(15);
    // The back button starts at y = 20 and is 44 high, so it ends at 64. The complete button uses
    // the same y and height, and page content has to start at 64 or lower.
    look.backFrame = Rect::make(4, 20, 50, 44);
    auto bar = ZVTitleBar::make(*root, look);
    // The back button and the title are made by ZVTitleBar, not by the builder, so the action and
    // the outlet are tied to them by hand here.
    b.action(*bar.back, ui::ControlEventTouchUpInside, backAction);
    b.outlet("mTitleLabel", bar.title);
    // The action decides whether the button exists; the outlet name matters only when it does. The
    // button goes into the bar's view, so its frame counts from the bar's corner.
    if (!completeAction.empty())
        editButton(b, bar.view.get(), completeOutlet, Rect::make(250, 20, 66, 44), completeAction);
    return root;
}

// A white row: a title on the left, a value on the right and the mark of a
// row that opens something; the whole row takes the action.
void editRow(ui::NibBuilder& b, ui::View* parent, double y, const std::string& titleOutlet,
             const std::string& valueOutlet, const std::string& action) {
    // The control spans the full width, and its labels carry no action of their own. The labels'
    // frames count from the row, so y is the only thing that differs in place between rows.
    auto row = editControl(b, parent, Rect::make(0, y, kEditWidth, kEditRow), action);
    row->setBackgroundColor(Color::white());
    editLabel(b, row.get(), titleOutlet, Rect::make(16, 0, 110, kEditRow), 15, kEditTitle);
    if (!valueOutlet.empty())
        editLabel(b, row.get(), valueOutlet, Rect::make(120, 0, 166, kEditRow), 15, kEditValue,
                  ui::TextAlignment::Right);
    editLabel(b, row.get(), "", Rect::make(292, 0, 16, kEditRow), 15, kEditValue)->setText(">");
}

// Stacks the profile page from top to bottom: bar to 64, header 64 to 160, counts 160 to 216, then
// the rows from 228. A change in one height means moving what lies under it. The outlet and action
// names used here are the ones the ZVUserInfoModify constructor binds.
void buildUserInfoModifyNib(ui::NibBuilder& b) {
    auto root = editPage(b, "goBack:", "cmpltBtn", "doneClick:");
    // A tap on the page itself closes the keyboard: backgroundDown: takes the focus from the
    // nickname field.
    b.tapAction(*root, "backgroundDown:");
    auto header = b.add<ui::View>(root.get(), "", Rect::make(0, 64, kEditWidth, 96));
    header->setBackgroundColor(kEditBar);
    auto portrait = b.add<ui::ImageView>(header.get(), "imgPortrait", Rect::make(16, 12, 60, 60));
    portrait->setBackgroundColor(Color::white(1, 0.25));
    // Fill keeps the picture's proportions and lets the longer side run over the frame; the screen
    // cuts off the excess by masking the layer when it loads.
    portrait->contentMode = ui::ContentMode::ScaleAspectFill;
    editLabel(b, header.get(), "nameLabel", Rect::make(90, 18, 150, 24), 17, Color::white());
    editLabel(b, header.get(), "rankLabel", Rect::make(90, 44, 150, 20), 13, Color::rgb255(180, 186, 199));
    // The button gets no title. Its number and caption are two labels inside it, so each has its
    // own size and colour and can be set alone.
    auto dynamic = editButton(b, header.get(), "userDynamicBtn", Rect::make(240, 12, 70, 60), "dynamicClick:");
    editLabel(b, dynamic.get(), "dynamicNumLabel", Rect::make(0, 8, 70, 24), 18, Color::white(),
              ui::TextAlignment::Center);
    editLabel(b, dynamic.get(), "dynamicTitleLabel", Rect::make(0, 34, 70, 18), 12, Color::rgb255(180, 186, 199),
              ui::TextAlignment::Center);
    auto counts = b.add<ui::View>(root.get(), "", Rect::make(0, 160, kEditWidth, 56));
    counts->setBackgroundColor(Color::white());
    // Each entry holds the button's outlet, its action, the outlet of the number and that of the
    // caption, in this order. The index also gives the place: 0 starts at x = 0, 1 at x = 160.
    const char* parts[][4] = {{"userFollowBtn", "followClick:", "followNumLabel", "followTitleLabel"},
                              {"userFollowedBtn", "followedClick:", "followedNumLabel", "followedTitleLabel"}};
    for (int i = 0; i < 2; ++i) {
        auto btn = editButton(b, counts.get(), parts[i][0], Rect::make(i * 160, 0, 160, 56), parts[i][1]);
        editLabel(b, btn.get(), parts[i][2], Rect::make(0, 6, 160, 24), 17, kEditTitle, ui::TextAlignment::Center);
        editLabel(b, btn.get(), parts[i][3], Rect::make(0, 30, 160, 18), 12, kEditValue, ui::TextAlignment::Center);
    }
    // The divider is added after the buttons so that it is drawn over their common edge at x =
    // 160. It is centred in the 56-point strip: 12 + 32 + 12.
    b.add<ui::View>(counts.get(), "", Rect::make(160, 12, 1, 32))->setBackgroundColor(Color::rgb255(230, 230, 230));

    // This row is a plain view, not an editControl, because the text field inside takes the
    // touches itself.
    auto nickRow = b.add<ui::View>(root.get(), "", Rect::make(0, 228, kEditWidth, kEditRow));
    nickRow->setBackgroundColor(Color::white());
    editLabel(b, nickRow.get(), "nameTitleLabel", Rect::make(16, 0, 110, kEditRow), 15, kEditTitle);
    auto nick = b.add<ui::TextField>(nickRow.get(), "textNick", Rect::make(120, 7, 184, 30));
    nick->textColor = kEditTitle;
    nick->textAlignment = ui::TextAlignment::Right;
    nick->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    // Did-end-on-exit fires when the return key is pressed in the field; the handler then closes
    // the keyboard.
    b.action(*nick, ui::ControlEventEditingDidEndOnExit, "onEditEndAndExit:");
    // The rows are 44 high and stand 45 apart (228, 273, 318, 363), which lets one point of the
    // page colour through as a separator. The bind row at 420 leaves 13 points after 407 and so
    // forms a group of its own.
    editRow(b, root.get(), 273, "sexTitleLabel", "sexLB", "sexChooserClicked:");
    editRow(b, root.get(), 318, "areaTitleLabel", "areaLB", "districtChooserClicked:");
    editRow(b, root.get(), 363, "sportTitleLabel", "sportLB", "kindChooserClicked:");
    editRow(b, root.get(), 420, "bindTitleLabel", "", "bindAccount:");
}

void buildFavSportNib(ui::NibBuilder& b) {
    auto root = editPage(b, "backLastView:", "completeClick", "completeClick:");
    editLabel(b, root.get(), "mContentTitleLabel", Rect::make(16, 76, 288, 22), 14, kEditValue);
    auto grid = b.add<ui::ScrollView>(root.get(), "kindScrollView", Rect::make(0, 104, kEditWidth, 400));
    (void)grid;
    // The dark title colour is passed because this button lies on the light page, where the
    // default white would hardly be seen.
    auto cancel = editButton(b, root.get(), "cancelClick", Rect::make(20, 510, 280, 40), "cancelClick:", kEditTitle);
    cancel->setTitle("×");
}

void buildAreaNib(ui::NibBuilder& b) {
    // Here the back button sends cancelClick:, so leaving by the bar and cancelling are one action
    // for the area screen.
    auto root = editPage(b, "cancelClick:", "cmpltBtn", "completeClick:");
    auto panel = b.add<ui::View>(root.get(), "", Rect::make(0, 120, kEditWidth, 216));
    panel->setBackgroundColor(Color::white());
    // The two wheels share the panel's width, province from 0 to 160 and city from 160 to 320, at
    // the same height so that their middle rows line up.
    b.add<ui::PickerView>(panel.get(), "pickProvince", Rect::make(0, 0, 160, 216));
    b.add<ui::PickerView>(panel.get(), "pickCity", Rect::make(160, 0, 160, 216));
}

// One value row of the body screen and the panel that sets it.
void bodyValue(ui::NibBuilder& b, ui::View* root, double y, const char* title, const char* value, const char* unit,
               const char* action) {
    auto row = editControl(b, root, Rect::make(30, y, 260, 70), action);
    row->setBackgroundColor(Color::white(1, 0.18));
    row->layer().cornerRadius = 8;
    editLabel(b, row.get(), title, Rect::make(16, 0, 100, 70), 16, Color::white());
    // The number is right-aligned and ends at 206, and the unit starts at 212. The gap between
    // them therefore stays the same for "65" and "172".
    editLabel(b, row.get(), value, Rect::make(110, 0, 96, 70), 30, Color::white(), ui::TextAlignment::Right);
    editLabel(b, row.get(), unit, Rect::make(212, 0, 40, 70), 15, Color::white());
}

void bodyPanel(ui::NibBuilder& b, ui::View* root, const char* panelOutlet, const char* title, const char* wheel,
               const char* unit, const char* confirm, const char* action) {
    // Both panels get this same frame, so they lie exactly on top of each other. Which one is
    // visible is left to the screen.
    auto panel = b.add<ui::View>(root, panelOutlet, Rect::make(20, 150, 280, 290));
    panel->setBackgroundColor(Color::white());
    editLabel(b, panel.get(), title, Rect::make(0, 10, 280, 30), 17, kEditTitle, ui::TextAlignment::Center);
    b.add<ui::PickerView>(panel.get(), wheel, Rect::make(40, 44, 160, 190));
    editLabel(b, panel.get(), unit, Rect::make(204, 44, 60, 190), 16, kEditValue);
    auto ok = editButton(b, panel.get(), confirm, Rect::make(0, 240, 280, 50), action);
    ok->setBackgroundColor(kEditAccent);
}

// Does not go through editPage: this page sets no background or bar colour and has its complete
// button at the bottom instead of in the bar.
void buildBodySetNib(ui::NibBuilder& b) {
    auto root = b.add<ui::View>(nullptr, "", Rect::make(0, 0, kEditWidth, kEditHeight));
    ZVTitleBar::Look look;
    look.width = kEditWidth;
    look.titleFont = Font::systemFont(18);
    look.backFont = Font::systemFont(15);
    look.backFrame = Rect::make(4, 20, 50, 44);
    auto bar = ZVTitleBar::make(*root, look);
    b.action(*bar.back, ui::ControlEventTouchUpInside, "goback:");
    b.outlet("mTitleLabel", bar.title);
    bodyValue(b, root.get(), 120, "heightTitleLabel", "heightLabel", "heightUnitLabel", "heightClick:");
    bodyValue(b, root.get(), 206, "weightTitleLabel", "weightLabel", "weightUnitLabel", "weightClick:");
    auto tip =
        editLabel(b, root.get(), "heightWeightUseTipLabel", Rect::make(30, 292, 260, 60), 13, Color::white(1, 0.85));
    // Zero lifts the line limit, so a longer translation wraps within the 60-point frame.
    tip->numberOfLines = 0;
    editButton(b, root.get(), "completeBtn", Rect::make(30, 400, 260, 44), "completeClick:");
    // Later views lie above earlier ones. The shade covers the whole page, with the rows and the
    // complete button, and the panels are added after it so that they stay above it. Adding the
    // shade last would cover the panels as well.
    auto shade = b.add<ui::View>(root.get(), "shadeView", Rect::make(0, 0, kEditWidth, kEditHeight));
    shade->setBackgroundColor(Color::black().withAlpha(0.4));
    bodyPanel(b, root.get(), "heightSetBackView", "setHeightTitleLabel", "heightPV", "setHeightUnitLabel",
              "setHeightConfirmBtn", "heightEnsureClick:");
    bodyPanel(b, root.get(), "weightSetBackView", "setWeightTitleLabel", "weightPV", "setWeightUnitLabel",
              "setWeightConfirmBtn", "weightEnsureClick:");
}

}  // namespace

// Each screen needs two registrations under the same kClassName, its interface description and its
// class. They have to be made before a screen is created by name, as ZVUserInfoModify does for the
// sports and area screens.
void ZVRegisterProfileEditScreens() {
    ui::Nib::registerNib(ZVUserInfoModify::kClassName, buildUserInfoModifyNib);
    ZVUserInfoModify::registerScreen();
    ui::Nib::registerNib(ZVUserInfoModifyFavSport::kClassName, buildFavSportNib);
    ZVUserInfoModifyFavSport::registerScreen();
    ui::Nib::registerNib(ZVUserInfoModifyfArea::kClassName, buildAreaNib);
    ZVUserInfoModifyfArea::registerScreen();
    ui::Nib::registerNib(ZVBodySetViewController::kClassName, buildBodySetNib);
    ZVBodySetViewController::registerScreen();
}
