// One page of the weekly report: the week's figures and its day tables.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/window.h"
#include "platform/widgets/remote_image.h"
#include "records/weekreport/zv_health_week.h"
#include "records/yearrecord/zv_year_record.h"

#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Both the root view and contentView use this grey, so it is also the background of the shared
// photo.
const Color kWeekPageBack = Color::rgb255(245, 245, 245);
const Color kWeekPageText = Color::rgb255(51, 51, 51);
const Color kWeekPageGrey = Color::rgb255(153, 153, 153);

// Gives empty text when nobody is signed in. The week request, the head picture address and the
// reward key are all built from it.
std::string weekPageUserText() {
    const auto id = ZVInHttpKit::signedInUserId();
    return id ? std::to_string(*id) : std::string();
}

// Measures with a throwaway label. The width is rounded up so that a fraction of a point does not
// cut the last character.
double weekPageTextWidth(const std::string& text, double size) {
    ui::Label probe(Rect::make(0, 0, 320, 8000));
    probe.font = Font::systemFont(size);
    probe.setText(text);
    return std::ceil(probe.sizeThatFits({320, 8000}).width);
}

// "12,345"
std::string weekPageGrouped(std::int64_t n) {
    // The sign is taken off first so that it does not count as a digit. A comma goes before a
    // digit when the digits left are a multiple of three: in 12345 that is at i = 2, with 3 left.
    // The test i > 0 keeps "123" from starting with a comma.
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

void weekPageClear(ui::View& v) {
    // The loop runs over a copy, because removing a child changes the parent's own list.
    for (auto& s : std::vector<std::shared_ptr<ui::View>>(v.subviews())) s->removeFromSuperview();
}

}  // namespace

// ---- model and texts

ZVHealthWeekModel ZVHealthWeekModel::initWithDic(const Json& dic) {
    // An answer that is not an object gives a model with all fields null. A missing key is null
    // too, and the readers below turn that into 0 or skip it.
    ZVHealthWeekModel m;
    if (!dic.is_object()) return m;
    auto take = [&](const char* key) { return dic.contains(key) ? dic.at(key) : Json(); };
    m.status = take("status");
    m.distances = take("distances");
    m.daysDistances = take("days_distances");
    m.steps = take("steps");
    m.daysSteps = take("days_steps");
    m.rank = take("rank");
    m.flag = take("flag");
    m.beginTime = take("begin_time");
    m.endTime = take("end_time");
    m.caloric = take("caloric");
    m.weekCnt = take("week_cnt");
    m.score = take("score");
    return m;
}

// Limits are tested from the top and include their own value; the parity of the index picks one of
// two wordings, so neighbouring weeks read differently. Score 30 at index 3 fails 52, passes 28,
// is odd and gives "棒棒的". A missing score arrives as 0 and gets the lowest grade.
ZVHealthWeekTexts::Grade ZVHealthWeekTexts::gradeFor(std::int64_t score, std::size_t index) {
    const bool even = index % 2 == 0;
    if (score >= 52)
        return even ? Grade{"太牛了", "高处不胜寒，不要太拼命哦"} : Grade{"32个赞", "太赞啦，偶尔也要注意休息哦"};
    if (score >= 28)
        return even ? Grade{"优秀", "优秀是一种习惯，下周也要保持哦"} : Grade{"棒棒的", "非常好，要继续保持哈"};
    if (score >= 4)
        return even ? Grade{"良好", "听起来好凄凉，下周把它变成优秀吧"}
                    : Grade{"不错哦", "继续努力，下周要更上一层楼哦"};
    return even ? Grade{"要加油哦", "脂肪又多了一些，下周要动起来哦"} : Grade{"懒虫", "别灰心，下周要破茧成蝶哦"};
}

