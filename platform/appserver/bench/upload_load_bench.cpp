// The server under upload load: 8 clients send 2,000 signed uploads of
// 1,000-point records over loopback, as devices finishing their runs do.
// The server runs in a child process so that its own CPU time (user and
// system, from /proc) is measured apart from the clients'; the figure is
// the server's CPU milliseconds per upload. Every record must come back
// whole (its point count) from the record list.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/appserver/app_server.h"
#include "platform/appserver/app_signature.h"
#include "platform/net/url.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/bench_main.h"

namespace {

constexpr int kLoadClients = 8;
// Divides evenly into 250 uploads per client. A client's share must stay within the 1000 rows
// asked for in the final check.
constexpr int kLoadUploads = 2000;
constexpr int kLoadPoints = 1000;
// Given to the server and used by loadPost to sign, so both sides work with the same key.
constexpr const char* kLoadSecret = "bench-signing-key";

struct LoadUser {
    std::int64_t id = 0;
    std::string token;
};

struct LoadServer {
    // The -1 defaults let loadStop run on a server that was only partly started.
    pid_t pid = -1;
    int port = 0;
    int release = -1;  // closing it ends the child
    std::vector<LoadUser> users;
    std::filesystem::path data;
};

// The child: a server with one signed-in user per client; it reports the
// port and the sessions on `out` and runs until `in` closes.
[[noreturn]] void loadServe(const std::string& dir, int in, int out) {
    platform::appserver::ServerOptions o;
    o.dataDir = dir;
    o.secret = kLoadSecret;
    platform::appserver::AppServer server(o);
    std::string error;
    // _exit skips the exit handlers and stdio buffers that the fork copied from the benchmark
    // process.
    if (!server.start(error)) _exit(2);
    // The report is one line: the port, then an id and a session token per client, separated by
    // spaces.
    std::ostringstream msg;
    msg << server.port();
    for (int i = 0; i < kLoadClients; ++i) {
        const std::int64_t id = server.addUser("client " + std::to_string(i));
        msg << ' ' << id << ' ' << server.openSession(id);
    }
    msg << '\n';
    const std::string text = msg.str();
    if (write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    char c;
    // Blocks until the parent closes its end of the pipe, when read returns 0.
    while (read(in, &c, 1) > 0) {}
    server.stop();
    _exit(0);
}

bool loadStart(LoadServer& s) {
    char tmpl[] = "/tmp/zelvo-load-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    s.data = tmpl;
    // down carries no data, just its closing as the signal to stop; up brings the child's report.
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return false;
    s.pid = fork();
    if (s.pid == 0) {
        // The child must drop its own copy of the write end, or its read would never see the pipe
        // close.
        close(down[1]);
        close(up[0]);
        loadServe(s.data.string(), down[0], up[1]);
    }
    close(down[0]);
    // With this copy closed, a child that dies before reporting ends the read loop below instead
    // of blocking it. The line is then empty, the port reads as 0 and the start fails.
    close(up[1]);
    s.release = down[1];
    std::string line;
    char c;
    while (read(up[0], &c, 1) == 1 && c != '\n') line += c;
    close(up[0]);
    std::istringstream in(line);
    in >> s.port;
    for (int i = 0; i < kLoadClients; ++i) {
        LoadUser u;
        in >> u.id >> u.token;
        s.users.push_back(u);
    }
    // The last user's token can be filled only if the whole line was read, so it stands for the
    // users before it too.
    return s.port > 0 && static_cast<int>(s.users.size()) == kLoadClients && !s.users.back().token.empty();
}

void loadStop(LoadServer& s) {
    // Closing comes before waiting: the child runs until the pipe closes, so the other order would
    // hang. The folder goes last, once the server has ended.
    if (s.release >= 0) close(s.release);
    if (s.pid > 0) waitpid(s.pid, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(s.data, ec);
}

// The child's CPU seconds so far (user and system).
double loadCpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself hold spaces or parentheses, so fields are counted
    // from the last closing one. Two characters on starts field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks: 250 ticks at 100 a second make 2.5
    // seconds.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string loadPoints(int seed) {
    std::string out = "[";
    for (int i = 0; i < kLoadPoints; ++i) {
        // The seed shifts the starting latitude, so up to 100 successive uploads carry different
        // tracks.
        const double lat = 31.2 + (seed % 100) * 1e-3 + i * 1e-5, lon = 121.4 + i * 1e-5;
        char buf[200];
        // a and b repeat the coordinates in millionths of a degree, cut to whole numbers. intro is
        // JSON text inside a JSON string, hence the doubled escaping.
        std::snprintf(buf, sizeof buf,
                      "%s{\"a\":%d,\"b\":%d,\"time\":%d,\"g\":5,\"latitude\":%.6f,\"longitude\":%.6f,"
                      "\"intro\":\"{\\\"altitude\\\":12}\"}",
                      i ? "," : "", static_cast<int>(lat * 1e6), static_cast<int>(lon * 1e6), 1700000000 + i, lat, lon);
        out += buf;
    }
    return out + "]";
}

// One signed form post as the app's kit sends it (the port in front of
// the signed path); the answer's JSON.
Json loadPost(httplib::Client& client, int port, const std::string& path, const Json& fields, const std::string& xyy) {
    platform::net::FormPairs pairs = platform::net::formPairs(fields);
    // Signed before sign and xyy are appended, so neither is part of the signed text.
    const std::string sign = platform::appserver::AppSignature::sign(
        kLoadSecret, platform::appserver::AppSignature::baseString(":" + std::to_string(port) + path, pairs));
    pairs.emplace_back("sign", sign);
    pairs.emplace_back("xyy", xyy);
    auto res = client.Post(path.c_str(), platform::net::encodePairs(pairs), "application/x-www-form-urlencoded");
    // No answer, another status or an unreadable body all come back as a null value.
    if (!res || res->status != 200) return Json();
    Json j = platform::parseJson(res->body);
    return j.is_discarded() ? Json() : j;
}

void BM_ServerUploadLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LoadServer server;
        if (!loadStart(server)) {
            // Needed after a failed start as well, to end a child that may be running and remove
            // its folder.
            loadStop(server);
            state.SkipWithError("the server did not start");
            return;
        }
        // Taken once the server is up, so starting it and adding the users stay out of the figure.
        const double cpuBefore = loadCpuSeconds(server.pid);
        std::atomic<int> refused{0};
        state.ResumeTiming();
        std::vector<std::thread> clients;
        for (int c = 0; c < kLoadClients; ++c) {
            // c is captured by value because the loop goes on changing it; the rest is shared by
            // reference and outlives the threads, which are joined below.
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", server.port);
                client.set_read_timeout(60);
                const LoadUser& u = server.users[c];
                // Client 0 sends 0, 8, 16 and so on, client 7 ends with 1999, so each index is
                // sent once.
                for (int i = c; i < kLoadUploads; i += kLoadClients) {
                    // The index gives each record its own start time and a negative runner_id,
                    // from -1 down to -2000. One client's runs start 8 hours apart and last 1800
                    // seconds, so they do not overlap.
                    Json fields = {{"user_id", std::to_string(u.id)},
                                   {"kind_id", "0"},
                                   {"distance", "5012.5"},
                                   {"cost_time", "1800"},
                                   {"avg_pace", "359"},
                                   {"time", std::to_string(1700000000 + i * 3600)},
                                   {"runner_id", std::to_string(-1 - i)},
                                   {"detail", loadPoints(i)}};
                    if (loadPost(client, server.port, "/sport/report_runner_info", fields, u.token).value("code", -1) !=
                        0)
                        ++refused;
                }
            });
        }
        for (auto& t : clients) t.join();
        state.PauseTiming();
        // Read before the list requests, whose cost must not count, and before loadStop, after
        // which the child's /proc entry is gone.
        const double cpu = loadCpuSeconds(server.pid) - cpuBefore;
        // Every record back from the list with all its points.
        long whole = 0;
        httplib::Client client("127.0.0.1", server.port);
        for (const LoadUser& u : server.users) {
            Json list = loadPost(client, server.port, "/sport/get_runner_info",
                                 {{"user_id", std::to_string(u.id)}, {"begin_cnt", "0"}, {"end_cnt", "1000"}}, u.token);
            for (const Json& r : list.value("infos", Json::array()))
                if (r.value("points", 0) == kLoadPoints) ++whole;
        }
        loadStop(server);
        // 10 CPU seconds over 2000 uploads would show as 5 ms.
        state.counters["server_cpu_ms_per_upload"] = cpu * 1000.0 / kLoadUploads;
        state.counters["stored_whole"] = static_cast<double>(whole);
        state.counters["refused"] = refused.load();
        // A single lost or shortened record fails the run, so a low CPU figure cannot come from
        // dropped work.
        if (whole != kLoadUploads) state.SkipWithError("not every record was stored whole");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoadUploads);
}
// One iteration is already the full load. Real time is used because the work happens in other
// threads and another process, which the main thread's CPU time would miss.
BENCHMARK(BM_ServerUploadLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

ZV_BENCHMARK_MAIN()
