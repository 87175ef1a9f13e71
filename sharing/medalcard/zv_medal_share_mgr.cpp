/*
 * Draws a medal's share card off screen and posts it once both its pictures, the user's head and
 * the medal, have been settled, whether or not they loaded. shareImageWithModel lays out the card
 * and starts the fetches, loadPicture and pictureIn report each one's end, and getShareImage
 * renders the view, adds the QR code and posts the result. One card is in the making at a time: a
 * new request raises request_, and callbacks with an older number drop out. The three flags belong
 * to the current request and say how far it has come.
 */
#include "sharing/medalcard/zv_medal_share_mgr.h"

#include <algorithm>

#include "api/url/zv_url.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/render/render.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"
#include "records/weekreport/zv_health_week.h"
#include "rewards/medal/zv_honor_model.h"
#include "rewards/medal/zv_medal_image_table.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

namespace {

const Color kMedalCardGreen = Color::rgb255(28, 192, 25);

// A centred line of text at a top, sized to fit and centred at x 160.
std::shared_ptr<ui::Label> medalCardLine(const Rect& frame, const std::string& text, double size, Color colour) {
    auto label = ui::makeLabel(frame, size, colour, ui::TextAlignment::Center);
    label->setText(text);
    label->sizeToFit();
    // sizeToFit may change the width, so centring has to follow it. Of the frame passed in, the
    // vertical place is what counts in the end.
    label->setCenter({ZVMedalShareMgr::kCardWidth / 2, label->center().y});
    return label;
}

// The card's local pictures: the rules at the sides of the nick.
std::shared_ptr<gfx::Image> medalCardRule(bool left) {
    if (auto bundled = ui::imageNamed(left ? "medal_left_line" : "medal_right_line")) return bundled;
    gfx::Context ctx({100, 12}, 2, false);
    ctx.setFillColor(Color::rgb255(204, 204, 204));
    // The left rule runs from x 10 to 100 with its dot at 92 to 98, the right one from 0 to 90
    // with its dot at 2 to 8, so both dots lie on the side of the nick.
    ctx.fillRect(Rect::make(left ? 10 : 0, 5.5, 90, 1));
    ctx.fillEllipse(Rect::make(left ? 92 : 2, 3, 6, 6));
    return ctx.image();
}

}  // namespace

ZVMedalShareMgr& ZVMedalShareMgr::shareMgr() {
    // Made at the first call and kept until the program ends, which is why the callbacks can fetch
    // the manager again instead of holding a pointer to it.
    static ZVMedalShareMgr mgr;
    return mgr;
}

std::string ZVMedalShareMgr::headUrl() {
    // An id that can't be read leaves user_id empty and still gives an address. With id 42 and a
    // size of 120 the path is sport/get_head?user_id=42&size=120.
    const auto id = ZVUserIdFromJson(UserModel::shareUserModel()->userID);
    return ZVURL::HOST() + "/" +
           MSFormatv("sport/get_head?user_id=%@&size=%d", id ? std::to_string(*id) : std::string(), kHeadSize);
}

void ZVMedalShareMgr::shareImageWithModel(const std::shared_ptr<ZVHonorModel>& model, const std::string& from) {
    // Raised before anything else, so callbacks still under way for the last card see a different
    // number and can't touch the flags or source set next.
    const std::uint64_t request = ++request_;
    source = from;
    // Cleared before the fetches begin, since a fetch that ends quickly sets its flag from
    // pictureIn and a later reset would lose it.
    isHeaderOK = isMedalImageOK = isShareImageOK = false;
    const auto names = ZVMedalImageTable::dictionary();
    shareView = ui::make<ui::View>(Rect::make(0, 0, kCardWidth, kCardHeight));
    shareView->setBackgroundColor(Color::clear());
    auto user = UserModel::shareUserModel();

    auto left = std::make_shared<ui::ImageView>(medalCardRule(true));
    left->setFrame(Rect::make(0, 118, 101, 11));
    auto right = std::make_shared<ui::ImageView>(medalCardRule(false));
    right->setFrame(Rect::make(220, 117, 100, 12));
    const std::string nick = user->nick.is_string() ? user->nick.get<std::string>() : "";
    // A null count reads as 0. Text is taken out as it is, because dump would put quotation marks
    // around it; a number is dumped, so 12 gives 12.
    const std::string owned = user->medalNum.is_null() ? "0"
                                                       : (user->medalNum.is_string() ? user->medalNum.get<std::string>()
                                                                                     : user->medalNum.dump());
    auto nickLabel = medalCardLine(Rect::make(118, 105, 85, 18), nick, 17, Color::rgb255(153, 153, 153));
    auto countLabel =
        medalCardLine(Rect::make(112, 128, 98, 12), MSFormatv("*已获得%@枚勋章*", owned), 12, kMedalCardGreen);
    // The achievement line follows the system's language, as the app's bundle gives it.
    const std::string achievement =
        platform::Bundle::main().localizedString("ZVMedalShareMgr.achievement.text", "", "");
    auto achievementLabel = medalCardLine(Rect::make(76, 162, 168, 25), achievement, 24, Color::rgb255(34, 207, 17));
    // The default avatar goes in first and loadPicture passes it on as the placeholder, so a user
    // without a head picture still has one on the card.
    auto head = std::make_shared<ui::ImageView>(ZVHealthWeekArt::named("default_avatar"));
    head->setFrame(Rect::make(125, 25, 70, 70));
    // Half of the 70 point side, which together with masksToBounds makes the head a circle.
    head->layer().cornerRadius = 35;
    head->layer().masksToBounds = true;
    head->layer().borderWidth = 1;
    head->layer().borderColor = kMedalCardGreen;
    auto medal = std::make_shared<ui::ImageView>();
    medal->setFrame(Rect::make(35, 190, 250, 224));
    medal->contentMode = ui::ContentMode::ScaleAspectFit;
    medal->setCenter({kCardWidth / 2, medal->center().y});
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             left, right, nickLabel, countLabel, achievementLabel, head, medal})
        shareView->addSubview(v);

    loadPicture(head, headUrl(), true, request);
    const auto name = model && model->key ? names.find(*model->key) : names.end();
    // An empty name in the table counts as no local picture, and the medal is fetched by its
    // address.
    if (name != names.end() && !name->second.empty()) {
        medal->image = ZVMedalImageTable::picture(name->second);
        isMedalImageOK = true;
    } else {
        // A missing model or address still goes through loadPicture with an empty url, because the
        // medal's flag must be set by some path before the card can be made.
        loadPicture(medal, model && model->iconUrl ? *model->iconUrl : "", false, request);
    }
    // A local medal sets its flag without pictureIn, so if the head has already ended, no later
    // call would make the card. isShareImageOK prevents a second one when pictureIn made it during
    // loadPicture, and the request test covers a newer request begun in the meantime.
    if (request == request_ && isHeaderOK && isMedalImageOK && !isShareImageOK) getShareImage();
}