ZVHealthWeekTexts::Food ZVHealthWeekTexts::foodFor(const Json& sex, std::size_t index) {
    // Zero counts as male, and so does a missing value, which reads as 0. Text that cannot be read
    // as a number is kept out by the second half and gets the other foods.
    const bool male = answer::number(sex).value_or(0) == 0 && !(sex.is_string() && !answer::number(sex));
    const bool even = index % 2 == 0;
    // The divisor is the calories of one item: 520 on an even page of the first pair shows as
    // ≈2.0.
    if (male) return even ? Food{260, "个", "health_week_carbonado"} : Food{192, "杯", "health_week_beer"};
    return even ? Food{378, "个", "health_week_cake"} : Food{239, "杯", "health_week_milktea"};
}

// The calorie label has a fixed width of 120, so five digits and then six or more get smaller
// type.
double ZVHealthWeekTexts::calorieFontSize(std::int64_t caloric) {
    if (caloric <= 9999) return 25;
    if (caloric <= 99999) return 20;
    return 17;
}

// From 100 up the decimal is dropped, which makes the text shorter ("≈150" against "≈15.0"); that
// is why the size goes up again from 29 to 30.
std::pair<std::string, double> ZVHealthWeekTexts::ratioText(double ratio) {
    if (ratio < 10) return {MSFormatv("≈%.1f", ratio), 35};
    if (ratio < 100) return {MSFormatv("≈%.1f", ratio), 29};
    return {MSFormatv("≈%.0f", ratio), 30};
}

std::optional<int> ZVHealthWeekTexts::bestDay(const Json& days, bool integerValues) {
    if (!days.is_object()) return std::nullopt;
    std::optional<int> best;
    double bestValue = 0;
    // The day keys are the texts "1" to "7"; a day that is missing is passed over.
    for (int d = 1; d <= 7; ++d) {
        const auto it = days.find(std::to_string(d));
        if (it == days.end()) continue;
        double v = answer::number(*it).value_or(0);
        if (integerValues) v = std::trunc(v);
        // The whole part must be above 0, so 0.9 does not count. The strict comparison keeps the
        // earlier day on a tie: with 5000 on days 2 and 4 the answer is 2. With no such day the
        // result stays empty, and drawDayTable then draws nothing.
        if (static_cast<std::int64_t>(v) > 0 && v > bestValue) {
            best = d;
            bestValue = v;
        }
    }
    return best;
}

// The user id is part of the key, so a reward taken on one account does not count for another on
// the same device.
std::string ZVHealthWeekTexts::rewardDayKey() { return "last_share_reward_time_" + weekPageUserText(); }

bool ZVHealthWeekTexts::rewardTakenToday() {
    const auto stored = platform::UserDefaults::standard().stringForKey(rewardDayKey());
    if (!stored) return false;
    // The stored text is a day number in the form numberFromDate gives. Text that is not a number
    // reads as 0.
    return std::atoll(stored->c_str()) >= TimeConversion::numberFromDate(platform::now());
}

// ---- page

