#pragma once
// The collapsible section header of the AMap offline city list: an arrow
// (right while closed, down while open) and a title; a tap anywhere on it
// toggles it and tells the delegate.
#include <memory>
#include <string>

#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class MAHeaderView;

class MAHeaderViewDelegate {
public:
    virtual ~MAHeaderViewDelegate() = default;
    virtual void headerView(MAHeaderView& /*header*/, int /*section*/, bool /*expanded*/) {}
};

class MAHeaderView : public platform::ui::View, public platform::ui::GestureRecognizerDelegate {
public:
    static std::shared_ptr<MAHeaderView> initWithFrame(const platform::Rect& frame, bool expanded = false);

    bool expanded = false;
    int section = 0;
    std::weak_ptr<MAHeaderViewDelegate> delegate;

    std::string text() const;
    void setText(const std::string& text);

    void toggle();

    std::shared_ptr<platform::ui::ImageView> expandImageView;
    std::shared_ptr<platform::ui::Label> label;
    std::shared_ptr<platform::ui::TapGestureRecognizer> singleTapGestureRecognizer;

    // The arrows, drawn when the bundle has no picture of that name.
    static platform::ui::ImagePtr arrowImage(const std::string& name);

    explicit MAHeaderView(const platform::Rect& frame);

private:
    void build(bool expanded);
};
