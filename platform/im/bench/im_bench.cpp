// Delivery latency between two signed-in clients through a real IM server on
// loopback, and the local store's reads a user waits for: a conversation's
// last 20 messages and the conversation list, over 100,000 stored messages,
// and what opening one chat of 10,000 to 1,000,000 messages writes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/im/im_client.h"
#include "platform/im/im_server.h"
#include "platform/im/im_store.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/bench_main.h"

namespace {

using namespace platform::im;
using Clock = std::chrono::steady_clock;

// Notes when each message reached the receiver, by message id and on the same steady clock that
// stamps the sends, so the two times can be subtracted.
struct ArrivalTimes : ImChatDelegate {
    std::map<std::string, Clock::time_point> at;
    void didReceiveMessage(const ImMessage& m) override { at[m.messageId] = Clock::now(); }
};

// The process id and the name keep parallel runs and the benchmarks of one run apart. Whatever an
// earlier process with the same id left behind is removed, so the folder starts empty.
std::filesystem::path benchDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("zelvo-im-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Turns the asynchronous login into a blocking one by running the main loop until the answer
// comes, for at most 10 seconds. The client is returned whatever the outcome, so a caller that
// depends on the sign-in has to check isConnected.
std::shared_ptr<ImClient> signedIn(const std::string& user, const std::filesystem::path& root) {
    auto& server = testing::sharedImServer();
    auto client = std::make_shared<ImClient>();
    ImOptions o;
    o.host = server.host();
    o.port = server.port();
    o.domain = server.domain();
    o.storeRoot = root.string();
    client->registerSDK(o);
    bool done = false;
    client->asyncLogin(user, "im-pass", [&](auto, auto) { done = true; });
    platform::RunLoop::main().runUntil([&] { return done; }, 10);
    return client;
}

// Sends 1,000 messages one at a time, each only after the one before has arrived, so a latency
// never includes waiting behind other messages of this benchmark.
void BM_TextDelivery(benchmark::State& state) {
    const auto dir = benchDir("delivery");
    auto a = signedIn(testing::newImAccount(), dir / "a");
    const std::string bUser = testing::newImAccount();
    auto b = signedIn(bUser, dir / "b");
    auto times = std::make_shared<ArrivalTimes>();
    b->addDelegate(times);
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        times->at.clear();
        for (int i = 0; i < 1000; ++i) {
            ImMessage m =
                a->makeMessage(bUser, {ImMessageBody::makeText("配速 5'30\" 🏃 #" + std::to_string(i))}, false);
            // The clock starts after the message is built but before it is handed over, so the
            // sender's own work inside asyncSendMessage counts as part of the delivery.
            const auto sent = Clock::now();
            const std::string id = a->asyncSendMessage(m).messageId;
            platform::RunLoop::main().runUntil([&] { return times->at.count(id) > 0; }, 5);
            // The wait above also ends after 5 seconds without an arrival. Stopping at the first
            // loss keeps that timeout out of the latencies.
            if (!times->at.count(id)) {
                state.SkipWithError("a message did not arrive");
                return;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(times->at[id] - sent).count());
        }
    }
    // Which message was the slowest: the first ones race the receiver's own
    // sign-in (its presence), the others only the machine.
    state.counters["slowest_at"] =
        static_cast<double>(std::max_element(latencies.begin(), latencies.end()) - latencies.begin());
    // Sorting loses the order of sending, so the position of the slowest message has to be taken
    // before this line.
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    // With 1,000 latencies the median is index 500 and this is index 990, which leaves nine slower
    // messages above it.
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_ms"] = latencies.back();
    a->logoff(false);
    b->logoff(false);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TextDelivery)->Iterations(1)->Unit(benchmark::kMillisecond);

// The threads of this process, by id.
std::set<std::string> processThreads() {
    std::set<std::string> out;
    // On Linux this folder holds one entry per live thread, named by its thread id.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) out.insert(e.path().filename());
    return out;
}

// A thread's time on a CPU (ns) and how many times it was put on one, from
// the scheduler's own counts.
std::pair<double, double> threadSchedule(const std::string& tid) {
    std::ifstream in("/proc/self/task/" + tid + "/schedstat");
    // The file's three numbers are time on a CPU, time spent waiting for one, and the count of
    // time slices; the second is read only to reach the third. For a thread that has ended the
    // file cannot be opened and zeros are returned.
    double onCpu = 0, waiting = 0, slices = 0;
    in >> onCpu >> waiting >> slices;
    return {onCpu, slices};
}

// A signed-in client with nothing to do: how often its threads wake and
// how much CPU they take, over three seconds at rest.
void BM_IdleSignedInClient(benchmark::State& state) {
    const auto dir = benchDir("idle");
    // Called before the threads are listed, so that any the server starts in this process are not
    // taken for the client's.
    testing::sharedImServer();
    const std::string user = testing::newImAccount();
    const auto before = processThreads();
    auto client = signedIn(user, dir);
    if (!client->isConnected()) {
        state.SkipWithError("the client did not sign in");
        return;
    }
    // Threads that appeared during the sign-in are counted as the client's; the main thread was
    // there before and is left out.
    std::vector<std::string> mine;
    for (const auto& t : processThreads())
        if (!before.count(t)) mine.push_back(t);
    // Adds up the CPU time and the slices of those threads since each began. The loop below takes
    // the difference of two such sums.
    auto total = [&] {
        std::pair<double, double> sum{0, 0};
        for (const auto& t : mine) {
            const auto [cpu, slices] = threadSchedule(t);
            sum.first += cpu;
            sum.second += slices;
        }
        return sum;
    };
    // What the sign-in left to do (the roster, the groups) settles first.
    platform::RunLoop::main().runFor(0.5);
    double seconds = 0, cpuNs = 0, wakes = 0;
    for (auto _ : state) {
        const auto [cpu0, slices0] = total();
        const auto t0 = Clock::now();
        // The main thread sleeps instead of running its loop, so only what the client's threads do
        // by themselves is measured.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto [cpu1, slices1] = total();
        // The time really passed is used, since a sleep may last longer than asked.
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        cpuNs += cpu1 - cpu0;
        wakes += slices1 - slices0;
    }
    state.counters["threads"] = static_cast<double>(mine.size());
    // For example, 30 slices in 3 seconds give 10 wake-ups per second, and 6,000,000 ns of CPU
    // time in the same span give 2 ms per second.
    state.counters["wakeups_per_s"] = wakes / seconds;
    state.counters["cpu_ms_per_s"] = cpuNs / 1e6 / seconds;
    client->logoff(false);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IdleSignedInClient)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 messages over 500 conversations of 200 each.
ImStore& fullStore() {
    // Filled on the first call and then shared by the read benchmarks, which fetch it before their
    // timed loops, so the filling is in none of their times.
    static ImStore store;
    static bool filled = false;
    if (!filled) {
        filled = true;
        std::string error;
        store.open((benchDir("store") / "me" / "im.db").string(), error);
        std::vector<ImMessage> batch;
        std::int64_t ts = 1'600'000'000'000;
        for (int c = 0; c < 500; ++c) {
            for (int i = 0; i < 200; ++i) {
                ImMessage m;
                m.messageId = "m" + std::to_string(c) + "-" + std::to_string(i);
                m.conversationChatter = std::to_string(10000 + c);
                m.from = i % 2 ? "me" : m.conversationChatter;
                m.to = i % 2 ? m.conversationChatter : "me";
                m.isSender = i % 2;
                // Received messages have even numbers, so those still unread are 190, 192, 194,
                // 196 and 198: five in each conversation.
                m.isRead = i < 190 || m.isSender;
                // Messages of one conversation are 500 seconds apart and each conversation is
                // shifted by its own number of seconds, so the conversations interleave and no two
                // messages share a time. Message 2 of conversation 3 lies 1,003 seconds after the
                // start.
                m.timestamp = ts + (static_cast<std::int64_t>(i) * 500 + c) * 1000;
                m.deliveryState = ImDeliveryState::Delivered;
                m.bodies = {ImMessageBody::makeText("今天跑了 " + std::to_string(i) + " 公里，感觉很好 👍")};
                batch.push_back(std::move(m));
            }
        }
        store.insertAll(batch);
    }
    return store;
}

void BM_OpenConversationLast20(benchmark::State& state) {
    ImStore& store = fullStore();
    int c = 0;
    for (auto _ : state) {
        // Each round opens the next conversation and starts over after 500, so the figure does not
        // rest on one chat being read again and again.
        auto page = store.messages(std::to_string(10000 + c++ % 500), ImConversationType::Chat, 20, 0);
        benchmark::DoNotOptimize(page);
        if (page.size() != 20) state.SkipWithError("a short page");
    }
}
BENCHMARK(BM_OpenConversationLast20)->Unit(benchmark::kMillisecond);

// What the conversation list shows: each row's latest message and unread count.
void BM_ConversationList500(benchmark::State& state) {
    ImStore& store = fullStore();
    for (auto _ : state) {
        auto rows = store.conversationsWithLatest();
        int unread = 0;
        // Every row's latest message and unread count is touched, and DoNotOptimize keeps the
        // compiler from dropping those reads.
        for (const auto& r : rows) {
            benchmark::DoNotOptimize(r.latest);
            unread += r.unreadCount;
        }
        if (rows.size() != 500) state.SkipWithError("not 500 conversations");
        benchmark::DoNotOptimize(unread);
    }
}
BENCHMARK(BM_ConversationList500)->Unit(benchmark::kMillisecond);

// The same rows read one query per conversation (the list's first form).
void BM_ConversationList500OneQueryEach(benchmark::State& state) {
    ImStore& store = fullStore();
    for (auto _ : state) {
        auto rows = store.conversations();
        // One extra lookup per row, 500 on top of the list itself; this is the cost that
        // conversationsWithLatest is compared with.
        for (const auto& r : rows) benchmark::DoNotOptimize(store.latestMessage(r.chatter, r.type));
    }
}
BENCHMARK(BM_ConversationList500OneQueryEach)->Unit(benchmark::kMillisecond);

// One chat of `count` messages, every one read, filled in one statement
// (the store's own inserts would take minutes for a million).
std::filesystem::path longChatFile(int count) {
    const auto dir = benchDir(("long-chat-" + std::to_string(count)).c_str());
    const auto path = dir / "me" / "im.db";
    {
        // The store is opened once only to create its tables. The block ends its life before the
        // file is opened directly through SQLite.
        ImStore made;
        std::string error;
        made.open(path.string(), error);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.string().c_str(), &db);
    // The recursive query counts from 0 to count - 1 and writes one message per number, a second
    // apart. The insert names no columns, so its values must follow the order of the messages
    // table's columns and change along with them. The conversation's row gets the time of the last
    // message: for 10,000 messages that is 1600000000000 + 9999 * 1000.
    const std::string fill =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count - 1) +
        ")"
        " INSERT INTO messages SELECT 'long-' || i, 'runner', 0, CASE i % 2 WHEN 1 THEN 'me' ELSE 'runner' END,"
        " CASE i % 2 WHEN 1 THEN 'runner' ELSE 'me' END, '', 1600000000000 + i * 1000, 2, i % 2, 1, 1, 1, 0,"
        " '[{\"text\":\"今天跑了 ' || (i % 42) || ' 公里\",\"type\":1}]', '{}' FROM n;"
        "INSERT INTO conversations(chatter, type, unread, latest) VALUES ('runner', 0, 0, 1600000000000 + " +
        std::to_string(count - 1) +
        " * 1000);"
        "COMMIT;";
    sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return dir;
}

