// The chat screen over conversations of 10,000 and 100,000 stored messages:
// opening the first until the newest 20 are on the table (read and formatted
// on the screen's queue, the rows handed to the main thread, the window laid
// out), and paging back through all of either 20 at a time as the user does,
// by pulling the list down at its top. `page_first_ms` and `page_last_ms` are
// the mean times of the first and the last ten pages: a page costs the same
// however much is loaded when the two agree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <system_error>

#include "chat/chatview/chat_view_controller.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/bench_main.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"

namespace {

namespace im = platform::im;
using SteadyClock = std::chrono::steady_clock;

constexpr int kChatBenchMessages = 10000;
constexpr int kChatBenchLongMessages = 100000;
constexpr const char* kChatBenchPeer = "bench-peer";
constexpr const char* kChatBenchLongPeer = "bench-peer-long";

const char* chatBenchPeerOf(int messages) {
    return messages == kChatBenchLongMessages ? kChatBenchLongPeer : kChatBenchPeer;
}

double chatBenchMs(SteadyClock::time_point from) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
}

// A device with the app wired, signed in to IM, holding the conversation.
struct ChatBenchDevice {
    std::filesystem::path root;
    std::string me;
    ChatBenchDevice() {
        root = std::filesystem::temp_directory_path() / ("zelvo-chat-screen-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        platform::RunLoop::main().adoptCurrentThread();
        platform::Sandbox::shared().setRoot((root / "phone").string());
        platform::UserDefaults::resetShared();
        ZVWireApp();
        me = im::testing::newImAccount();
        auto client = std::make_shared<im::ImClient>();
        client->registerSDK(im::testing::sharedImServerOptions((root / "im").string()));
        im::testing::signInOnSharedImServer(*client, me, 20);
        im::ImClient::setShared(client);
        for (int messages : {kChatBenchMessages, kChatBenchLongMessages}) fill(*client, messages);
    }
    // Texts of every length, a message a minute: about one time row in two.
    void fill(im::ImClient& client, int messages) const {
        const std::string peer = chatBenchPeerOf(messages);
        std::vector<im::ImMessage> batch;
        const std::int64_t start = 1'700'000'000'000;
        for (int i = 0; i < messages; ++i) {
            im::ImMessage m;
            m.messageId = peer + "-" + std::to_string(i);
            m.conversationChatter = peer;
            m.from = i % 2 ? me : peer;
            m.to = i % 2 ? peer : me;
            m.isSender = i % 2;
            m.isRead = m.isReadAcked = true;
            m.deliveryState = im::ImDeliveryState::Delivered;
            m.timestamp = start + std::int64_t(i) * 50'000;
            m.bodies = {im::ImMessageBody::makeText(std::string(1 + i % 60, 'a' + i % 26) + " 跑步")};
            batch.push_back(std::move(m));
        }
        client.store()->insertAll(batch);
    }
    ~ChatBenchDevice() {
        im::ImClient::shared()->logoff(false);
        im::ImClient::setShared(nullptr);
        ZVResetAppForTesting();
        platform::RunLoop::main().runUntilIdle();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Made by the first benchmark and ended before main returns: ending it runs
// the main loop, which must not happen among the statics' destructors.
std::unique_ptr<ChatBenchDevice> g_chatBenchDevice;

ChatBenchDevice& chatBenchDevice() {
    if (!g_chatBenchDevice) g_chatBenchDevice = std::make_unique<ChatBenchDevice>();
    return *g_chatBenchDevice;
}

std::shared_ptr<ChatViewController> chatBenchOpen(platform::ui::Window& window, const char* peer = kChatBenchPeer) {
    auto screen = ChatViewController::initWithChatter(peer, false);
    window.setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
    auto& loop = platform::RunLoop::main();
    loop.runUntil(
        [&] {
            window.layoutIfNeeded();
            return !screen->isLoadingPage() && !screen->dataSource().empty();
        },
        30);
    window.layoutIfNeeded();
    return screen;
}

void BM_ChatScreenOpensOnTenThousandMessages(benchmark::State& state) {
    chatBenchDevice();
    auto window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    std::vector<double> times;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        auto screen = chatBenchOpen(*window);
        times.push_back(chatBenchMs(t0));
        shown = screen->messages().size();
        state.PauseTiming();
        window->setRootViewController(nullptr);
        screen.reset();
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    // The first opening also loads the fonts and makes the pictures of the process.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["first_ms"] = first;
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = times.back();
    if (shown != 20) state.SkipWithError("the newest 20 were not shown");
    else if (median >= 50) state.SkipWithError("opening took 50 ms or more");
}
BENCHMARK(BM_ChatScreenOpensOnTenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ChatScreenPagesBackThroughAll(benchmark::State& state) {
    chatBenchDevice();
    const int messages = static_cast<int>(state.range(0));
    auto window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    auto& loop = platform::RunLoop::main();
    std::vector<double> pages;
    std::size_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = chatBenchOpen(*window, chatBenchPeerOf(messages));
        auto table = screen->tableView();
        auto* header = screen->slimeView().get();
        pages.clear();
        state.ResumeTiming();
        while (!screen->reachedOldest()) {
            const auto t0 = SteadyClock::now();
            // The user scrolls to the top and pulls the list down there.
            table->setContentOffset({0, 0});
            header->simulatePull();
            loop.runUntil(
                [&] {
                    window->layoutIfNeeded();
                    return !header->isRefreshing() && !screen->isLoadingPage();
                },
                30);
            window->layoutIfNeeded();
            pages.push_back(chatBenchMs(t0));
        }
        loaded = screen->messages().size();
        state.PauseTiming();
        window->setRootViewController(nullptr);
        screen.reset();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    const std::size_t ten = std::min<std::size_t>(10, pages.size());
    auto mean = [&](auto from, auto to) { return std::accumulate(from, to, 0.0) / static_cast<double>(ten ? ten : 1); };
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["page_first_ms"] = mean(pages.begin(), pages.begin() + static_cast<long>(ten));
    state.counters["page_last_ms"] = mean(pages.end() - static_cast<long>(ten), pages.end());
    if (loaded != static_cast<std::size_t>(messages)) state.SkipWithError("not every message was loaded");
}
BENCHMARK(BM_ChatScreenPagesBackThroughAll)
    ->Arg(kChatBenchMessages)
    ->Arg(kChatBenchLongMessages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const int status = zvRunBenchmarks(argc, argv);
    g_chatBenchDevice.reset();
    return status;
}