void ZVHealthWeekContentViewController::viewDidLoad() {
    // Builds the views once. Many tops are 0 here because layoutReport sets the real positions,
    // first at the end of this method and again after each answer with data.
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(kWeekPageBack);
    auto weak = weakAs<ZVHealthWeekContentViewController>();

    contentSV = ui::make<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    contentView = ui::make<ui::View>(Rect::make(0, 0, w, 900));
    contentView->setBackgroundColor(kWeekPageBack);
    contentSV->addSubview(contentView);
    root->addSubview(contentSV);

    headerIV = ui::make<ui::ImageView>(Rect::make(w / 2 - 30, 16, 60, 60));
    // Half of the 60 point side, which makes the picture round; the clipping is needed for its
    // content to follow the corner.
    headerIV->layer().cornerRadius = 30;
    headerIV->setClipsToBounds(true);
    gradeLabel = ui::makeLabel(Rect::make(0, 82, w, 32), Font::boldSystemFont(26), Color::rgb255(28, 192, 25),
                               ui::TextAlignment::Center);
    gradeTextLabel =
        ui::makeLabel(Rect::make(0, 114, w, 18), Font::systemFont(13), kWeekPageText, ui::TextAlignment::Center);
    weekLabel =
        ui::makeLabel(Rect::make(0, 134, w, 16), Font::systemFont(12), kWeekPageGrey, ui::TextAlignment::Center);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{headerIV, gradeLabel, gradeTextLabel, weekLabel})
        contentView->addSubview(v);

    progressBackView = ui::make<ui::View>(Rect::make(10, 158, w - 20, 180));
    progressBackView->setBackgroundColor(Color::white());
    progressBackView->setClipsToBounds(true);
    progressBackView->layer().cornerRadius = 6;
    progressBackView->layer().borderWidth = 1;
    progressBackView->layer().borderColor = Color::rgb255(227, 227, 227);
    struct Bar {
        std::shared_ptr<ui::View>* back;
        std::shared_ptr<ui::Label>* value;
        std::shared_ptr<ui::View>* bar;
        const char* caption;
        const char* unit;
        Color colour;
    };
    // The rows hold the addresses of the page's own members, so one loop builds both bars and
    // stores their views.
    const Bar bars[] = {{&runProgressBackView, &runDistanceLabel, &runDistanceProgress,
                         "ZVHealthWeekContentViewController.run.text", "公里", Color::rgb255(28, 192, 25)},
                        {&walkProgressBackView, &walkStepLabel, &walkStepProgress,
                         "ZVHealthWeekContentViewController.walk.text", "步", Color::rgb255(255, 170, 13)}};
    for (const auto& b : bars) {
        *b.back = ui::make<ui::View>(Rect::make(0, 0, w - 20, 90));
        (*b.back)->setClipsToBounds(true);
        auto caption = ui::makeLabel(Rect::make(10, 8, 120, 16), Font::systemFont(12), kWeekPageGrey);
        caption->setText(MSLocalizedString(b.caption));
        *b.value = ui::makeLabel(Rect::make(10, 24, 60, 34), Font::systemFont(27), kWeekPageText);
        auto unit = ui::makeLabel(Rect::make(74, 36, 40, 18), Font::systemFont(12), kWeekPageGrey);
        unit->setText(b.unit);
        // layoutReport finds the unit label by this tag and moves it behind the value.
        unit->tag = 7;
        *b.bar = ui::make<ui::View>(Rect::make(10, 64, 16, 16));
        (*b.bar)->setBackgroundColor(b.colour);
        (*b.bar)->setClipsToBounds(true);
        for (auto v : std::vector<std::shared_ptr<ui::View>>{caption, *b.value, unit, *b.bar}) (*b.back)->addSubview(v);
        progressBackView->addSubview(*b.back);
    }
    contentView->addSubview(progressBackView);

    calorieBackView = ui::make<ui::View>(Rect::make(10, 0, w - 20, 110));
    calorieBackView->setBackgroundColor(Color::white());
    calorieBackView->layer().cornerRadius = 6;
    auto calCaption = ui::makeLabel(Rect::make(10, 8, 140, 16), Font::systemFont(12), kWeekPageGrey);
    calCaption->setText(MSLocalizedString("ZVHealthWeekContentViewController.calorie.text"));
    calorieLabel = ui::makeLabel(Rect::make(10, 28, 120, 34), Font::systemFont(25), kWeekPageText);
    auto rankCaption = ui::makeLabel(Rect::make(10, 70, 80, 16), Font::systemFont(12), kWeekPageGrey);
    rankCaption->setText(MSLocalizedString("ZVHealthWeekContentViewController.rank.text"));
    calorieRankLabel = ui::makeLabel(Rect::make(90, 66, 60, 22), Font::boldSystemFont(17), Color::rgb255(255, 92, 92));
    // These three are placed from the right edge. On a page 320 wide the card is 300: the picture
    // starts at 130, just where the calorie label ends, the ratio at 195 and the unit at 270.
    calorieFoodImageView = ui::make<ui::ImageView>(Rect::make(w - 20 - 170, 25, 60, 60));
    calorieRatioLabel = ui::makeLabel(Rect::make(w - 20 - 105, 30, 75, 44), Font::systemFont(35), kWeekPageText);
    unitLabel = ui::makeLabel(Rect::make(w - 20 - 30, 48, 24, 20), Font::systemFont(13), kWeekPageGrey);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{calCaption, calorieLabel, rankCaption, calorieRankLabel,
                                                         calorieFoodImageView, calorieRatioLabel, unitLabel})
        calorieBackView->addSubview(v);
    contentView->addSubview(calorieBackView);

    weekDayView = ui::make<ui::View>(Rect::make(10, 0, w - 20, 20));
    // Seven columns with six gaps of 10. drawDayTable uses the same sum on a box of the same
    // width, so a bar lines up with its day name; change both together.
    const double cw = (w - 20 - 60) / 7;
    const char* dayNames[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int d = 0; d < 7; ++d) {
        auto l = ui::makeLabel(Rect::make((cw + 10) * d, 0, cw, 20), Font::systemFont(12), kWeekPageGrey,
                               ui::TextAlignment::Center);
        l->setText(dayNames[d]);
        weekDayView->addSubview(l);
    }
    runTableBackView = ui::make<ui::View>(Rect::make(10, 0, w - 20, 170));
    walkTableBackView = ui::make<ui::View>(Rect::make(10, 0, w - 20, 170));
    // The clipping hides old bars when a table's height is set to 0, since the bars themselves are
    // not removed then.
    runTableBackView->setClipsToBounds(true);
    walkTableBackView->setClipsToBounds(true);
    shareBtn = ui::makeButton(Rect::make(20, 0, w - 40, 40), Color::white(), Color::rgb255(28, 192, 25));
    shareBtn->layer().cornerRadius = 4;
    // The page owns the button, so the button gets a weak reference to the page and does not keep
    // it alive.
    ui::addTarget(*shareBtn, weak, &ZVHealthWeekContentViewController::shareClick);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{runTableBackView, walkTableBackView, weekDayView, shareBtn})
        contentView->addSubview(v);

    // The view is really a label, which makes the cast below valid. It hangs on the root, not in
    // the scroll view, so it can show while the report is hidden.
    noDataView =
        ui::makeLabel(Rect::make(0, 64, w, h - 64), Font::systemFont(15), kWeekPageGrey, ui::TextAlignment::Center);
    std::static_pointer_cast<ui::Label>(noDataView)
        ->setText(MSLocalizedString("ZVHealthWeekContentViewController.noData.text"));
    noDataView->setHidden(true);
    root->addSubview(noDataView);
    layoutReport();
}

