// The layers point down. Every source file's includes and every library's
// link dependencies are read from the tree and judged by one rule:
//
//   platform < foundation < api < account < shell < features < app
//
// A file or library may use its own layer and the layers below it, never one
// above. The features are ordered among themselves as well:
//
//   recording < records < profile < social < chat < rewards < sharing
//
// so a feature may use a feature before it in that list (records shows
// recorded tracks; sharing shares records), never one after it. What a lower
// part needs from a higher one goes through the hubs' slots (filled by the
// wiring, app/wiring), notifications, or the screen factory by class name.
// Test binaries are programs like the app: they may link the wiring, but
// their sources include nothing above their folder's layer either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "platform/testing/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Rank of a top-level folder (or target prefix); nothing for folders outside
// the layers (resources, scripts, cmake, build output).
std::optional<int> layerRank(const std::string& top) {
    static const std::map<std::string, int> ranks = {
        {"platform", 0},   {"foundation", 1}, {"api", 2},     {"account", 3}, {"shell", 4},
        {"recording", 10}, {"records", 11},   {"profile", 12}, {"social", 13}, {"chat", 14},
        {"rewards", 15},   {"sharing", 16},   {"app", 20},     {"bench", 21},
    };
    auto it = ranks.find(top);
    if (it == ranks.end()) return std::nullopt;
    return it->second;
}

std::string firstComponent(const std::string& path) { return path.substr(0, path.find('/')); }

// Why `user` (a file path or target) may not use `used`; "" when it may.
std::string layerFault(const std::string& userTop, const std::string& usedTop) {
    auto user = layerRank(userTop);
    auto used = layerRank(usedTop);
    if (!user || !used || *used <= *user) return "";
    return usedTop + " is above " + userTop;
}

std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path sourceRoot() { return fs::path(platform::testing::projectSourceDir()); }

// Every source file of the layers, relative to the root.
std::vector<std::string> layeredSources() {
    std::vector<std::string> out;
    for (const auto& top : fs::directory_iterator(sourceRoot())) {
        if (!top.is_directory() || !layerRank(top.path().filename().string())) continue;
        for (const auto& e : fs::recursive_directory_iterator(top.path())) {
            if (!e.is_regular_file()) continue;
            std::string ext = e.path().extension().string();
            if (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc")
                out.push_back(fs::relative(e.path(), sourceRoot()).generic_string());
        }
    }
    return out;
}

struct LayersIncludeCase {
    const char* file;
    const char* include;
    bool allowed;
};

TEST(Layers, TheRuleItself) {
    const LayersIncludeCase cases[] = {
        {"foundation/hubs/zv_app_instance.cpp", "platform/runtime/json.h", true},
        {"foundation/hubs/zv_app_instance.cpp", "account/manager/zv_account_mgr.h", false},
        {"api/solver/zv_data_solver_parsers.cpp", "shell/models/zv_message.h", false},
        {"platform/ui/view.cpp", "foundation/log/ms_log.h", false},
        {"shell/inbox/zv_user_msg_mgr.cpp", "foundation/hubs/zv_app_instance.h", true},
        {"records/list/a.cpp", "recording/recorder/zv_run_mgr.h", true},
        {"recording/recorder/a.cpp", "records/list/b.h", false},
        {"sharing/share/a.cpp", "rewards/wallet/zv_wallet_mgr.h", true},
        {"chat/im/a.cpp", "sharing/share/zv_share_mgr.h", false},
        {"app/wiring/zv_app_wiring.cpp", "sharing/share/zv_share_mgr.h", true},
        {"account/session/tests/a.cpp", "app/wiring/tests/b.h", false},
        {"foundation/hubs/a.cpp", "gtest/gtest.h", true},
    };
    for (const auto& c : cases) {
        bool allowed = layerFault(firstComponent(c.file), firstComponent(c.include)).empty();
        EXPECT_EQ(allowed, c.allowed) << c.file << " including " << c.include;
    }
}

TEST(Layers, NoSourceIncludesAHeaderOfAHigherLayer) {
    const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> sources = layeredSources();
    ASSERT_GT(sources.size(), 100u) << "the tree was not found at " << platform::testing::projectSourceDir();
    std::vector<std::string> faults;
    for (const auto& file : sources) {
        std::istringstream lines(readWhole(sourceRoot() / file));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine)) continue;
            std::string fault = layerFault(firstComponent(file), firstComponent(m[1]));
            if (!fault.empty()) faults.push_back(file + " includes " + m[1].str() + " (" + fault + ")");
        }
    }
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes point up:" << all;
}

