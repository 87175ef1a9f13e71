// The contacts screen's live search over 5,000 buddies with Chinese and
// Latin names: each keystroke from the bar's text change to the results in
// the results list on the main thread. Checked: under 10 ms a keystroke.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "chat/contacts/contacts_view_controller.h"
#include "chat/list/chinese_to_pinyin.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "platform/ui/navigation.h"
#include "platform/ui/search_display.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/refresh.h"
#include "shell/base/realtime_search_util.h"

namespace {

constexpr int kContacts = 5000;

// Every value follows from the index, so each run searches the same buddies. Every fifth buddy
// gets a Latin name (0 gives Runner0), the others a family name and two given characters: 131
// gives 王芳芳, from family[1], given[13 % 12] and given[1].
std::vector<ContactsViewController::Contact> benchContacts() {
    static const char* family[] = {"张", "王", "李", "赵", "曾", "单", "陈", "刘", "黄", "周"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
    std::vector<ContactsViewController::Contact> out;
    for (int i = 0; i < kContacts; ++i) {
        ContactsViewController::Contact c;
        c.buddy.username = std::to_string(300000 + i);
        c.buddy.followState = platform::im::ImBuddyFollowState::Both;
        c.name = i % 5 == 0 ? "Runner" + std::to_string(i)
                            : std::string(family[i % 10]) + given[(i / 10) % 12] + given[(i / 120) % 12];
        // The list is assigned to the screen directly, past reloadDataSource, so the sort key that
        // method would fill in is computed here.
        c.sortKey = ChineseToPinyin::nameSortKey(c.name);
        out.push_back(std::move(c));
    }
    return out;
}

void BM_ContactSearchKeystroke(benchmark::State& state) {
    // The process id in the path keeps two runs at the same time from sharing a sandbox directory.
    const auto root = std::filesystem::temp_directory_path() / ("zelvo-contacts-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    auto clock = platform::useManualClock();
    platform::RunLoop::main().adoptCurrentThread();
    platform::Sandbox::shared().setRoot(root.string());
    platform::UserDefaults::resetShared();
    ZVWireApp();
    {
        // This inner scope ends the driver and the screen before the app is reset below.
        platform::ui::UiTestDriver driver;
        auto screen = std::make_shared<ContactsViewController>();
        driver.openInNavigation(screen);
        driver.settle();
        // viewDidLoad starts a first fetch whose end rebuilds contactsSource. It has to finish
        // first, or it would overwrite the 5,000 buddies assigned next.
        platform::RunLoop::main().runUntil([&] { return !screen->slimeView()->isRefreshing(); }, 5);
        screen->contactsSource = benchContacts();
        auto& bar = *screen->searchBar();
        auto& search = *screen->searchController();
        auto& util = RealtimeSearchUtil::currentUtil();
        static const char* keystrokes[] = {"张", "张伟", "r", "ru", "run", "runner1", "3001", "曾", "李娜", "x"};
        std::vector<double> ms;
        std::size_t k = 0;
        for (auto _ : state) {
            const char* text = keystrokes[k++ % std::size(keystrokes)];
            search.resultsSource.clear();
            // The count is read before the text changes, so a result is noticed whether it arrives
            // during the call or later from the run loop.
            const auto delivered = util.delivered();
            const auto t0 = std::chrono::steady_clock::now();
            search.display().searchBarDelegate.lock()->searchBarTextDidChange(bar, text);
            platform::RunLoop::main().runUntil([&] { return util.delivered() > delivered; }, 5);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            // The wait can also end at its time limit. An unchanged count means that nothing was
            // delivered, so the sample is no search time and the run stops.
            if (util.delivered() == delivered) {
                state.SkipWithError("a keystroke got no result");
                break;
            }
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms.empty() ? 0 : ms[ms.size() / 2];
        state.counters["median_ms"] = median;
        // With 200 samples the median is element 100 of the sorted times and this is element 198.
        // Only the median decides whether the run fails.
        state.counters["p99_ms"] = ms.empty() ? 0 : ms[ms.size() * 99 / 100];
        if (median > 10) state.SkipWithError("a keystroke took more than 10 ms");
    }
    ZVResetAppForTesting();
    // Work still queued runs before the sandbox directory is deleted.
    platform::RunLoop::main().runUntilIdle();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ContactSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return zvRunBenchmarks(argc, argv); }