// Can be called again at any time after viewDidLoad: it starts from the fixed top of 158 and reads
// the current heights and widths. The header above 158 does not move.
void ZVHealthWeekContentViewController::layoutReport() {
    const double w = view()->width();
    double y = 158;
    // Puts a view at the running y and moves y on by height and gap, so the order of the calls is
    // the order on the page.
    auto place = [&](ui::View& v, double x, double width, double height, double gap) {
        v.setFrame(Rect::make(x, y, width, height));
        y += height + gap;
    };
    runProgressBackView->setFrame(Rect::make(0, 0, w - 20, runProgressViewLayoutHeight));
    walkProgressBackView->setFrame(Rect::make(0, runProgressViewLayoutHeight, w - 20, walkProgressViewLayoutHeight));
    // A row without data has height 0, so the other closes up. With steps but no running the walk
    // row starts at 0 and the card is 90 high; with neither, card and gap vanish and the calories
    // start at 158.
    const double bars = runProgressViewLayoutHeight + walkProgressViewLayoutHeight;
    place(*progressBackView, 10, w - 20, bars, bars > 0 ? 10 : 0);
    place(*calorieBackView, 10, w - 20, 110, 10);
    place(*weekDayView, 10, w - 20, 20, 4);
    place(*runTableBackView, 10, w - 20, runTableLayoutHeight, runTableLayoutHeight > 0 ? 10 : 0);
    place(*walkTableBackView, 10, w - 20, walkTableLayoutHeight, walkTableLayoutHeight > 0 ? 10 : 0);
    // The code card of a shared picture covers the last 80 points: the
    // button and the space around it.
    place(*shareBtn, 20, w - 40, 40, 30);
    // Gives the value its measured width and sets the unit 4 points behind it: a value 60 wide at
    // x 10 puts the unit at 74.
    auto sizeValue = [](ui::Label& value, double width) {
        auto f = value.frame();
        value.setFrame(Rect::make(f.origin.x, f.origin.y, width, f.size.height));
        if (auto* back = value.superview())
            for (auto& s : back->subviews())
                if (s->tag == 7) s->setFrame(Rect::make(f.origin.x + width + 4, 36, 40, 18));
    };
    sizeValue(*runDistanceLabel, runDistanceLabelLayoutWidth);
    sizeValue(*walkStepLabel, walkStepLabelLayoutWidth);
    // With both tables shown y ends at 922. shareClick photographs these bounds, so the height
    // also decides the size of the shared picture.
    contentView->setFrame(Rect::make(0, 0, w, y));
    contentSV->setContentSize({w, y});
}

void ZVHealthWeekContentViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    // The pager may make a page taller than the window (room for a tab bar
    // that is hidden here): the report scrolls within what shows.
    auto root = view();
    double visible = root->height();
    // The root's top in window coordinates is taken off the window height. A root 667 high that
    // starts at 64 in a window of 667 has 603 visible, which leaves 539 for the scroll view.
    // Without a window the root's own height is used.
    if (auto* window = root->window())
        visible = std::min(visible, window->bounds().size.height - root->convertPointToView({0, 0}, nullptr).y);
    // The lower limit keeps the height from going negative when less than 64 points are visible.
    contentSV->setFrame(Rect::make(0, 64, root->width(), std::max(0.0, visible - 64)));
    noDataView->setFrame(contentSV->frame());
}

void ZVHealthWeekContentViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Hides the report just while there is no model. On later visits the old figures stay up while
    // the new request runs.
    if (!model) {
        contentSV->setHidden(true);
        noDataView->setHidden(true);
        startLoadingAnimation();
    }
    getUserWeekWithCnt(index);
    updateShareTitle();
}

void ZVHealthWeekContentViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // Covers an answer that came before the page was on screen: refreshViewWithHealthWeekModel
    // then leaves the tables undrawn and the flag false. If no answer has come yet, hangleTable
    // returns early and the refresh draws them later.
    if (!isHandleTable) hangleTable();
}

void ZVHealthWeekContentViewController::updateShareTitle() {
    // Read again on each appearance, so the title follows a reward stored in the meantime or a
    // change of day.
    shareBtn->setTitle(MSLocalizedString(ZVHealthWeekTexts::rewardTakenToday() ? "common.share.noicon.title"
                                                                               : "common.share.mustGetReward.title"));
}

void ZVHealthWeekContentViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_WEEK", &ZVHealthWeekContentViewController::msGetUserWeekFinished);
}

void ZVHealthWeekContentViewController::getUserWeekWithCnt(std::size_t cnt) {
    // The request id is the page index plus 100, so page 3 uses 103. The offset keeps the pages
    // apart from the small ids the pager uses for its own requests.
    ZVUserInstance::sportMgr()->getUserWeekOfMid(
        static_cast<std::int64_t>(index) + 100,
        ZVDataSolver::getUserWeekWithUserId(weekPageUserText(), static_cast<std::int64_t>(cnt)));
}

