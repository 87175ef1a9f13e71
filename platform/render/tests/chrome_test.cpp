/*
 * Renders whole screens of the toolkit and checks single pixels and small areas of the result for
 * the expected colours and text. Two sample controllers supply a form and a searchable list; the
 * tests open them through UiTestDriver, let the layout settle, and then draw the window. Each test
 * also writes a PNG into the output directory, but the checks read a second rendering at scale 1,
 * where a pixel's place equals its place in points. The coordinates count on a screen of 320 by
 * 568 points.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/search_display.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

namespace platform::render {
namespace {

using namespace platform::ui;

const std::filesystem::path kShots = platform::testing::testOutputDir();

// Compares red, green and blue one by one and ignores alpha. The colour's 0 to 1 parts are rounded
// to 0 to 255 first: white at 0.97 becomes 247, and a tolerance of 6 accepts 241 to 253.
bool chromeNear(gfx::Pixel p, Color c, int tol = 12) {
    return std::abs(p.r - int(std::lround(c.r * 255))) <= tol && std::abs(p.g - int(std::lround(c.g * 255))) <= tol &&
           std::abs(p.b - int(std::lround(c.b * 255))) <= tol;
}

// Pixels of `box` (points, scale 1) that pass `ink`: text drawn there.
template <class Ink>
int inkIn(const gfx::Image& img, Rect box, Ink ink) {
    int n = 0;
    // The right and bottom edges are left out, so a 10 by 10 box looks at exactly 100 pixels.
    for (int y = int(box.y()); y < int(box.maxY()); ++y)
        for (int x = int(box.x()); x < int(box.maxX()); ++x) n += ink(img.pixelAt(x, y)) ? 1 : 0;
    return n;
}
bool darkInk(gfx::Pixel p) { return p.r < 110 && p.g < 110 && p.b < 110; }
// Lies between the dark text and the light backgrounds: red from 121 to 214, with blue close to it
// so that tinted pixels do not count.
bool greyInk(gfx::Pixel p) { return p.r < 215 && p.r > 120 && std::abs(p.r - p.b) < 12; }
// Strong blue with little red matches the tint (0, 122, 255). White has full blue too, but its red
// rules it out.
bool tintInk(gfx::Pixel p) { return p.b > 180 && p.r < 120; }

// The profile form: bar with back button and a Done item, fields, a text
// view with a link, a label with links, and a short list with marks.
class ProfileFormScreen : public ViewController, public TableViewDataSource {
public:
    std::shared_ptr<TextField> name, phone;
    std::shared_ptr<TextView> note;
    std::shared_ptr<Label> rules;
    std::shared_ptr<TableView> table;
    void viewDidLoad() override {
        setTitle("编辑资料");
        navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("保存", BarButtonItemStyle::Done, nullptr));
        view()->setBackgroundColor(Color::rgb255(239, 239, 244));
        name = make<TextField>(Rect::make(16, 80, 288, 36));
        name->borderStyle = TextBorderStyle::RoundedRect;
        name->setText("林小跑");
        phone = make<TextField>(Rect::make(16, 124, 288, 36));
        phone->borderStyle = TextBorderStyle::RoundedRect;
        phone->placeholder = "手机号码";
        note = make<TextView>(Rect::make(16, 170, 288, 70));
        note->font = Font::systemFont(14);
        note->editable = false;
        note->dataDetectorTypes = DataDetectorLink;
        note->setText("签名：每周三次晨跑，路线见 www.zelvo.example/r/88");
        rules = make<Label>(Rect::make(16, 246, 288, 40));
        rules->numberOfLines = 0;
        rules->font = Font::systemFont(13);
        rules->textColor = Color::white(0.4);
        rules->setText("修改须知见 https://zelvo.example/rules，客服 400-820-8820");
        rules->setDataDetectorTypes(DataDetectorAll);
        // Four rows of 44 points make up the 176, so the list fits without scrolling.
        table = make<TableView>(Rect::make(0, 296, 320, 176));
        // The screen is its own table's data source. sharedController gives the base type, so the
        // pointer is cast down to this class.
        table->dataSource = std::static_pointer_cast<ProfileFormScreen>(sharedController());
        table->scrollEnabled = false;
        for (auto v : std::vector<std::shared_ptr<View>>{name, phone, note, rules, table}) view()->addSubview(v);
    }
    int numberOfRows(TableView&, int) override { return 4; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& ip) override {
        static const char* kTitles[] = {"性别", "身高", "体重", "隐私"};
        auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
        c->textLabel()->setText(kTitles[ip.row]);
        // The last row has no detail text and carries the checkmark; the first three show a value
        // and the disclosure mark.
        c->detailTextLabel()->setText(ip.row == 0 ? "女" : ip.row == 1 ? "165 cm" : ip.row == 2 ? "52 kg" : "");
        c->detailTextLabel()->textColor = Color::white(0.55);
        c->detailTextLabel()->textAlignment = TextAlignment::Right;
        c->accessoryType =
            ip.row == 3 ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::DisclosureIndicator;
        return c;
    }
};

// Adds nothing to DeviceTest; it gives the tests here their group name.
class ChromeTest : public platform::testing::DeviceTest {};

// Draws the same screen in four states: the form while a field is being edited, under an alert,
// under an action sheet, and clear again. The order matters, because the alert has to be answered
// before the sheet is shown, and both before the last check.
TEST_F(ChromeTest, FormScreenWithAlertAndSheetDrawnOverIt) {
    UiTestDriver ui;
    auto home = std::make_shared<ViewController>();
    home->setTitle("我的");
    auto nav = ui.openInNavigation(home);
    auto form = std::make_shared<ProfileFormScreen>();
    nav->pushViewController(form, false);
    ui.settle();
    // The pushed screen sets no back title; the bar takes it from the title of the screen below.
    EXPECT_EQ(nav->navigationBar()->backButtonTitle(), "我的");
    ui.tap(form->phone.get());  // editing: caret and keyboard focus
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "form_screen.png"));
    auto img = renderWindow(ui.window(), 1);
    EXPECT_TRUE(chromeNear(img->pixelAt(300, 30), Color::rgb255(247, 247, 247)));  // bar background
    EXPECT_TRUE(chromeNear(img->pixelAt(300, 10), Color::rgb255(247, 247, 247)));  // under the status bar
    // The bar ends at 64, so row 63 is its last. The bar itself is 247 there, and a value under
    // 235 shows that a darker line was drawn.
    EXPECT_LT(img->pixelAt(160, 63).r, 235);                                       // its hairline
    // The separator under the first row, from the inset to the edge.
    EXPECT_TRUE(chromeNear(img->pixelAt(200, 296 + 43), Color::rgb255(200, 199, 204), 20));
    // The same row at x = 5 lies left of the separator's inset, so the cell's white must show.
    EXPECT_TRUE(chromeNear(img->pixelAt(5, 296 + 43), Color::white()));
    // The title in the bar's middle, the name in its field, the placeholder
    // in the empty one (right of the caret); the field's right half empty.
    struct InkCase {
        const char* what;
        Rect box;
        bool (*ink)(gfx::Pixel);
    };
    const InkCase drawn[] = {
        {"the bar's title", Rect::make(120, 28, 80, 28), darkInk},
        {"the name field's text", Rect::make(20, 86, 60, 24), darkInk},
        {"the phone field's placeholder", Rect::make(30, 130, 70, 24), greyInk},
    };
    // Asks for more than 40 matching pixels, not for exact shapes, so the check shows that text
    // was drawn without fixing how its glyphs look. `what` names the failing case in the output.
    for (const auto& c : drawn) EXPECT_GT(inkIn(*img, c.box, c.ink), 40) << c.what;
    EXPECT_EQ(inkIn(*img, Rect::make(200, 86, 90, 24), darkInk), 0) << "past the name";

    // An alert lies over everything, the screen dimmed below it.
    auto alert = AlertView::make("保存修改？", "身高和体重会用于计算消耗。", {}, "取消", {"保存"});
    alert->show();
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "form_with_alert.png"));
    auto dimmed = renderWindow(ui.window(), 1);
    // The same spot of the bar was 247 before the alert; below 170 it must have been dimmed.
    EXPECT_LT(dimmed->pixelAt(300, 30).r, 170);
    // (160, 284) is the middle of the screen, where the alert's box is centred.
    EXPECT_TRUE(chromeNear(dimmed->pixelAt(160, 284), Color::white(0.97), 6));  // the alert's box
    // Inside the box: its title, the message under it, the two buttons.
    const InkCase alertDrawn[] = {
        {"the alert's title", Rect::make(110, 238, 100, 26), darkInk},
        {"the alert's message", Rect::make(70, 264, 180, 18), darkInk},
        {"the cancel button", Rect::make(60, 310, 70, 26), tintInk},
        {"the other button", Rect::make(195, 310, 70, 26), tintInk},
    };
    for (const auto& c : alertDrawn) EXPECT_GT(inkIn(*dimmed, c.box, c.ink), 40) << c.what;
    EXPECT_TRUE(ui.answerAlert("保存"));

    auto sheet = ActionSheet::make("更换头像", {}, "取消", "删除头像", {"拍照", "从相册选择"});
    sheet->showInView(form->view().get());
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "form_with_sheet.png"));
    // The sheet has to be gone before the next rendering, as an open one would be drawn over the
    // window again.
    EXPECT_TRUE(ui.answerSheet("取消"));
    auto clear = renderWindow(ui.window(), 1);
    // The bar is back at its first colour, so neither the alert nor the sheet has left its dimming
    // behind.
    EXPECT_TRUE(chromeNear(clear->pixelAt(300, 30), Color::rgb255(247, 247, 247)));
}

// Serves two tables as one data source: the full list and the search results. Both row methods
// compare the table's address with `table` to choose between `all` and `found`, so a third table
// would be given the results.
class CityListScreen : public ViewController, public TableViewDataSource, public SearchDisplayDelegate {
public:
    std::vector<std::string> all{"北京", "上海", "上饶", "广州", "深圳", "杭州", "南京", "成都"};
    std::vector<std::string> found;
    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<TableView> table;
    std::shared_ptr<SearchDisplayController> search;
    void viewDidLoad() override {
        setTitle("选择城市");
        bar = make<SearchBar>(Rect::make(0, 64, 320, 44));
        bar->setPlaceholder("城市名或拼音");
        table = make<TableView>(Rect::make(0, 108, 320, 460));
        view()->addSubview(table);
        view()->addSubview(bar);
        auto self = std::static_pointer_cast<CityListScreen>(sharedController());
        table->dataSource = self;
        // The controller ties the bar to this screen. Results come from the same object that fills
        // the full list, and the delegate call below refills `found` as the text changes.
        search = SearchDisplayController::make(bar, this);
        search->delegate = self;
        search->searchResultsDataSource = self;
    }
    int numberOfRows(TableView& t, int) override { return int(&t == table.get() ? all.size() : found.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "city");
        c->textLabel()->setText(&t == table.get() ? all[ip.row] : found[ip.row]);
        return c;
    }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override {
        // Starts from an empty list at each change, so earlier matches do not pile up. Typing 上
        // leaves 上海 and 上饶; an empty text would match all the cities, since it is found at the
        // start of each.
        found.clear();
        for (auto& c : all)
            if (c.find(text) != std::string::npos) found.push_back(c);
        // Tells the search controller to reload its table, which then reads the new `found`.
        return true;
    }
};

// A bar item made of a view of our own (a button with a picture) is laid
// out before it is drawn: its picture sits in the bar's middle, as the
// button lays it out, not at the button's corner or over the status bar.
TEST_F(ChromeTest, AButtonOfItsOwnOnTheBarShowsItsPictureInTheBarsMiddle) {
    UiTestDriver ui;
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("选择联系人");
    // A plain red square of 10 by 10 at scale 1, a colour the rest of the screen does not use, so
    // each red pixel found later belongs to the picture.
    gfx::Context mark({10, 10}, 1);
    mark.fillRect(Rect::make(0, 0, 10, 10), Color::rgb255(230, 40, 40));
    auto back = std::make_shared<Button>(Rect::make(0, 0, 44, 44));
    back->setImage(mark.image());
    screen->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    ui.openInNavigation(screen);
    ui.settle();
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "bar_custom_view.png"));
    auto img = renderWindow(ui.window(), 1);
    // The button runs from 8 to 52 across, so its centre is 30 and the picture covers 25 to 35.
    // Down the bar the centre is 42, which gives 37 to 47. All 100 pixels must be red, so a shift
    // by a single point fails.
    auto red = [](gfx::Pixel p) { return p.r > 200 && p.g < 90 && p.b < 90; };
    // The bar spans 20 to 64; the 44-point button stands 8 points in, its
    // 10-point picture centred in it.
    EXPECT_EQ(inkIn(*img, Rect::make(25, 37, 10, 10), red), 100);
    // Covers the full width from the top down to row 36, the last row above the picture.
    EXPECT_EQ(inkIn(*img, Rect::make(0, 0, 320, 37), red), 0) << "nothing above the picture's place";
}

// Types into the bar's own field, so the text reaches the delegate by the route a user's typing
// takes. The pixels are read while the results are showing; the idle state is just written as a
// picture.
TEST_F(ChromeTest, SearchBarAndResultsDrawn) {
    UiTestDriver ui;
    auto screen = std::make_shared<CityListScreen>();
    ui.openInNavigation(screen);
    ui.settle();
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "search_idle.png"));
    ui.type(screen->bar->textField(), "上");
    ui.settle();
    // Stops the test here if the results did not open, since the picture and the pixel checks
    // after it are meant for that state.
    ASSERT_TRUE(screen->search->isShowingResults());
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "search_results.png"));
    auto img = renderWindow(ui.window(), 1);
    EXPECT_TRUE(chromeNear(img->pixelAt(2, 70), Color::rgb255(201, 201, 206)));  // the bar's grey
    EXPECT_TRUE(chromeNear(img->pixelAt(150, 86), Color::white()));              // its field
}

// Builds three tabs, each a navigation stack with one screen, and tells the selected tab from the
// others by the colour of its picture.
TEST_F(ChromeTest, TabBarWithBadgeUnderANavigationStack) {
    UiTestDriver ui;
    auto tabs = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> list;
    const char* kTitles[] = {"跑步", "动态", "我的"};
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_shared<ViewController>();
        s->setTitle(kTitles[i]);
        s->view()->setBackgroundColor(Color::white());
        // The two pictures differ in colour alone, grey for normal and the tint for selected, so
        // one pixel shows which of them was drawn.
        s->tabBarItem().image = gfx::Image::filled({24, 24}, Color::white(0.6), 2);
        s->tabBarItem().selectedImage = gfx::Image::filled({24, 24}, Color::rgb(0, 122 / 255.0, 1), 2);
        list.push_back(std::make_shared<NavigationController>(s));
    }
    list[1]->tabBarItem().badgeValue = "3";
    for (int i = 0; i < 3; ++i) {
        // The cast holds because the loop above puts nothing but navigation controllers in the
        // list. They are what the tab controller receives, so each gets the title and pictures of
        // its root screen on its own tab item.
        auto* nav = static_cast<NavigationController*>(list[i].get());
        nav->tabBarItem().title = kTitles[i];
        nav->tabBarItem().image = nav->topViewController()->tabBarItem().image;
        nav->tabBarItem().selectedImage = nav->topViewController()->tabBarItem().selectedImage;
    }
    tabs->setViewControllers(list);  // before the view loads: the bar made later still shows them
    ui.open(tabs);
    ui.settle();
    ASSERT_EQ(tabs->tabBar()->items.size(), 3u);
    EXPECT_EQ(tabs->tabBar()->selectedIndex, 0);
    ASSERT_TRUE(writeScreenPng(ui.window(), kShots / "tab_bar_screen.png"));
    auto img = renderWindow(ui.window(), 1);
    // This point is inside the bar, which covers 519 to 568, and to the right of the last tab's
    // picture, so it shows plain background.
    EXPECT_TRUE(chromeNear(img->pixelAt(300, 560), Color::rgb255(247, 247, 247)));
    // The selected tab's picture in the tint, the others grey.
    const double w = 320.0 / 3;
    // Each tab is a third of 320 wide, so the first is centred at x = 53 and the third at x = 266.
    // Twelve points below the bar's top, at y = 531, falls within the 24-point pictures.
    EXPECT_TRUE(chromeNear(img->pixelAt(int(w / 2), 568 - 49 + 12), Color::rgb(0, 122 / 255.0, 1)));
    EXPECT_TRUE(chromeNear(img->pixelAt(int(w * 2.5), 568 - 49 + 12), Color::white(0.6)));
}

}  // namespace
}  // namespace platform::render
