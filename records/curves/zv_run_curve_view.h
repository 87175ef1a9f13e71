#pragma once
// The curve panel of a finished record: an altitude area with its lowest and
// highest altitude labelled, a speed line coloured from green (fast, top) to
// red (slow, bottom), and one bar per kilometre at that kilometre's speed
// with the fastest and slowest labelled. The horizontal axis is the record's
// wall-clock time from its start (timeSpan()), so a paused record's points
// stay inside the panel.
//
//   auto curve = std::make_shared<ZVRunCurveView>(Rect::make(0, 0, w, h));
//   curve->setRunnerModel(record);   // statistics and pace list already made
//   curve->setMaxSpeed(record->kindID == 3 ? 20 : 5);
//   curve->display();                // draws; fills slideArray
//   curve->slideArray()[x]           // the track point under column x
//
// Drawing also writes the elapsed time (costTime) into the sampled track
// points and the fastest kilometre's pace text into the record's maxPaceStr.
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class ZVRunCurveView : public platform::ui::View {
public:
    using PathPoint = std::shared_ptr<ZVPathPointModel>;

    ZVRunCurveView() = default;
    explicit ZVRunCurveView(const platform::Rect& frame) : View(frame) {}

    void setRunnerModel(std::shared_ptr<ZVRunModel> record) { runnerModel_ = std::move(record); }
    const std::shared_ptr<ZVRunModel>& runnerModel() const { return runnerModel_; }
    void setMaxSpeed(double metresPerSecond) { maxSpeed_ = metresPerSecond; }
    double maxSpeed() const { return maxSpeed_; }
    // One track point per pixel column 0 ... floor(width) after a drawing.
    const std::vector<PathPoint>& slideArray() const { return slideArray_; }

    // The headless toolkit has no display pass: this draws the panel now
    // into the view's backing picture (its layer contents) at the screen's
    // scale, adding the bars and labels. The renderer then shows it.
    void display();
    // The platform's drawing call: the altitude area, then the speed line,
    // then the kilometre bars and labels. Rebuilds slideArray; bars and
    // labels of an earlier drawing are replaced.
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;
    void drawAltitiudeRect(platform::gfx::Context& context, const platform::Rect& rect);
    void drawSpeedLineRect(platform::gfx::Context& context, const platform::Rect& rect);
    void drawMilePaceLineRect(platform::gfx::Context& context, const platform::Rect& rect);

    // Seconds per kilometre (whole seconds) as text: "00'00\"" for 0 or less,
    // "5'07\"" up to 3600, ">60'00\"" above.
    static std::string getPaceWithPaceTime(double secondsPerKm);

    // The seconds the horizontal axis spans: the record's cost time, or the
    // time from its start to its last point when that is longer (a record
    // with pauses). 0 when neither is positive: then every point is at x 0.
    static double timeSpan(const ZVRunModel& record);

    // ---- what the last drawing made (for the screen's share picture and tests)
    // The closed altitude area (empty when the first point has no altitude or
    // the track has fewer than five points) and the speed strokes.
    const platform::gfx::Path& altitudeArea() const { return altitudeArea_; }
    const platform::gfx::Path& speedLine() const { return speedLine_; }
    std::shared_ptr<platform::ui::Label> lowestAltitudeLabel() const { return altitudeMinLabel_; }
    std::shared_ptr<platform::ui::Label> highestAltitudeLabel() const { return altitudeMaxLabel_; }
    // The kilometre bars, in drawing order, and the kilometre each shows.
    const std::vector<std::shared_ptr<platform::ui::Layer>>& mileBars() const { return mileBars_; }
    const std::vector<size_t>& mileBarKilometres() const { return mileBarKm_; }
    std::shared_ptr<platform::ui::Label> slowestLabel() const { return slowestLabel_; }
    std::shared_ptr<platform::ui::Label> fastestLabel() const { return fastestLabel_; }

private:
    void clearDrawing();
    std::shared_ptr<platform::ui::Label> altitudeLabel(size_t index, double altitude, double y, double width);
    double xOf(double time, double width) const;

    std::shared_ptr<ZVRunModel> runnerModel_;
    double maxSpeed_ = 5;
    std::vector<PathPoint> slideArray_;

    platform::gfx::Path altitudeArea_, speedLine_;
    std::shared_ptr<platform::ui::Label> altitudeMinLabel_, altitudeMaxLabel_, slowestLabel_, fastestLabel_;
    std::vector<std::shared_ptr<platform::ui::Layer>> mileBars_;
    std::vector<size_t> mileBarKm_;
    double span_ = 0;
};