void ZVHealthWeekContentViewController::msGetUserWeekFinished(const std::shared_ptr<MSBaseResult>& result) {
    // Pages listen to the same notification, so an answer for another week arrives here too and
    // would otherwise replace this page's figures.
    if (result->mid != static_cast<std::int64_t>(index) + 100) return;
    if (result->success) {
        contentSV->setHidden(false);
        noDataView->setHidden(true);
        // A success without data leaves the model and the views as they were.
        if (!result->data.is_null())
            refreshViewWithHealthWeekModel(
                std::make_shared<ZVHealthWeekModel>(ZVHealthWeekModel::initWithDic(result->data)));
    } else {
        contentSV->setHidden(true);
        noDataView->setHidden(false);
    }
    // Runs on both outcomes, so the loading animation started in viewWillAppear also ends after a
    // failure.
    endLoadingAnimation();
}

void ZVHealthWeekContentViewController::refreshViewWithHealthWeekModel(std::shared_ptr<ZVHealthWeekModel> m) {
    // Cleared first, so that the tables of the new model are drawn either at the end of this
    // method or in viewDidAppear.
    isHandleTable = false;
    model = std::move(m);
    const auto& week = *model;

    platform::widgets::setImageWithUrl(
        *headerIV, ZVURL::HOST() + MSFormatv("/sport/get_head?user_id=%@&size=%d", weekPageUserText(), 160),
        ZVHealthWeekArt::named("default_avatar"));

    const auto grade = ZVHealthWeekTexts::gradeFor(answer::integer(week.score).value_or(0), index);
    gradeLabel->setText(grade.grade);
    gradeTextLabel->setText(grade.text);
    weekLabel->setText(MSFormatv("%@-%@",
                                 TimeConversion::getMonthDayWithSecond(answer::number(week.beginTime).value_or(0)),
                                 TimeConversion::getMonthDayWithSecond(answer::number(week.endTime).value_or(0))));

    // The two bars: 14 km of running and 60000 steps a week fill them.
    struct BarFill {
        // The pointers lead to the layout members of the page. The loop fills those in, and
        // layoutReport turns them into frames afterwards.
        std::int64_t value;
        double full;
        double* areaHeight;
        double* tableHeight;
        double* labelWidth;
        double* barWidth;
        ui::Label* label;
        ui::View* back;
        ui::View* bar;
        bool steps;
    };
    const BarFill fills[] = {{answer::integer(week.distances).value_or(0), 14000, &runProgressViewLayoutHeight,
                              &runTableLayoutHeight, &runDistanceLabelLayoutWidth, &runProgressLayoutWidth,
                              runDistanceLabel.get(), runProgressBackView.get(), runDistanceProgress.get(), false},
                             {answer::integer(week.steps).value_or(0), 60000, &walkProgressViewLayoutHeight,
                              &walkTableLayoutHeight, &walkStepLabelLayoutWidth, &walkProgressLayoutWidth,
                              walkStepLabel.get(), walkProgressBackView.get(), walkStepProgress.get(), true}};
    for (const auto& f : fills) {
        // Less than one metre or one step closes both the row and its day table. The old label
        // text may stay, as the row is clipped to height 0.
        if (f.value < 1) {
            *f.areaHeight = 0;
            *f.tableHeight = 0;
            continue;
        }
        *f.areaHeight = 90;
        *f.tableHeight = 170;
        // The distance is read a second time as a number to keep its decimals; f.value holds the
        // whole part for the test above. 12345 metres show as "12.3".
        const double amount = f.steps ? static_cast<double>(f.value) : answer::number(week.distances).value_or(0);
        f.label->setText(f.steps ? weekPageGrouped(f.value) : MSFormatv("%.1f", amount / 1000));
        *f.labelWidth = weekPageTextWidth(f.label->text(), 27);
        const auto barFrame = f.bar->frame();
        // Leaves the bar's left inset and 20 on the right: a row 300 wide has 270, so 7000 of
        // 14000 metres gives 135. The width stays between the bar's height, which keeps the ends
        // round, and the available space for weeks beyond the full mark. The inner max keeps the
        // upper limit from falling below the lower one, which std::clamp requires.
        const double available = f.back->width() - barFrame.origin.x - 20;
        *f.barWidth =
            std::clamp(available / f.full * amount, barFrame.size.height, std::max(available, barFrame.size.height));
        f.bar->setFrame(Rect::make(barFrame.origin.x, barFrame.origin.y, *f.barWidth, barFrame.size.height));
        f.bar->layer().cornerRadius = barFrame.size.height / 2;
    }

    const std::int64_t caloric = answer::integer(week.caloric).value_or(0);
    calorieLabel->setText(MSFormatv("%ld", static_cast<long>(caloric)));
    calorieLabel->font = Font::systemFont(ZVHealthWeekTexts::calorieFontSize(caloric));
    // The rank is turned around: 12 shows as 88%, and a missing rank as 100%.
    calorieRankLabel->setText(MSFormatv("%d%%", static_cast<int>(100 - answer::integer(week.rank).value_or(0))));
    const auto food = ZVHealthWeekTexts::foodFor(UserModel::shareUserModel()->sex, index);
    unitLabel->setText(food.unit);
    calorieFoodImageView->image = ZVHealthWeekArt::named(food.image);
    calorieFoodImageView->setNeedsDisplay();
    const auto ratio = ZVHealthWeekTexts::ratioText(static_cast<float>(caloric) / food.divisor);
    calorieRatioLabel->setText(ratio.first);
    calorieRatioLabel->font = Font::systemFont(ratio.second);
    // Must follow the loop, which sets the heights and widths it reads.
    layoutReport();
    // Off screen the tables wait for viewDidAppear.
    if (isViewAppear) hangleTable();
}