void ZVMedalShareMgr::loadPicture(const std::shared_ptr<ui::ImageView>& view, const std::string& url, bool head,
                                  std::uint64_t request) {
    // The view belongs to shareView, which the next request replaces, so a late callback must not
    // keep it alive.
    std::weak_ptr<ui::ImageView> weak = view;
    platform::widgets::setImageWithUrl(
        *view, url, view->image, [weak, url, head, request](const platform::widgets::ImageLoadResult& r) {
            auto& mgr = shareMgr();
            if (request != mgr.request_) return;  // a card no one waits for
            if (r.image) {
                mgr.pictureIn(head, request);
                return;
            }
            // Once more, straight from the server.
            auto direct = platform::net::Request::form(platform::net::Method::Get, url);
            direct.cachePolicy = platform::net::CachePolicy::ReloadIgnoringCache;
            platform::net::HttpClient::shared().send(direct, [weak, head, request](const platform::net::Result& got) {
                auto& again = shareMgr();
                if (request != again.request_) return;
                // The picture is replaced only by an answer with status 200 whose body decodes;
                // after anything else the view keeps what it had.
                if (got.ok() && got.response.status == 200)
                    if (auto picture = gfx::Image::decode(got.response.body))
                        if (auto v = weak.lock()) v->image = picture;
                // Called whatever came back: a picture that failed twice must still count as
                // ended, or the card would wait for it without end.
                again.pictureIn(head, request);
            });
        });
}

void ZVMedalShareMgr::pictureIn(bool head, std::uint64_t request) {
    if (request != request_) return;
    (head ? isHeaderOK : isMedalImageOK) = true;
    // The head and the medal may end in either order; whichever comes second finds both flags set
    // and makes the card.
    if (isHeaderOK && isMedalImageOK && !isShareImageOK) getShareImage();
}

void ZVMedalShareMgr::getShareImage() {
    if (!shareView) return;
    // Set before rendering and posting, so nothing that runs during the post can make this card
    // again. It also stays set when the render gives no image, and that request then posts
    // nothing.
    isShareImageOK = true;
    auto card = platform::render::renderView(*shareView, kCardScale, false);
    auto code = ZVHealthWeekArt::named("health_qr_code");
    if (!card) return;
    // Without the QR picture the card goes out as rendered.
    auto picture = code ? mergerImage(*card, *code) : card;
    MSLOG_INFO("medal card for %@: %dx%d", source, picture->pixelWidth(), picture->pixelHeight());
    auto made = std::make_shared<ZVMedalShareImage>();
    made->shareImage = picture;
    // Copied onto the card because source changes with the next request, while the receivers
    // compare the card's own.
    made->source = source;
    platform::NotificationCenter::defaultCenter().post(kShareImageNotification, made);
}

std::shared_ptr<gfx::Image> ZVMedalShareMgr::mergerImage(const gfx::Image& first, const gfx::Image& second) {
    const platform::Size size = first.size();
    // Takes the card's size in points and its scale, so the merged picture keeps the same pixel
    // size.
    gfx::Context ctx(size, first.scale(), false);
    ctx.drawImage(first, Rect::make(0, 0, size.width, size.height));
    // Half size, centred on the bottom edge: a 200 x 100 point picture on a 320 x 568 card is
    // drawn 100 x 50 at x (320 - 100) / 2 = 110 and y 568 - 50 = 518. It is drawn second and so
    // lies over the card.
    const double w = second.size().width / 2, h = second.size().height / 2;
    ctx.drawImage(second, Rect::make((size.width - w) / 2, size.height - h, w, h));
    return ctx.image();
}
