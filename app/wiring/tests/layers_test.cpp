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
//
// Every way a file can reach another counts: quoted and angle-bracket
// includes, paths through "../", header-like files of any ending (.inl),
// link dependencies of zelvo_library and target_link_libraries alike, a
// library's sources from another folder, and a member defined in a library
// other than the one whose header declares its class. An include must name
// its file: one through a macro cannot be judged and is refused.
//
// The rule is judged twice: on the text of the tree, and on the build's own
// facts, which no way of writing a file can hide: every file the compiler
// read for each object (ninja -t deps: an include through "../" or a macro,
// a source another folder's target compiles), the symbols each library
// defines (nm: a member however it is written, a static data member), and
// the targets' links and sources as CMake resolved them (its file API: a
// link through a variable, target_sources from another folder).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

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
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Rank of a top-level folder (or target prefix); nothing for folders outside
// the layers (resources, scripts, cmake, build output).
std::optional<int> layerRank(const std::string& top) {
    static const std::map<std::string, int> ranks = {
        {"platform", 0},   {"foundation", 1}, {"api", 2},      {"account", 3}, {"shell", 4},
        {"recording", 10}, {"records", 11},   {"profile", 12}, {"social", 13}, {"chat", 14},
        {"rewards", 15},   {"sharing", 16},   {"app", 20},     {"bench", 21},
    };
    auto it = ranks.find(top);
    if (it == ranks.end()) return std::nullopt;
    return it->second;
}

std::string firstComponent(const std::string& path) { return path.substr(0, path.find('/')); }

bool isSourceFile(const fs::path& p) {
    static const std::set<std::string> endings = {".h", ".hpp", ".hh", ".inl", ".ipp", ".tpp", ".cpp", ".cc", ".cxx"};
    return endings.count(p.extension().string()) > 0;
}

