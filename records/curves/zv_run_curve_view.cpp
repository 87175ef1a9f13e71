/*
 * Draws the curve panel of a run record: an altitude area, a speed line and one thin bar per
 * kilometre on a shared time axis. display() paints the area and the line into an image for the
 * view's layer, while the bars are sublayers and the texts are subviews. drawRect first drops the
 * old drawing, then sets span_, which all three passes use to turn seconds into x. Drawing also
 * has results beyond the picture: slideArray_ maps each column to a track point, sampled points
 * get their elapsed costTime, and the record gets maxPaceStr.
 */
#include "records/curves/zv_run_curve_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/graphics/context.h"
#include "platform/ui/makers.h"

namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;
namespace ui = platform::ui;

namespace {

const Color& curveAltitudeColor() {
    static const Color c = Color::rgb255(56, 185, 185);
    return c;
}

// About 20 samples whatever the track's length.
size_t curveSampleStep(size_t n) { return n < 20 ? 1 : n / 20; }

double curveTimeOf(const ZVPathPointModel& p) { return p.time.value_or(0); }

// The altitude as the panel reads it: single precision, missing is 0.
double curveAltitudeOf(const ZVPathPointModel& p) {
    return static_cast<double>(static_cast<float>(p.introAltitude().value_or(0)));
}

// `format` must take exactly one double; text beyond 63 characters is cut.
std::string curveFormat(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

std::string ZVRunCurveView::getPaceWithPaceTime(double secondsPerKm) {
    // Fractions are dropped before the limits are tested, so 0.9 counts as zero and 3600.5 still
    // gives 60'00". NaN and infinity count as 0. After the checks the value is 1 to 3600, which
    // fits the cast below.
    const double t = std::isfinite(secondsPerKm) ? std::trunc(secondsPerKm) : 0;
    if (!(t > 0)) return "00'00\"";
    if (t > 3600) return ">60'00\"";
    const auto v = static_cast<long>(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", v / 60, v % 60);
    return buf;
}

double ZVRunCurveView::timeSpan(const ZVRunModel& record) {
    // Takes the longer of the cost time and the clock time up to the last point. With 600 s of
    // running and a 300 s pause the last point is at 900 s; scaling by 600 would push it past the
    // right edge. A negative or non-finite span becomes 0.
    double span = record.costTime.value_or(0);
    if (record.runPointArray && !record.runPointArray->empty() && record.runPointArray->back())
        span = std::max(span, curveTimeOf(*record.runPointArray->back()) - record.time.value_or(0));
    return std::isfinite(span) && span > 0 ? span : 0;
}

double ZVRunCurveView::xOf(double time, double width) const {
    // Without a span every time maps to 0, which avoids a division by zero. The result is not
    // limited to the panel: 450 s of 900 at width 288 gives 144, but a time before the start gives
    // a negative x.
    if (span_ <= 0 || !runnerModel_) return 0;
    return (time - runnerModel_->time.value_or(0)) / span_ * width;
}

void ZVRunCurveView::display() {
    const Rect b = bounds();
    // The image is at least 1 by 1, so an empty view still gets a valid context. The shift below
    // lets drawRect work in the coordinates of bounds().
    gfx::Context ctx({std::max(b.width(), 1.0), std::max(b.height(), 1.0)}, gfx::mainScreenScale());
    ctx.translate(-b.x(), -b.y());
    drawRect(ctx, b);
    layer().contents = ctx.image();
    clearNeedsDisplay();
}

// Labels and bars live outside the image, so a repaint does not erase them. They must leave their
// parents before the pointers are dropped, or old ones would stay on screen under the new drawing.
void ZVRunCurveView::clearDrawing() {
    for (auto* l : {&altitudeMinLabel_, &altitudeMaxLabel_, &slowestLabel_, &fastestLabel_}) {
        if (*l) (*l)->removeFromSuperview();
        l->reset();
    }
    for (auto& bar : mileBars_) bar->removeFromSuperlayer();
    mileBars_.clear();
    mileBarKm_.clear();
    altitudeArea_ = {};
    speedLine_ = {};
}

void ZVRunCurveView::drawRect(gfx::Context& context, const Rect& rect) {
    // Clearing comes before the model check, so removing the model empties the panel instead of
    // leaving the last record's curves.
    slideArray_.clear();
    clearDrawing();
    if (!runnerModel_) return;
    span_ = timeSpan(*runnerModel_);
    // The area is painted first so that the speed line lies on top of it.
    drawAltitiudeRect(context, rect);
    drawSpeedLineRect(context, rect);
    drawMilePaceLineRect(context, rect);
}

std::shared_ptr<ui::Label> ZVRunCurveView::altitudeLabel(size_t index, double altitude, double y, double width) {
    const auto& pts = *runnerModel_->runPointArray;
    if (index >= pts.size()) return nullptr;
    double x = xOf(curveTimeOf(*pts[index]), width);
    // Keeps the 38-point label inside the panel: an anchor at 20 puts its left edge at 1. For
    // widths under 40 the upper limit is raised to 20, because std::clamp needs its limits in
    // order.
    x = std::clamp(x, 20.0, std::max(20.0, width - 20));
    const auto align = index == 0                ? platform::ui::TextAlignment::Left
                       : index == pts.size() - 1 ? platform::ui::TextAlignment::Right
                                                 : platform::ui::TextAlignment::Center;
    auto label = ui::makeLabel(Rect::make(x - 19, y - 10, 38, 10), 8, curveAltitudeColor().withAlpha(0.8), align);
    label->setText(curveFormat(altitude < 1000 ? "%.1fm" : "%.0fm", altitude));
    addSubview(label);
    return label;
}

void ZVRunCurveView::drawAltitiudeRect(gfx::Context& context, const Rect& /*rect*/) {
    if (!runnerModel_->runPointArray || runnerModel_->runPointArray->empty()) return;
    const auto& pts = *runnerModel_->runPointArray;
    // The first point alone decides whether there is an altitude layer; a later point without
    // altitude reads as 0.
    if (!pts[0]->introAltitude()) return;
    const double W = frame().width(), H = frame().height();
    const long n = static_cast<long>(pts.size());
    const long s = static_cast<long>(curveSampleStep(pts.size()));

    // Small ranges are stretched less than large ones; never under 20 m.
    double r = runnerModel_->altitudeMax - runnerModel_->altitudeMin;
    // A range of 40 m becomes 40 * 340 / 190 = 71.6, so the climb fills about 56% of the height,
    // while 1000 m becomes 1130 and fills about 88%.
    r = r * (r + 300) / (r + 150);
    // Written as a negation so that NaN also ends up at 20.
    if (!(r >= 20)) r = 20;
    // The base lies 10 m under the lowest point. On flat ground r is 20, which puts the line at
    // exactly half height.
    const double base = runnerModel_->altitudeMin - 10;
    auto yOf = [&](double a) { return H - (a - base) / r * H; };
    auto at = [&](long i) { return Point{xOf(curveTimeOf(*pts[i]), W), yOf(curveAltitudeOf(*pts[i]))}; };

    gfx::Path area;
    // The loop starts at point 1 and reads up to u + 3s, so it needs n - 3s of at least 2: five
    // points when the step is 1.
    if (n - 3 * s >= 2) {
        Point end;
        for (long u = 1; u < n - 3 * s; u += s) {
            const Point P0 = at(u), P1 = at(u + s), P2 = at(u + 2 * s);
            // Moves the final round so that P3 is the last point. With 271 points the step is 13
            // and the last start is 231: at u = 222 only 9 are left, so u becomes 231 and P3 is
            // point 270. P0 to P2 are already taken and keep the regular spacing.
            if (n - 3 * s - 1 - u < s) u = n - 3 * s - 1;
            Point P3 = at(u + 3 * s);
            if (u == n - 3 * s - 1) {
                // Pins the end to the right edge, so the area spans the full width even if the
                // last point comes earlier than the span's end.
                P3.x = W;
                end = P3;
            }
            if (area.isEmpty()) area.moveTo({0, P0.y});
            // Catmull-Rom from P1 to P2, 20 pieces.
            for (int i = 1; i <= 19; ++i) {
                const float t = static_cast<float>(i) * 0.05f, t2 = t * t, t3 = t2 * t;
                auto spline = [&](double p0, double p1, double p2, double p3) {
                    // Gives p1 at t = 0 and p2 at t = 1. Between them it can overshoot: 0, 1, 1, 0
                    // gives 1.125 at t = 0.5.
                    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                  (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
                };
                area.lineTo({spline(P0.x, P1.x, P2.x, P3.x), spline(P0.y, P1.y, P2.y, P3.y)});
            }
            // The twentieth piece ends on P2 itself, so rounding in t leaves no gap before the
            // next segment.
            area.lineTo(P2);
        }
        area.lineTo(end);
        area.lineTo({W, H});
        area.lineTo({0, H});
        area.close();
        context.save();
        context.setFillColor(curveAltitudeColor().withAlpha(0.2));
        context.fill(area);
        context.restore();
        altitudeArea_ = area;
    }

    // Stands outside the block above, so tracks too short for an area still get their labels. A
    // negative index is taken as the first point.
    altitudeMinLabel_ = altitudeLabel(static_cast<size_t>(std::max<std::int64_t>(runnerModel_->altitudeMinIndex, 0)),
                                      runnerModel_->altitudeMin, yOf(runnerModel_->altitudeMin), W);
    altitudeMaxLabel_ = altitudeLabel(static_cast<size_t>(std::max<std::int64_t>(runnerModel_->altitudeMaxIndex, 0)),
                                      runnerModel_->altitudeMax, yOf(runnerModel_->altitudeMax), W);
}

void ZVRunCurveView::drawSpeedLineRect(gfx::Context& context, const Rect& rect) {
    if (!runnerModel_->runPointArray || runnerModel_->runPointArray->empty()) return;
    const auto& pts = *runnerModel_->runPointArray;
    static const std::vector<double> kNoSpeeds;
    const auto& speeds = runnerModel_->speedArray ? *runnerModel_->speedArray : kNoSpeeds;
    const double W = frame().width(), H = frame().height();
    const double start = runnerModel_->time.value_or(0);
    const long n = static_cast<long>(pts.size());
    const long s = static_cast<long>(curveSampleStep(pts.size()));

    const auto& last = pts.back();
    // Writes into the record's own point, so whoever holds that point sees the elapsed time as
    // well.
    last->costTime = curveTimeOf(*last) - start;
    // One entry per whole column plus one: width 320.5 gives 321. All start as the last point, so
    // columns after the final stroke need no filling.
    if (std::floor(W) >= 0) slideArray_.assign(static_cast<size_t>(std::floor(W)) + 1, last);

    auto yOf = [&](long i) {
        // A point beyond the end of the speed list counts as speed 0 and lies on the bottom edge.
        // Otherwise 2.5 m/s of 5 is half height, and speeds above the scale stop at the top.
        const double v = static_cast<size_t>(i) < speeds.size() ? speeds[static_cast<size_t>(i)] : 0;
        // Without a scale every movement is off the top.
        const double y = maxSpeed_ > 0 ? H - v / maxSpeed_ * H : (v > 0 ? 0 : H);
        return y <= 0 ? 0 : y;
    };
    gfx::Path line;
    size_t filled = 0;
    if (n > s) {
        long m = 0;
        do {
            const auto& A = pts[m];
            const double xA = xOf(curveTimeOf(*A), W), yA = yOf(m);
            // Stretches the last stroke to end on the last point. With 271 points and a step of
            // 13, m = 247 jumps to 257 and then 270. A was taken before the jump, so the stroke
            // still starts at 247.
            if (n - s - 1 - m < s) m = n - s - 1;
            m += s;
            const auto& B = pts[m];
            const double xB = std::min(xOf(curveTimeOf(*B), W), W), yB = yOf(m);
            // A stroke that reaches no new whole column is skipped; its end point then gets no
            // costTime here.
            if (std::floor(xB) > std::floor(xA)) {
                const double c = xA + (xB - xA) * 0.5;
                line.moveTo({xA, yA});
                // Both control points sit at the middle x with the height of their own end, so the
                // curve leaves and arrives level and stays between the two heights.
                line.curveTo({c, yA}, {c, yB}, {xB, yB});
                B->costTime = curveTimeOf(*B) - start;
                // A negative double must not be cast to an unsigned type, hence the 0.
                const size_t end = xB < 0 ? 0 : static_cast<size_t>(std::floor(xB));
                // Columns up to B's get A, the point at or before them, so a column inside a pause
                // shows the last point before it. `filled` does not move back, so no column is
                // overwritten if times run backwards.
                for (size_t i = filled; i < end && i < slideArray_.size(); ++i) slideArray_[i] = A;
                filled = std::max(filled, end);
            }
        } while (m < n - s);
    }
    speedLine_ = line;
    if (line.isEmpty()) return;
    context.save();
    context.setLineWidth(2);
    context.setLineJoin(gfx::LineJoin::Round);
    context.setLineCap(gfx::LineCap::Round);
    const double mid = rect.x() + rect.width() / 2;
    // The gradient spans the panel's height, not the line's, so a colour stands for a speed: green
    // at the top of the scale, red at the bottom.
    context.strokeWithLinearGradient(
        line, gfx::Gradient::evenly({Color::rgb(0, 1, 0), Color::rgb(1, 1, 0), Color::rgb(1, 0, 0)}), {mid, rect.y()},
        {mid, rect.y() + rect.height()});
    context.restore();
}

void ZVRunCurveView::drawMilePaceLineRect(gfx::Context& /*context*/, const Rect& /*rect*/) {
    if (!runnerModel_->milePaceArray) return;
    const auto& list = *runnerModel_->milePaceArray;
    const double W = frame().width(), H = frame().height();
    // Seconds per point of width. A span of 330 s on 300 points gives 1.1, so a kilometre ending
    // at 330 s ends at x = 300.
    const double q = W > 0 ? span_ / W : 0;
    // Entry 0 is the start and is used just for its time. With isAddPace the last entry is a
    // partial kilometre and is left out.
    const long c = static_cast<long>(list.size()) - (runnerModel_->isAddPace ? 1 : 0);
    const long step = c > 19 ? 2 : 1;
    // Each bar runs from the previous entry's costTime to its own, so these times have to be
    // running totals. The previous entry is read even when a step of 2 leaves its bar undrawn.
    auto xOfEntry = [&](long k) {
        const float t = static_cast<float>(list[static_cast<size_t>(k)]->costTime.value_or(0));
        return q > 0 ? static_cast<double>(t) / q : 0.0;
    };
    double slowest = 0, fastest = 0;
    for (long k = 1; k < c;) {
        const double x0 = xOfEntry(k - 1), x1 = xOfEntry(k);
        const double pace = list[static_cast<size_t>(k)]->pace.value_or(0);
        // A kilometre without time is off the scale at the top.
        double y = pace > 0 && maxSpeed_ > 0 ? H - (1000 / pace) / maxSpeed_ * H : 0;
        if (y <= 0) y = 0;
        const double f = H > 0 ? y / H : 0;
        auto bar = std::make_shared<ui::Layer>();
        bar->frame = Rect::make(x0 + 1, y, x1 - x0, 1);
        // Same colour scale as the line: f = 0 is green, 0.5 yellow, 1 red. A bar at y = 80 of 100
        // has f = 0.8 and gets (1, 0.4, 0).
        bar->backgroundColor = f <= 0.5 ? Color::rgb(2 * f, 1, 0, 0.5) : Color::rgb(1, 2 - 2 * f, 0, 0.5);
        layer().addSublayer(bar);
        mileBars_.push_back(bar);
        mileBarKm_.push_back(static_cast<size_t>(k));

        // Whole seconds, as the text shows them, so paces of 300.2 and 300.9 count as equal.
        const double p = std::isfinite(pace) ? std::trunc(pace) : 0;
        const std::string paceText = getPaceWithPaceTime(p);
        // Makes the label on first use and afterwards moves the same one, so each kind exists once
        // however often the extreme changes.
        auto place = [&](std::shared_ptr<ui::Label>& label, const char* key) {
            if (!label) {
                label = ui::makeLabel({}, 8, Color::white(), platform::ui::TextAlignment::Center);
                addSubview(label);
            }
            Rect r = Rect::make((x0 + x1) * 0.5 - 50, y - 10, 100, 10);
            if (r.x() < 0) r.origin.x = 0;
            if (r.x() > W) r.origin.x = W - 100;
            label->setFrame(r);
            label->setText(MSFormatv("%@%@", MSLocalizable::shared().localizedStringForKey(key), paceText));
        };
        // The first kilometre is both slowest and fastest. After that a larger pace is slower:
        // 300, 310, 290 moves the slowest label to the second bar and the fastest to the third. On
        // a tie the earlier bar keeps its label. Bars skipped by the step are not compared, so
        // maxPaceStr covers drawn kilometres alone.
        if (k == 1) {
            place(slowestLabel_, MSLocalizedKey("common.lowest"));
            place(fastestLabel_, MSLocalizedKey("common.highest"));
            slowest = fastest = p;
            runnerModel_->maxPaceStr = paceText;
        } else if (p > slowest) {
            place(slowestLabel_, MSLocalizedKey("common.lowest"));
            slowest = p;
        } else if (p < fastest) {
            place(fastestLabel_, MSLocalizedKey("common.highest"));
            runnerModel_->maxPaceStr = paceText;
            fastest = p;
        }
        // Together with the limit below this draws the last whole kilometre: for 24 of them k runs
        // 1, 3, ... 23, then 25 is cut back to 24. Without the break the cut would repeat that bar
        // forever.
        if (k == c - 1) break;
        k += step;
        if (k >= c) k = c - 1;
    }
    // Equal paces mean both labels still sit over the first bar, so one moves up by its own height
    // to keep both readable.
    if (fastestLabel_ && slowest == fastest) fastestLabel_->setFrame(fastestLabel_->frame().offsetBy(0, -10));
}