// "foundation" of "foundation_hubs".
std::string targetLayer(const std::string& target) { return target.substr(0, target.find('_')); }

// zelvo_library(NAME DEPS a b ...) of every CMakeLists.txt: the library's
// link dependencies that are libraries of this tree.
std::map<std::string, std::vector<std::string>> libraryDeps() {
    std::map<std::string, std::vector<std::string>> out;
    const std::regex call(R"(zelvo_library\(\s*([A-Za-z0-9_]+)([^)]*)\))");
    for (const auto& e : fs::recursive_directory_iterator(sourceRoot())) {
        if (!e.is_regular_file() || e.path().filename() != "CMakeLists.txt") continue;
        std::string rel = fs::relative(e.path(), sourceRoot()).generic_string();
        if (!layerRank(firstComponent(rel))) continue;
        std::string text = readWhole(e.path());
        // Comments may hold parentheses.
        text = std::regex_replace(text, std::regex("#[^\n]*"), "");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            std::istringstream words((*it)[2].str());
            std::vector<std::string> deps;
            std::string w;
            bool inDeps = false;
            while (words >> w) {
                if (w == "DEPS") inDeps = true;
                else if (w == "SOURCES") inDeps = false;
                else if (inDeps && w.find("::") == std::string::npos && layerRank(targetLayer(w)))
                    deps.push_back(w);
            }
            out[(*it)[1].str()] = deps;
        }
    }
    return out;
}

TEST(Layers, LibrariesLinkDownwardAndWithoutACycle) {
    auto deps = libraryDeps();
    ASSERT_TRUE(deps.count("foundation_hubs") && deps.count("app_wiring")) << "the CMake files were not read";

    std::vector<std::string> faults;
    for (const auto& [lib, used] : deps) {
        for (const auto& d : used) {
            std::string fault = layerFault(targetLayer(lib), targetLayer(d));
            if (!fault.empty()) faults.push_back(lib + " links " + d + " (" + fault + ")");
        }
    }

    // A cycle within one layer is as bad: depth-first search for a back edge.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& lib) {
        state[lib] = 1;
        path.push_back(lib);
        auto it = deps.find(lib);
        if (it != deps.end()) {
            for (const auto& d : it->second) {
                if (state[d] == 1) {
                    std::string cycle;
                    for (auto p = std::find(path.begin(), path.end(), d); p != path.end(); ++p) cycle += *p + " -> ";
                    faults.push_back("cycle: " + cycle + d);
                } else if (state[d] == 0) {
                    visit(d);
                }
            }
        }
        path.pop_back();
        state[lib] = 2;
    };
    for (const auto& [lib, used] : deps)
        if (state[lib] == 0) visit(lib);

    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace

// Text from outside (answers, files, JSON inside their strings) may nest
// deeper than any copy or walk of the parsed value can recurse: it goes
// through the depth-limited parser, platform::parseJson. Only the runtime,
// which holds that parser, calls the library's own parse.
TEST(Layers, JsonTextIsParsedOnlyThroughTheDepthLimitedParser) {
    const std::regex plainParse(R"((\bJson|\bjson|nlohmann::json|nlohmann::ordered_json)::parse\s*\()");
    std::vector<std::string> faults;
    for (const auto& file : layeredSources()) {
        if (file.rfind("platform/runtime/", 0) == 0) continue;
        std::istringstream lines(readWhole(sourceRoot() / file));
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            const auto code = line.substr(0, line.find("//"));
            if (std::regex_search(code, plainParse)) faults.push_back(file + ":" + std::to_string(n));
        }
    }
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "plain Json::parse calls, use platform::parseJson:" << all;
}