// What one line's #include names, as a path from the root: quoted or
// angle-bracket, "./" and "../" resolved against the including file's
// folder. Nothing for a line that is no include; "?" for an include whose
// file is not written out (a macro).
std::optional<std::string> includedPath(const std::string& file, const std::string& line) {
    static const std::regex directive(R"re(^\s*#\s*include\b\s*(.*)$)re");
    static const std::regex named(R"re(^(?:"([^"]+)"|<([^>]+)>))re");
    std::smatch d;
    if (!std::regex_search(line, d, directive)) return std::nullopt;
    const std::string rest = d[1].str();
    std::smatch n;
    if (!std::regex_search(rest, n, named)) return std::string("?");
    std::string target = n[1].matched ? n[1].str() : n[2].str();
    if (target.rfind("./", 0) == 0 || target.rfind("../", 0) == 0)
        target = (fs::path(file).parent_path() / target).lexically_normal().generic_string();
    return target;
}

// Why `file` may not include what `line` names; "" when it may.
std::string includeFault(const std::string& file, const std::string& line) {
    auto target = includedPath(file, line);
    if (!target) return "";
    if (*target == "?") return "an include through a macro";
    if (target->rfind("../", 0) == 0) return "a path out of the tree";
    std::string fault = [&] {
        auto user = layerRank(firstComponent(file));
        auto used = layerRank(firstComponent(*target));
        if (!user || !used || *used <= *user) return std::string();
        return firstComponent(*target) + " is above " + firstComponent(file);
    }();
    return fault.empty() ? "" : *target + " (" + fault + ")";
}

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
            if (isSourceFile(e.path())) out.push_back(fs::relative(e.path(), sourceRoot()).generic_string());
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

struct LayersIncludeLineCase {
    const char* file;
    const char* line;
    bool allowed;
};

TEST(Layers, EveryFormOfIncludeIsJudged) {
    const LayersIncludeLineCase cases[] = {
        {"api/dao/a.cpp", R"(#include "account/ops/b.h")", false},
        {"api/dao/a.cpp", R"(#include <account/ops/b.h>)", false},
        {"api/dao/a.cpp", R"(  #  include   <account/ops/b.h>  // a note)", false},
        {"api/dao/a.cpp", R"(#include "../../account/ops/b.h")", false},
        {"api/dao/a.cpp", R"(#include "./../../account/ops/b.h")", false},
        {"api/dao/a.cpp", R"(#include "../../../outside.h")", false},
        {"api/dao/a.cpp", R"(#include ZV_ACCOUNT_HEADER)", false},
        {"api/dao/a.inl", R"(#include <account/ops/b.h>)", false},
        {"api/dao/a.cpp", R"(#include "../kit/b.h")", true},
        {"api/dao/a.cpp", R"(#include "b.h")", true},
        {"api/dao/a.cpp", R"(#include <memory>)", true},
        {"api/dao/a.cpp", R"(#include <gtest/gtest.h>)", true},
        {"api/dao/a.cpp", R"(#include "foundation/log/ms_log.h")", true},
        {"api/dao/a.cpp", R"(// #include "account/ops/b.h" is not a directive here)", true},
    };
    for (const auto& c : cases) EXPECT_EQ(includeFault(c.file, c.line).empty(), c.allowed) << c.file << ": " << c.line;
    EXPECT_TRUE(isSourceFile("api/dao/a.inl"));
}

TEST(Layers, NoSourceIncludesAHeaderOfAHigherLayer) {
    std::vector<std::string> sources = layeredSources();
    ASSERT_GT(sources.size(), 100u) << "the tree was not found at " << platform::testing::projectSourceDir();
    std::vector<std::string> faults;
    for (const auto& file : sources) {
        std::istringstream lines(readWhole(sourceRoot() / file));
        std::string line;
        while (std::getline(lines, line)) {
            std::string fault = includeFault(file, line);
            if (!fault.empty()) faults.push_back(file + " includes " + fault);
        }
    }
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes point up:" << all;
}

// "foundation" of "foundation_hubs".
std::string targetLayer(const std::string& target) { return target.substr(0, target.find('_')); }

struct LayersCMakeTargets {
    // Library or program -> the libraries of this tree it links.
    std::map<std::string, std::vector<std::string>> deps;
    // A target's layer where its name does not say it (programs).
    std::map<std::string, std::string> layerOf;
    // Sources a library compiles from outside its own folder.
    std::vector<std::string> foreignSources;
    // Test and benchmark programs: like the app, they may link any layer.
    std::set<std::string> programs;
};

// One CMakeLists.txt (its folder `dir`, relative to the root): the
// zelvo_library, zelvo_tests and zelvo_benchmark calls' DEPS and SOURCES,
// and target_link_libraries.
void readCMakeTargets(const std::string& dir, std::string text, LayersCMakeTargets& out) {
    // Comments may hold parentheses.
    text = std::regex_replace(text, std::regex("#[^\n]*"), "");
    const std::regex call(
        R"((zelvo_library|zelvo_tests|zelvo_benchmark|target_link_libraries)\(\s*([A-Za-z0-9_]+)([^)]*)\))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1].str();
        const std::string target = (*it)[2].str();
        std::istringstream words((*it)[3].str());
        std::string w;
        bool inDeps = kind == "target_link_libraries", inSources = false;
        if (kind == "zelvo_tests" || kind == "zelvo_benchmark") out.programs.insert(target);
        auto& deps = out.deps[target];
        if (!layerRank(targetLayer(target))) out.layerOf[target] = firstComponent(dir);
        while (words >> w) {
            if (w == "DEPS") inDeps = true, inSources = false;
            else if (w == "SOURCES") inDeps = false, inSources = true;
            else if (w == "PUBLIC" || w == "PRIVATE" || w == "INTERFACE") continue;
            else if (inDeps && w.find("::") == std::string::npos && layerRank(targetLayer(w))) deps.push_back(w);
            else if (inSources && kind == "zelvo_library") {
                for (const char* root :
                     {"${PROJECT_SOURCE_DIR}/", "${CMAKE_SOURCE_DIR}/", "${CMAKE_CURRENT_SOURCE_DIR}/"}) {
                    if (w.rfind(root, 0) != 0) continue;
                    std::string base = std::string(root) == "${CMAKE_CURRENT_SOURCE_DIR}/" ? dir + "/" : "";
                    std::string file =
                        fs::path(base + w.substr(std::string(root).size())).lexically_normal().generic_string();
                    if (file.rfind(dir + "/", 0) != 0) out.foreignSources.push_back(target + " compiles " + file);
                }
                if (w.find("../") != std::string::npos) out.foreignSources.push_back(target + " compiles " + w);
            }
        }
    }
}

LayersCMakeTargets cmakeTargets() {
    LayersCMakeTargets out;
    for (const auto& e : fs::recursive_directory_iterator(sourceRoot())) {
        if (!e.is_regular_file() || e.path().filename() != "CMakeLists.txt") continue;
        std::string rel = fs::relative(e.path().parent_path(), sourceRoot()).generic_string();
        if (!layerRank(firstComponent(rel))) continue;
        readCMakeTargets(rel, readWhole(e.path()), out);
    }
    return out;
}

TEST(Layers, TheCMakeReaderSeesEveryLink) {
    LayersCMakeTargets t;
    readCMakeTargets(
        "api/dao",
        "zelvo_library(api_dao DEPS api_kit # (a note)\n platform_runtime SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/a.cpp\n"
        "  ${PROJECT_SOURCE_DIR}/account/ops/b.cpp)\n"
        "target_link_libraries(api_dao PRIVATE account_ops)\n"
        "add_executable(dao_probe p.cpp)\ntarget_link_libraries(dao_probe PRIVATE shell_login)\n",
        t);
    EXPECT_EQ(t.deps["api_dao"], (std::vector<std::string>{"api_kit", "platform_runtime", "account_ops"}));
    EXPECT_EQ(t.deps["dao_probe"], (std::vector<std::string>{"shell_login"}));
    EXPECT_EQ(t.layerOf["dao_probe"], "api");
    EXPECT_EQ(t.foreignSources, (std::vector<std::string>{"api_dao compiles account/ops/b.cpp"}));
    EXPECT_TRUE(t.programs.empty());
}

TEST(Layers, LibrariesLinkDownwardAndWithoutACycle) {
    LayersCMakeTargets targets = cmakeTargets();
    auto& deps = targets.deps;
    ASSERT_TRUE(deps.count("foundation_hubs") && deps.count("app_wiring")) << "the CMake files were not read";

    std::vector<std::string> faults = targets.foreignSources;
    for (const auto& [lib, used] : deps) {
        if (targets.programs.count(lib)) continue;
        const std::string userLayer = targets.layerOf.count(lib) ? targets.layerOf.at(lib) : targetLayer(lib);
        for (const auto& d : used) {
            std::string fault = layerFault(userLayer, targetLayer(d));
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

// The library folder of a file: the nearest folder above it with a
// CMakeLists.txt (tests and benchmarks belong to their library).
std::string libraryFolder(const std::string& file) {
    for (fs::path dir = fs::path(file).parent_path(); !dir.empty(); dir = dir.parent_path())
        if (fs::exists(sourceRoot() / dir / "CMakeLists.txt")) return dir.generic_string();
    return firstComponent(file);
}

// Classes declared with a body in `text`, and the classes whose members
// `text` defines out of line (definitions start at the line's start, as
// everywhere in this tree).
std::vector<std::string> declaredClasses(const std::string& text) {
    static const std::regex decl(
        R"re(\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Z]\w*)\s*(?:final\s*)?(?::[^;{()]*)?\{)re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), decl); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

std::vector<std::string> classesWithMembersDefined(const std::string& text) {
    static const std::regex def(
        R"re(^(?:[A-Za-z_][\w:<>\*&, ]*(?:[ \*&]|::))?([A-Z]\w*)::(?:~?[A-Za-z_]\w*|operator[^(]+)\s*\()re");
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        // A call at the line's start ends in ';' before any body opens.
        if (std::regex_search(line, m, def) && line.substr(0, line.find('{')).find(';') == std::string::npos)
            out.push_back(m[1].str());
    }
    return out;
}

TEST(Layers, TheDefinitionReaderFindsDeclarationsAndMembers) {
    EXPECT_EQ(declaredClasses("class ZVAccountMgr : public platform::Object {\n  class Inner {};\n};\nclass ZVFwd;\n"
                              "struct ZVRow final { int a; };\ntemplate <class T> class ZVBox {};"),
              (std::vector<std::string>{"ZVAccountMgr", "Inner", "ZVRow", "ZVBox"}));
    EXPECT_EQ(classesWithMembersDefined("void ZVAccountMgr::logout() { go(); }\n"
                                        "std::shared_ptr<const ZVMe> ZVUserInstance::meVcModel() {\n"
                                        "ZVSignOut::Cause ZVSignOut::cause(int x) {\n"
                                        "ZVRow::ZVRow(int a) : a(a) {}\n"
                                        "ZVRow::~ZVRow() {}\n"
                                        "void ZVSignOut::Inner::run() {\n"
                                        "    ZVAccountMgr::logout();\n"
                                        "ZVAccountMgr::shared()->logout();\n"),
              (std::vector<std::string>{"ZVAccountMgr", "ZVUserInstance", "ZVSignOut", "ZVRow", "ZVRow", "Inner"}));
}

// A member defined in a library other than its class's makes the two
// libraries need each other at link time, whatever their CMake files say.
TEST(Layers, MembersAreDefinedInTheLibraryThatDeclaresTheirClass) {
    std::map<std::string, std::set<std::string>> declaredIn;
    std::vector<std::string> sources = layeredSources();
    std::map<std::string, std::string> texts;
    for (const auto& file : sources) {
        texts[file] = readWhole(sourceRoot() / file);
        for (const auto& cls : declaredClasses(texts[file])) declaredIn[cls].insert(libraryFolder(file));
    }
    ASSERT_TRUE(declaredIn.count("ZVAccountMgr")) << "no class declarations were read";
    std::vector<std::string> faults;
    for (const auto& file : sources) {
        std::set<std::string> seen;
        for (const auto& cls : classesWithMembersDefined(texts[file])) {
            auto it = declaredIn.find(cls);
            if (it == declaredIn.end() || it->second.count(libraryFolder(file)) || !seen.insert(cls).second) continue;
            faults.push_back(file + " defines members of " + cls + ", declared in " + *it->second.begin());
        }
    }
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << all;
}

// A scratch folder of the test's own, removed at the end.
struct TempDirForModel {
    fs::path path = fs::temp_directory_path() / ("zelvo-layers-" + std::to_string(::getpid()));
    ~TempDirForModel() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// ---------------------------------------------------------------- the build's own facts

// The build folder this binary belongs to: the nearest folder above its own
// holding CMake's cache.
fs::path buildRoot() {
    for (fs::path d = fs::path(platform::testing::testOutputDir()).lexically_normal(); d.has_relative_path();
         d = d.parent_path())
        if (fs::exists(d / "CMakeCache.txt")) return d;
    return {};
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

bool isUnder(const fs::path& path, const fs::path& folder) {
    const auto rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

// A path the build names (relative to the build folder, or absolute), as a
// path of the source tree; "" for one outside it or inside the build folder
// (system headers, generated sources).
std::string treePath(const fs::path& build, const std::string& named) {
    fs::path abs = fs::path(named).is_absolute() ? fs::path(named) : build / named;
    abs = abs.lexically_normal();
    if (isUnder(abs, build) || !isUnder(abs, sourceRoot())) return "";
    return abs.lexically_relative(sourceRoot().lexically_normal()).generic_string();
}

// One object of the build: the folder whose CMakeLists.txt made its target,
// and every file of the tree the compiler read for it.
struct LayersObject {
    std::string object, target, folder;
    std::vector<std::string> reads;
};

// `ninja -t deps`: an object line ("dir/CMakeFiles/target.dir/x.o: #deps
// ..."), then one indented line per file read.
std::vector<LayersObject> readNinjaDeps(const fs::path& build, const std::string& text) {
    std::vector<LayersObject> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            const auto colon = line.find(": #deps");
            const auto cm = line.find("CMakeFiles/");
            out.push_back({});
            if (colon == std::string::npos || cm == std::string::npos) continue;
            auto& o = out.back();
            o.object = line.substr(0, colon);
            o.folder = cm == 0 ? "" : line.substr(0, cm - 1);
            const auto dot = line.find(".dir/", cm);
            if (dot != std::string::npos) o.target = line.substr(cm + 11, dot - cm - 11);
            continue;
        }
        if (out.empty() || out.back().object.empty()) continue;
        const auto begin = line.find_first_not_of(' ');
        const std::string file = treePath(build, line.substr(begin));
        if (!file.empty()) out.back().reads.push_back(file);
    }
    std::erase_if(out, [](const LayersObject& o) { return o.object.empty(); });
    return out;
}

// What one object may not read: a file of a higher layer, or a source
// (.cpp) of another folder, which its target then compiles as its own.
std::vector<std::string> objectFaults(const LayersObject& o) {
    std::vector<std::string> faults;
    for (const auto& file : o.reads) {
        const std::string fault = layerFault(firstComponent(o.folder), firstComponent(file));
        if (!fault.empty()) faults.push_back(o.target + " reads " + file + " (" + fault + ")");
        const auto ext = fs::path(file).extension().string();
        if ((ext == ".cpp" || ext == ".cc" || ext == ".cxx") && !o.folder.empty() && file.rfind(o.folder + "/", 0) != 0)
            faults.push_back(o.target + " compiles " + file + " of another folder");
    }
    return faults;
}

TEST(Layers, TheDepsReaderTakesWhatTheCompilerRead) {
    const fs::path build = sourceRoot() / "build-probe";
    const std::string text =
        "records/list/CMakeFiles/records_list.dir/records_list_unity/batch_0.cpp.o: #deps 5, deps mtime 1 (VALID)\n"
        "    records/list/records_list_unity/batch_0.cpp\n"
        "    /usr/include/c++/12/string\n"
        "    ../records/list/a.cpp\n"
        "    ../records/../chat/im/zv_chat.h\n"
        "    " +
        (sourceRoot() / "sharing/share/b.cpp").string() +
        "\n"
        "\n"
        "foundation/hubs/CMakeFiles/foundation_hubs_tests.dir/tests/x_test.cpp.o: #deps 2, deps mtime 1 (VALID)\n"
        "    ../foundation/hubs/tests/x_test.cpp\n"
        "    ../platform/runtime/json.h\n";
    const auto objects = readNinjaDeps(build, text);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].target, "records_list");
    EXPECT_EQ(objects[0].folder, "records/list");
    EXPECT_EQ(objects[0].reads,
              (std::vector<std::string>{"records/list/a.cpp", "chat/im/zv_chat.h", "sharing/share/b.cpp"}));
    EXPECT_EQ(objectFaults(objects[0]),
              (std::vector<std::string>{"records_list reads chat/im/zv_chat.h (chat is above records)",
                                        "records_list reads sharing/share/b.cpp (sharing is above records)",
                                        "records_list compiles sharing/share/b.cpp of another folder"}));
    EXPECT_EQ(objects[1].folder, "foundation/hubs");
    EXPECT_TRUE(objectFaults(objects[1]).empty());
}

TEST(Layers, NoObjectReadsAFileOfAHigherLayerOrCompilesAnotherFoldersSource) {
    const fs::path build = buildRoot();
    ASSERT_FALSE(build.empty()) << "no build folder above " << platform::testing::testOutputDir();
    const auto objects = readNinjaDeps(build, commandOutput("ninja -C " + quoted(build) + " -t deps 2>/dev/null"));
    // This binary's own objects were compiled: the build's record is there.
    ASSERT_TRUE(std::any_of(objects.begin(), objects.end(),
                            [](const LayersObject& o) { return o.target == "app_wiring_tests" && !o.reads.empty(); }))
        << "ninja -t deps gave no record of this build in " << build;
    std::set<std::string> faults;
    for (const auto& o : objects)
        for (auto& f : objectFaults(o)) faults.insert(std::move(f));
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " reads point up or across:" << all;
}

// The class of a member a library defines, from nm's demangled line
// ("0000000000000010 T ns::ZVFoo::bar(int) const", "... B ZVFoo::kCount"):
// the last scope before the member, template arguments dropped; "" for a
// free function, a variable outside any class or a compiler-made symbol.
std::string definedMemberClass(const std::string& line) {
    std::istringstream words(line);
    std::string address, type;
    if (!(words >> address >> type) || type.size() != 1 || !std::strchr("TDBR", type[0])) return "";
    std::string name;
    std::getline(words, name);
    name.erase(0, name.find_first_not_of(' '));
    for (const char* made :
         {"vtable for ", "VTT for ", "typeinfo", "construction vtable", "guard variable", "non-virtual thunk",
          "virtual thunk", "covariant return thunk", "transaction clone", "TLS "})
        if (name.rfind(made, 0) == 0) return "";
    // The qualified name: up to the argument list (or the whole of a data member).
    std::vector<std::string> scopes{""};
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (depth == 0 && name.compare(i, 8, "operator") == 0) break;
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == '(') break;
        else if (depth == 0 && c == ' ') {  // what came before was a return type
            scopes = {""};
            continue;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            scopes.push_back("");
            ++i;
            continue;
        }
        if (depth == 0 && c != '>') scopes.back() += c;
    }
    // "ZVFoo::bar" -> {"ZVFoo", "bar"}; "ZVFoo::operator()" -> {"ZVFoo", ""}.
    if (scopes.size() < 2) return "";
    std::string cls = scopes[scopes.size() - 2];
    if (cls.find(' ') != std::string::npos || cls.find('{') != std::string::npos) return "";
    return cls;
}

TEST(Layers, TheSymbolReaderNamesTheClassOfEachDefinedMember) {
    const struct {
        const char* line;
        const char* cls;
    } cases[] = {
        {"0000000000000010 T ZVAccountMgr::logout()", "ZVAccountMgr"},
        {"0000000000000010 T platform::ui::View::layoutIfNeeded() const", "View"},
        {"0000000000000000 B ZVRunMgr::kCount", "ZVRunMgr"},
        {"0000000000000000 D ZVBox<int>::shared", "ZVBox"},
        {"0000000000000040 T ZVRow::~ZVRow()", "ZVRow"},
        {"0000000000000040 T ZVRow::operator()(int)", "ZVRow"},
        {"0000000000000040 T ZVSignOut::Inner::run()", "Inner"},
        {"0000000000000040 T std::vector<ZVRow, std::allocator<ZVRow> > ZVRow::all()", "ZVRow"},
        {"0000000000000040 W ZVRow::inlineOne()", ""},
        {"0000000000000040 t ZVRow::local()", ""},
        {"0000000000000040 T platform::now()", "platform"},
        {"0000000000000040 T ZVFormatPhone(std::string const&)", ""},
        {"0000000000000000 R vtable for ZVRow", ""},
        {"                 U ZVRow::used()", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(definedMemberClass(c.line), c.cls) << c.line;
}

// A member defined in a library other than the one whose folder declares
// its class, as the libraries' symbols say (however the definition is
// written: indented, behind an attribute, a static data member).
TEST(Layers, EveryLibraryDefinesMembersOnlyOfClassesItsFolderDeclares) {
    const fs::path build = buildRoot();
    ASSERT_FALSE(build.empty());
    std::map<std::string, std::set<std::string>> declaredIn;
    for (const auto& file : layeredSources())
        for (const auto& cls : declaredClasses(readWhole(sourceRoot() / file)))
            declaredIn[cls].insert(libraryFolder(file));
    std::vector<std::string> faults;
    int libraries = 0;
    for (const auto& e : fs::recursive_directory_iterator(build)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("lib", 0) != 0 || e.path().extension() != ".a") continue;
        const std::string folder = fs::relative(e.path().parent_path(), build).generic_string();
        if (!layerRank(firstComponent(folder))) continue;
        ++libraries;
        std::istringstream lines(commandOutput("nm -C --defined-only " + quoted(e.path()) + " 2>/dev/null"));
        std::set<std::string> seen;  // a symbol in two objects of the library
        for (std::string line; std::getline(lines, line);) {
            const std::string cls = definedMemberClass(line);
            auto it = declaredIn.find(cls);
            if (cls.empty() || it == declaredIn.end() || it->second.count(folder)) continue;
            const std::string symbol = line.substr(line.find(' ', 17) + 1);
            if (seen.insert(symbol).second)
                faults.push_back(name + " (" + folder + ") defines " + symbol + ", a member of a class declared in " +
                                 *it->second.begin());
        }
    }
    ASSERT_GT(libraries, 50) << "the libraries were not found under " << build;
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << all;
}

// CMake's code model of this build (its file API): each target's folder,
// kind, sources and the targets it depends on (links included, through
// whatever variable they were named).
struct LayersCodeModel {
    struct Target {
        std::string type, folder;
        std::vector<std::string> sources, deps;
    };
    std::map<std::string, Target> targets;
};

std::optional<LayersCodeModel> readCodeModel(const fs::path& build) {
    const fs::path reply = build / ".cmake/api/v1/reply";
    if (!fs::exists(reply)) return std::nullopt;
    std::string index;
    for (const auto& e : fs::directory_iterator(reply)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("index-", 0) == 0 && name > index) index = name;
    }
    if (index.empty()) return std::nullopt;
    const Json root = platform::parseJson(readWhole(reply / index));
    std::string codemodel;
    for (const auto& o : root.value("objects", Json::array()))
        if (o.value("kind", "") == "codemodel") codemodel = o.value("jsonFile", "");
    if (codemodel.empty()) return std::nullopt;
    const Json model = platform::parseJson(readWhole(reply / codemodel));
    if (!model.contains("configurations") || model["configurations"].empty()) return std::nullopt;
    std::map<std::string, std::string> names;
    const Json& list = model["configurations"][0].value("targets", Json::array());
    for (const auto& t : list) names[t.value("id", "")] = t.value("name", "");
    LayersCodeModel out;
    for (const auto& t : list) {
        const Json target = platform::parseJson(readWhole(reply / t.value("jsonFile", "")));
        if (!target.is_object()) continue;
        auto& entry = out.targets[target.value("name", "")];
        entry.type = target.value("type", "");
        entry.folder = target.value("paths", Json::object()).value("source", "");
        for (const auto& d : target.value("dependencies", Json::array()))
            entry.deps.push_back(names[d.value("id", "")]);
        for (const auto& src : target.value("sources", Json::array())) {
            const fs::path p = src.value("path", "");
            const std::string file = treePath(build, (p.is_absolute() ? p : sourceRoot() / p).string());
            if (!file.empty()) entry.sources.push_back(file);
        }
    }
    return out;
}

// Libraries link nothing of a higher layer and nothing that links them back;
// a target of any kind compiles sources of its own folder only.
std::vector<std::string> codeModelFaults(const LayersCodeModel& model) {
    std::vector<std::string> faults;
    for (const auto& [name, t] : model.targets) {
        const std::string layer = firstComponent(t.folder);
        if (!layerRank(layer)) continue;
        for (const auto& src : t.sources)
            if (src.rfind(t.folder + "/", 0) != 0) faults.push_back(name + " compiles " + src + " of another folder");
        if (t.type == "EXECUTABLE" || t.type == "UTILITY") continue;  // programs may link any layer
        for (const auto& d : t.deps) {
            auto it = model.targets.find(d);
            if (it == model.targets.end() || it->second.type == "UTILITY") continue;
            const std::string fault = layerFault(layer, firstComponent(it->second.folder));
            if (!fault.empty()) faults.push_back(name + " links " + d + " (" + fault + ")");
            // The dependencies are the whole closure: one that depends back is a cycle.
            const auto& back = it->second.deps;
            if (d != name && std::find(back.begin(), back.end(), name) != back.end() && name < d)
                faults.push_back("cycle: " + name + " and " + d + " link each other");
        }
    }
    std::sort(faults.begin(), faults.end());
    return faults;
}

TEST(Layers, TheCodeModelReaderJudgesLinksAndSources) {
    LayersCodeModel m;
    m.targets["api_dao"] = {
        "STATIC_LIBRARY", "api/dao", {"api/dao/a.cpp", "account/ops/b.cpp"}, {"account_ops", "platform_runtime"}};
    m.targets["account_ops"] = {"STATIC_LIBRARY", "account/ops", {"account/ops/b.cpp"}, {"api_dao"}};
    m.targets["platform_runtime"] = {"STATIC_LIBRARY", "platform/runtime", {}, {}};
    m.targets["api_dao_tests"] = {"EXECUTABLE", "api/dao", {"api/dao/tests/t.cpp"}, {"app_wiring"}};
    m.targets["app_wiring"] = {"STATIC_LIBRARY", "app/wiring", {}, {}};
    EXPECT_EQ(codeModelFaults(m), (std::vector<std::string>{"api_dao compiles account/ops/b.cpp of another folder",
                                                            "api_dao links account_ops (account is above api)",
                                                            "cycle: account_ops and api_dao link each other"}));
    // A test program links the wiring above its folder's layer, as the app does.
}

TEST(Layers, CMakesOwnModelLinksDownwardAndCompilesEachFoldersOwnSources) {
    const fs::path build = buildRoot();
    ASSERT_FALSE(build.empty());
    auto model = readCodeModel(build);
    TempDirForModel scratch;
    if (!model) {
        // Configured before the query was there: CMake answers it at the next
        // configure, here of a folder of the test's own.
        const fs::path other = scratch.path;
        fs::create_directories(other / ".cmake/api/v1/query");
        std::ofstream(other / ".cmake/api/v1/query/codemodel-v2").close();
        commandOutput("cmake -S " + quoted(sourceRoot()) + " -B " + quoted(other) + " -G Ninja >/dev/null 2>&1");
        model = readCodeModel(other);
    }
    ASSERT_TRUE(model) << "CMake's file API gave no code model";
    ASSERT_TRUE(model->targets.count("foundation_hubs") && model->targets.count("app_wiring"));
    const auto faults = codeModelFaults(*model);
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