void ZVHealthWeekContentViewController::hangleTable() {
    // Leaves the flag false, so a later appearance tries again.
    if (!model) return;
    isHandleTable = true;
    if (!model->daysDistances.is_null()) handleRunTable();
    if (!model->daysSteps.is_null()) handleWalkTable();
}

void ZVHealthWeekContentViewController::handleRunTable() {
    drawDayTable(*runTableBackView, model->daysDistances, false);
}

void ZVHealthWeekContentViewController::handleWalkTable() { drawDayTable(*walkTableBackView, model->daysSteps, true); }

void ZVHealthWeekContentViewController::drawDayTable(ui::View& box, const Json& days, bool steps) {
    // Each answer can redraw the table, so the old bars, marker and label go first. When no day
    // qualifies the box stays blank.
    weekPageClear(box);
    const double w = (box.width() - 60) / 7;
    const auto best = ZVHealthWeekTexts::bestDay(days, steps);
    if (!best) return;
    // Cuts steps to whole numbers just as bestDay does, so the best day's value really is the
    // largest and no bar grows past the span.
    auto valueOf = [&](int d) {
        const auto it = days.find(std::to_string(d));
        const double v = it == days.end() ? 0 : answer::number(*it).value_or(0);
        return steps ? std::trunc(v) : v;
    };
    const double top = valueOf(*best);
    for (int d = 1; d <= 7; ++d) {
        const double v = valueOf(d);
        // The same limit as in bestDay; such a day leaves its column empty.
        if (static_cast<std::int64_t>(v) <= 0) continue;
        // The best day gets the full 115 and half its value 57.5. Bars stand on 165, so the
        // tallest begins at 50, five points below the marker, which ends at 45. The divisor is at
        // least 1 because bestDay accepts nothing smaller.
        const double h = v / top * kTableBarSpan;
        const Rect frame = Rect::make((w + 10) * (d - 1), kTableBottom - h, w, h);
        const Color colour = steps ? (d % 2 ? Color::rgb255(255, 217, 9) : Color::rgb255(255, 170, 13))
                                   : (d % 2 ? Color::rgb255(28, 192, 25) : Color::rgb255(143, 210, 79));
        // Lower screens get plain views instead of ZVRunBar; both take the same frame, so the
        // positions do not depend on the choice.
        if (screenHeight > 500) {
            auto bar = std::make_shared<ZVRunBar>(frame, Color::white());
            bar->setBarColor(colour);
            bar->setGrade(1);
            box.addSubview(bar);
        } else {
            auto bar = ui::make<ui::View>(frame);
            bar->setBackgroundColor(colour);
            box.addSubview(bar);
        }
    }
    auto image = ZVHealthWeekArt::named(steps ? "health_week_orange" : "health_week_green");
    auto marker = ui::make<ui::ImageView>(Rect::make(0, 5, 64, 40));
    auto f = marker->frame();
    // The marker is wider than a column, so centred on day 1 it would stick out to the left, and
    // on day 7 to the right. On those days it sits flush with the box edge. The insets leave a
    // single point free to stretch in each direction.
    if (*best == 1) {
        marker->image = image ? image->resizable({15, 31, 40 - 15 - 1, 64 - 31 - 1}) : nullptr;
        f.origin.x = 0;
    } else if (*best == 7) {
        marker->image = image ? image->resizable({15, 12, 40 - 15 - 1, 64 - 12 - 1}) : nullptr;
        f.origin.x = box.width() - f.size.width;
    } else {
        marker->image = image;
        // In a box 300 wide a column is about 34.3, so for day 3 the marker starts at 88.6 + 17.1
        // - 32, about 73.7.
        f.origin.x = (w + 10) * (*best - 1) + w / 2 - f.size.width / 2;
    }
    marker->setFrame(f);
    box.addSubview(marker);
    const std::string text = steps ? MSFormatv("%ld步", static_cast<long>(top)) : MSFormatv("%.0f公里", top / 1000);
    // 30 high, to centre the text in the bubble's body and not over its pointer. Seven characters
    // or more, such as "100000步", get size 14. The length comes from AttributedString because the
    // byte count of the string would count 步 as three.
    auto label = ui::makeLabel(Rect::make(f.origin.x, f.origin.y, f.size.width, 30),
                               Font::systemFont(steps && ui::AttributedString(text).length() > 6 ? 14 : 15),
                               Color::white(), ui::TextAlignment::Center);
    label->setText(text);
    // Added last, so the text lies above the marker.
    box.addSubview(label);
}

