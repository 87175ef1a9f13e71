#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui
namespace platform::gfx {
class Image;
}

// One person as a round picture with a name strip across its lower third.
// For a frame W x H (m = H / 6) the picture sits at (m / 2, m), W - m by
// H - m, its corner half its width, so a square frame gives a circle that
// also clips the strip. `index` is the owner's position of the person.
class EMRemarkImageView : public platform::ui::View {
public:
    explicit EMRemarkImageView(const platform::Rect& frame);
    static std::shared_ptr<EMRemarkImageView> initWithFrame(const platform::Rect& frame);

    std::int64_t index = 0;

    const std::string& remark() const { return remark_; }
    void setRemark(const std::string& remark);
    const std::shared_ptr<platform::gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<platform::gfx::Image> image);
    // The picture at an address, through the image downloader and its
    // cache; the placeholder "chatListCellHead.png" shows until it arrives
    // and stays when it does not.
    void setImageInfo(const std::string& url);
    bool editing() const { return editing_; }
    virtual void setEditing(bool editing);

    const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<platform::ui::Label>& remarkLabel() const { return remarkLabel_; }

protected:
    bool editing_ = false;

private:
    double remarkFontSize(const std::string& remark) const;

    std::shared_ptr<platform::ui::ImageView> imageView_;
    std::shared_ptr<platform::ui::Label> remarkLabel_;
    std::string remark_;
    std::shared_ptr<platform::gfx::Image> image_;
};

// An avatar that reports taps to its owner: on the picture (`viewContact`)
// and, in edit mode, on the delete badge at its top right (`deleteContact`),
// each with the view's `index`. A handler that refers back to the owner
// holds it weakly (the owner holds the view).
class ContactView : public EMRemarkImageView {
public:
    using Handler = std::function<void(std::int64_t index)>;

    explicit ContactView(const platform::Rect& frame);
    static std::shared_ptr<ContactView> initWithFrame(const platform::Rect& frame);

    // Shows the badge for true, hides it for false; the same value again
    // changes nothing.
    void setEditing(bool editing) override;
    void setDeleteContact(Handler handler) { deleteContact_ = std::move(handler); }
    void setViewContact(Handler handler) { viewContact_ = std::move(handler); }
    const Handler& deleteContact() const { return deleteContact_; }
    const Handler& viewContact() const { return viewContact_; }

    void deleteAction();
    void viewContanctAction();

    const std::shared_ptr<platform::ui::Button>& deleteButton() const { return deleteButton_; }

private:
    std::shared_ptr<platform::ui::Button> deleteButton_;
    Handler deleteContact_;
    Handler viewContact_;
};
