// `zelvo screenshot FILE.png`: renders the app's current screen to a PNG.
#include <memory>
#include <ostream>

#include "app/device.h"
#include "app/verb.h"
#include "platform/render/render.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using namespace platform;

// Shown when nothing else is on screen yet: the device's status card.
class StatusScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(Color::hex(0xF4F6F8));
        auto bounds = Device::current().screenBounds;
        auto addLine = [&](double y, const std::string& text, const Font& font, Color color) {
            auto label = std::make_shared<ui::Label>(Rect::make(20, y, bounds.width() - 40, font.size * 1.6));
            label->setText(text);
            label->font = font;
            label->textColor = color;
            label->textAlignment = ui::TextAlignment::Center;
            root->addSubview(label);
        };
        addLine(180, "Zelvo", Font::boldSystemFont(34), Color::hex(0x1FA463));
        addLine(240, "跑步 · 步行 · 骑行", Font::systemFont(18), Color::hex(0x333333));
        addLine(280, "版本 " + Bundle::main().shortVersion(), Font::systemFont(14), Color::hex(0x777777));
        addLine(310, DateFormatter("yyyy-MM-dd HH:mm").format(now()), Font::systemFont(14), Color::hex(0x777777));
    }
};

int runScreenshot(app::VerbContext& ctx) {
    if (ctx.args.size() != 1) {
        ctx.err << "usage: zelvo screenshot FILE.png\n";
        return 2;
    }
    // The shell's screen once it has launched; until then the device's card.
    std::unique_ptr<ui::Window> card;
    ui::Window* screen = render::currentScreenWindow();
    if (!screen) {
        card = std::make_unique<ui::Window>(Device::current().screenBounds);
        card->setRootViewController(std::make_shared<StatusScreen>());
        card->makeKeyAndVisible();
        screen = card.get();
    }
    RunLoop::main().runUntilIdle();
    if (!render::writeScreenPng(*screen, ctx.args[0])) {
        ctx.err << "could not write " << ctx.args[0] << "\n";
        return 1;
    }
    ctx.out << "wrote " << ctx.args[0] << "\n";
    return 0;
}

app::RegisterVerb screenshotVerbRegistration{
    {"screenshot", "FILE.png", "renders the app's current screen to a PNG file", &runScreenshot}};

}  // namespace
