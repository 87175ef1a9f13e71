#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {
class Button;
}

// What the emoji grid tells its host; every operation is optional.
class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& /*face*/) {}
    virtual void deleteSelected(const std::optional<std::string>& /*face*/) {}
    virtual void sendFace() {}
};

// What the emoji panel tells the message tool bar.
class DXFaceDelegate : public FacialViewDelegate {
public:
    virtual void selectedFacialView(const std::string& face, bool isDelete) = 0;
    void sendFace() override = 0;
    using FacialViewDelegate::selectedFacialView;
};

// The grid of the panel's 35 emoji: 8 columns by 5 rows over its own frame,
// the send button in row 4 column 6 and the delete key in column 7.
class FacialView : public platform::ui::View {
public:
    static constexpr int kDeleteTag = 10000;
    explicit FacialView(const platform::Rect& frame);

    const std::vector<std::string>& faces() const { return faces_; }
    std::weak_ptr<FacialViewDelegate> delegate;

    // Builds the buttons; the page and size are not used, the layout
    // follows the view's frame.
    void loadFacialView(int page, platform::Size size);
    void selected(platform::ui::Button& button);
    void sendAction();

private:
    std::vector<std::string> faces_;
};

// The emoji panel below the tool bar's text strip: the grid inset by 5.
class DXFaceView : public platform::ui::View, public FacialViewDelegate {
public:
    static std::shared_ptr<DXFaceView> initWithFrame(const platform::Rect& frame);
    explicit DXFaceView(const platform::Rect& frame);

    std::shared_ptr<FacialView> facialView;
    std::weak_ptr<DXFaceDelegate> delegate;

    void selectedFacialView(const std::string& face) override;
    void deleteSelected(const std::optional<std::string>& face) override;
    void sendFace() override;
    bool stringIsFace(const std::string& text) const;
};