// ---- share picture

std::shared_ptr<platform::gfx::Image> ZVHealthWeekContentViewController::mergerImage(const platform::gfx::Image& photo,
                                                                                     const platform::gfx::Image& qr,
                                                                                     double screenWidth) {
    const auto p = photo.size(), q = qr.size();
    // The card is drawn at half size and overlaps the photo's last 80 points, so the canvas grows
    // by the rest: a photo of 922 and a card of 240 give 922 + 120 - 80 = 962.
    platform::gfx::Context canvas({screenWidth, p.height + q.height / 2 - 80}, 1);
    canvas.fillAll(Color::white());  // the picture is sent as JPEG too: no transparent edge
    canvas.drawImage(photo, Rect::make(0, 0, p.width, p.height));
    // Drawn after the photo so that it covers it. On a width of 320 it starts at x 100, and its
    // lower edge meets the end of the canvas.
    canvas.drawImage(qr, Rect::make((screenWidth - q.width / 2) / 2, p.height - 80, q.width / 2, q.height / 2));
    return canvas.image();
}

void ZVHealthWeekContentViewController::shareClick() {
    // Hidden just for the photo and shown again before the check below, so the early return does
    // not leave the page without its button.
    shareBtn->setHidden(true);
    // Takes the bounds of contentView, not of the scroll view, so the picture holds the whole
    // report and not just the part scrolled into sight.
    auto photo = ZVTools::screenShot(contentView->bounds(), *contentView);
    shareBtn->setHidden(false);
    auto qr = ZVHealthWeekArt::named("health_qr_code");
    // Without either picture nothing is posted, so no share starts.
    if (!photo || !qr) {
        MSLOG_WARNING("weekly report: the page could not be photographed");
        return;
    }
    auto share = std::make_shared<ZVHealthWeekShare>();
    share->shareImage = mergerImage(*photo, *qr, view()->width());
    // Tells the receiver which week the picture belongs to.
    share->shareIndex = index;
    platform::NotificationCenter::defaultCenter().post(HEALTH_WEEK_CONTENT_SHARE, share);
}