// Opening a chat as the screen does: its messages marked read (five new
// ones unread since the last time), then its newest page read.
void BM_OpenLongChat(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto dir = longChatFile(count);
    ImStore store;
    std::string error;
    store.open((dir / "me" / "im.db").string(), error);
    // Later than any filled message, as even the chat of a million ends at 1,600,999,999,000. The
    // new messages are therefore always the newest.
    std::int64_t ts = 1'700'000'000'000;
    int round = 0;
    std::vector<double> times;
    for (auto _ : state) {
        // Building and storing the five new messages is preparation and stays out of the library's
        // time.
        state.PauseTiming();
        std::vector<ImMessage> fresh;
        for (int i = 0; i < 5; ++i) {
            ImMessage m;
            // The round is part of the id, so messages of different rounds never share one.
            m.messageId = "new-" + std::to_string(round) + "-" + std::to_string(i);
            m.conversationChatter = m.from = "runner";
            m.to = "me";
            m.timestamp = ts++;
            m.deliveryState = ImDeliveryState::Delivered;
            m.bodies = {ImMessageBody::makeText("到了吗？")};
            fresh.push_back(std::move(m));
        }
        ++round;
        store.insertAll(fresh);
        const int before = store.unreadCount("runner", ImConversationType::Chat);
        state.ResumeTiming();
        // A clock of its own gives the time of each round, from which the median and the maximum
        // are taken. It covers the marking and the page read only, while the library's time also
        // includes the checks at the end of the round.
        const auto t0 = Clock::now();
        store.markAllRead("runner", ImConversationType::Chat, true);
        auto page = store.messages("runner", ImConversationType::Chat, 20, 0);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(page);
        // A quick result counts only if the work was really there: five unread before, none after,
        // and a full page. The first page is five new messages and fifteen filled ones, so an
        // empty chat would show up here too.
        if (page.size() != 20 || before != 5 || store.unreadCount("runner", ImConversationType::Chat) != 0)
            state.SkipWithError("the chat was not marked read or its page was short");
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    // The database is closed before its folder is deleted.
    store.close();
    std::filesystem::remove_all(dir);
}
// Tenfold steps in size show whether the cost of opening a chat grows with its length.
BENCHMARK(BM_OpenLongChat)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

ZV_BENCHMARK_MAIN()
