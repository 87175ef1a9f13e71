/*
 * Puts a small conversation on a test window as a table whose rows are either time strings or
 * message records. A test makes records with the fixture's helpers and passes them to open(), then
 * works with the screen it gets back. That screen answers the table's questions about cells and
 * heights from its row list, and logs the events that reach it. The app is wired in SetUp and
 * taken down in TearDown, so open() belongs between the two. The table reads the row list live, so
 * a test that changes the list must reload the table itself.
 */
#pragma once
// The chat's rows on a real table inside a screen on the test window: the
// app wired as at launch, records made as the chat makes them (each holding
// its IM message), and a screen that writes down the router events that
// reach it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "chat/bubbles/chat_router.h"
#include "chat/cells/em_chat_view_cell.h"
#include "chat/messages/message_model.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/graphics/image.h"
#include "platform/im/im_types.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"

namespace chatrows {

namespace ui = platform::ui;
namespace im = platform::im;

// Held by value, because the references handed to routerEventWithName need not outlive that call.
struct HeardEvent {
    std::string name;
    RouterUserInfo info;
};

// A conversation on a table: time rows and message rows, the events that
// climb out of them written down.
class EventLogScreen : public ui::ViewController,
                       public RouterEventResponder,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    using Row = std::variant<std::string, std::shared_ptr<MessageModel>>;
    // The position here is the row number. A string makes a time row and a record makes a message
    // row; no time rows are worked out from the messages.
    std::vector<Row> rows;
    std::vector<HeardEvent> heard;
    std::shared_ptr<ui::TableView> table;

    void viewDidLoad() override {
        table = std::make_shared<ui::TableView>(view()->bounds());
        table->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        table->setBackgroundColor(platform::Color::rgb255(235, 236, 240));
        // The screen owns the table, so the table's way back to its data is weak; a strong one
        // would keep both alive for good.
        table->dataSource = weakAs<ui::TableViewDataSource>();
        table->setDelegate(sharedAs<ui::TableViewDelegate>());
        view()->addSubview(table);
    }
    void routerEventWithName(const std::string& name, const RouterUserInfo& info) override {
        heard.push_back({name, info});
    }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, const ui::IndexPath& ip) override {
        const Row& row = rows[static_cast<std::size_t>(ip.row)];
        if (auto* time = std::get_if<std::string>(&row)) {
            auto cell = t.dequeueReusableCell(EMChatTimeCell::kIdentifier);
            if (!cell) cell = std::make_shared<EMChatTimeCell>();
            cell->textLabel()->setText(*time);
            return cell;
        }
        const auto& model = std::get<std::shared_ptr<MessageModel>>(row);
        const std::string id = EMChatViewCell::cellIdentifierForMessageModel(*model);
        // A dequeue that yields nothing, or a cell of another class, comes out of the cast as
        // null, and a new cell is built under the same identifier.
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(t.dequeueReusableCell(id));
        if (!cell) cell = EMChatViewCell::initWithMessageModel(model, id);
        // Set on new and reused cells alike, or a recycled cell would go on showing its earlier
        // record.
        cell->setMessageModel(model);
        return cell;
    }
    double heightForRow(ui::TableView&, const ui::IndexPath& ip) override {
        const Row& row = rows[static_cast<std::size_t>(ip.row)];
        if (std::holds_alternative<std::string>(row)) return 40;
        return EMChatViewCell::tableViewHeightForRow(*std::get<std::shared_ptr<MessageModel>>(row));
    }
    // Gives null for a time row, since the cast fails. The pointer does not own the cell, so use
    // it before the table is reloaded.
    EMChatViewCell* cellAt(int row) { return dynamic_cast<EMChatViewCell*>(table->cellForRow({0, row}).get()); }
};

class ChatRowsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
    }
    void TearDown() override {
        // Undoes open() and SetUp() in reverse: the screen reference goes first, then the driver,
        // and the app's wiring last.
        screen_.reset();
        driver_.reset();
        ZVResetAppForTesting();
        DeviceTest::TearDown();
    }

    // A record of a kind as the chat makes it from an IM message: sent by
    // the user or received from 10086 (a group member when `group`).
    static std::shared_ptr<MessageModel> record(std::int64_t type, bool sender, bool group = false,
                                                im::ImDeliveryState state = im::ImDeliveryState::Delivered) {
        auto m = std::make_shared<MessageModel>();
        m->type = type;
        m->isSender = sender;
        m->isChatGroup = group;
        m->username = sender ? "20001" : "10086";
        m->message = std::make_shared<im::ImMessage>();
        // The counter runs through the whole process and is not reset between tests, so ids go m1,
        // m2, m3 and do not repeat from one test to the next.
        m->message->messageId = "m" + std::to_string(++serial_);
        m->message->isSender = sender;
        m->message->isGroup = group;
        m->message->deliveryState = state;
        return m;
    }
    static std::shared_ptr<MessageModel> text(const std::string& content, bool sender, bool group = false,
                                              im::ImDeliveryState state = im::ImDeliveryState::Delivered) {
        auto m = record(1, sender, group, state);
        // The words go on the model alone; the IM message is left without a body.
        m->content = content;
        return m;
    }

    EventLogScreen& open(std::vector<EventLogScreen::Row> rows) {
        driver_ = std::make_unique<ui::UiTestDriver>();
        screen_ = std::make_shared<EventLogScreen>();
        // The rows are in place before the driver opens the screen, so the table finds them from
        // its first question on. A second open() replaces both driver and screen, so drop the
        // reference from the first.
        screen_->rows = std::move(rows);
        driver_->open(screen_);
        screen_->table->reloadData();
        driver_->settle();
        return *screen_;
    }
    ui::UiTestDriver& driver() { return *driver_; }
    void writePicture(const std::string& name) {
        // A failed assertion returns from this helper, not from the test that called it.
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<EventLogScreen> screen_;
    static inline int serial_ = 0;
};

}  // namespace chatrows
