// The conversation list over 500 conversations (a tenth of them groups):
// a refresh reads the IM store once, sorts, reloads the table and builds
// the visible rows only. Checked: under 50 ms a refresh, and no more cells
// asked for than rows on screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "chat/im/zv_cache_manager.h"
#include "chat/list/chat_list_view_controller.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/models/zv_chat_group.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

namespace {

namespace im = platform::im;
using Clock = std::chrono::steady_clock;

constexpr int kConversations = 500;

// Sets up the whole app on a temporary directory with a signed-in IM account, and takes it down
// again in the destructor. It changes process-wide objects (clock, sandbox, defaults, shared
// client), so two of them must not live at the same time.
struct ListBenchDevice {
    std::filesystem::path root;
    std::shared_ptr<platform::ManualClock> clock;
    std::string me;
    ListBenchDevice() {
        // The process id keeps parallel runs apart, and the directory is emptied first in case an
        // earlier run with the same id left files behind.
        root = std::filesystem::temp_directory_path() / ("zelvo-chat-list-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        clock = platform::useManualClock();
        platform::RunLoop::main().adoptCurrentThread();
        // The root is set before the defaults are reset and the app is wired, so what they read or
        // write lies in the temporary directory.
        platform::Sandbox::shared().setRoot(root.string());
        platform::UserDefaults::resetShared();
        ZVWireApp();
        me = im::testing::newImAccount();
        auto client = std::make_shared<im::ImClient>();
        client->registerSDK(im::testing::sharedImServerOptions((root / "im").string()));
        im::ImClient::setShared(client);
        im::testing::signInOnSharedImServer(*client, me, 10);
    }
    ~ListBenchDevice() {
        // Logs off while the shared client still exists. The run loop is drained before the
        // directory is deleted, so work still queued does not meet missing files.
        im::ImClient::shared()->logoff(false);
        im::ImClient::setShared(nullptr);
        ZVResetAppForTesting();
        platform::RunLoop::main().runUntilIdle();
        std::filesystem::remove_all(root);
    }
    bool fill() {
        auto client = im::ImClient::shared();
        if (!client->store()) return false;
        for (int i = 0; i < kConversations; ++i) {
            // Every tenth index is a group: 0 becomes "g200000", while 1 becomes the single chat
            // "200001".
            const bool group = i % 10 == 0;
            const std::string chatter = (group ? "g" : "") + std::to_string(200000 + i);
            auto c = client->conversationForChatter(
                chatter, group ? im::ImConversationType::GroupChat : im::ImConversationType::Chat);
            im::ImMessage m;
            m.from = group ? "200001" : chatter;
            m.to = me;
            m.isGroup = group;
            // 7919 and 500 share no factor, so the 500 conversations get 500 different minutes in
            // scrambled order (0, 419, 338 and so on) and the refresh has real sorting to do.
            m.timestamp = 1'700'000'000'000 + static_cast<std::int64_t>((i * 7919) % kConversations) * 60'000;
            m.bodies = {im::ImMessageBody::makeText("明早六点西湖边见 [):] #" + std::to_string(i))};
            if (!c->insertMessage(m)) return false;
            if (group) {
                // With the group in the display cache, its name and members are found there and
                // the IM client's group list need not be searched for them.
                ZVChatGroup g;
                g.groupId = chatter;
                g.groupDescription = "跑团 " + std::to_string(i);
                g.members = std::vector<std::string>{"200001", "200002", "200003", "200004"};
                ZVCacheManager::shareCacheManager()->saveChatGroupInfo(g);
            }
        }
        return true;
    }
};

void BM_ConversationListRefresh(benchmark::State& state) {
    ListBenchDevice device;
    if (!device.fill()) {
        state.SkipWithError("the IM store could not be filled (no IM server?)");
        return;
    }
    platform::ui::UiTestDriver driver;
    auto list = std::make_shared<ChatListViewController>();
    driver.openInNavigation(list);
    driver.settle();
    auto& table = *list->tableView();
    // Makes sure that the full list is loaded before timing; a short list would give a flattering
    // result.
    if (table.numberOfRows(0) != kConversations) {
        state.SkipWithError("the list does not show every conversation");
        return;
    }
    const auto visible = table.indexPathsForVisibleRows().size();
    std::vector<double> ms;
    std::size_t mostAsked = 0;
    for (auto _ : state) {
        // cellRequests is a running total, so the difference taken after the layout is what this
        // refresh alone asked for.
        const auto asked = table.cellRequests();
        const auto t0 = Clock::now();
        list->refreshDataSource();
        // Forces the pending layout inside the timed part, so that building the visible cells is
        // counted and not put off until later.
        table.layoutIfNeeded();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        mostAsked = std::max(mostAsked, table.cellRequests() - asked);
    }
    std::sort(ms.begin(), ms.end());
    // With 50 iterations this is element 25 of the sorted times. The median keeps a single slow
    // refresh from failing the limit.
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["cells_built"] = static_cast<double>(mostAsked);
    state.counters["rows_visible"] = static_cast<double>(visible);
    // One cell more than the visible rows is tolerated; the worst iteration counts, not the
    // average.
    if (mostAsked > visible + 1) state.SkipWithError("a refresh built rows that are not on screen");
    if (median > 50) state.SkipWithError("a refresh took more than 50 ms");
}
// The fixed number of iterations keeps ms from being empty when the median is read.
BENCHMARK(BM_ConversationListRefresh)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return zvRunBenchmarks(argc, argv); }
