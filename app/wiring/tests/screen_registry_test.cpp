// Every screen the app opens by class name is registered by the wiring, and
// takes the properties its openers hand it. The openers are read from the
// tree: each ScreenFactory::create, pushScreen and makeFirstScreen call of
// the app's sources (tests and benchmarks aside), its class name resolved
// from a text, a named constant, a language key (every table) or a local
// variable holding one of those, and the property names of its list.
//
// A name whose class is nowhere in the tree yet belongs to a feature still
// to come; those are listed below, and a listed name whose class appears
// must be registered like the rest. Test doubles never register under the
// name of a real screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/runtime/json.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/screen_factory.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Screens of features not in the tree yet, opened by screens that are.
const std::map<std::string, std::string>& awaitingFeature() {
    static const std::map<std::string, std::string> names = {};
    return names;
}

// Openers whose class name is a parameter: the names reach them through
// callers that are read themselves, or from a table checked below.
const std::set<std::pair<std::string, std::string>>& forwardingOpeners() {
    static const std::set<std::pair<std::string, std::string>> openers = {
        {"records/share/zv_record_share.cpp", "className"},
        {"shell/web/zv_web_view_controller.cpp", "className"},
        {"shell/app/zv_app_delegate.cpp", "className"},
        {"shell/roottab/zv_root_tab_bar_controller.cpp", "name"},              // tabClassNames()
        {"profile/metable/zv_m_me_view_controller.cpp", "row.toVcClassName"},  // the Me cell tables
    };
    return openers;
}

std::string registryRead(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct SourceTree {
    std::map<std::string, std::string> app;    // relative path -> text, tests and benchmarks aside
    std::map<std::string, std::string> tests;  // test sources
};

const SourceTree& sourceTree() {
    static const SourceTree tree = [] {
        SourceTree t;
        const fs::path root = platform::testing::projectSourceDir();
        for (const char* top : {"platform", "foundation", "api", "account", "shell", "recording", "records", "profile",
                                "social", "chat", "rewards", "sharing", "app"}) {
            if (!fs::exists(root / top)) continue;
            for (auto& e : fs::recursive_directory_iterator(root / top)) {
                const auto ext = e.path().extension();
                if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
                const std::string rel = fs::relative(e.path(), root).generic_string();
                if (rel.find("/bench/") != std::string::npos) continue;
                if (rel.find("/tests/") != std::string::npos) t.tests[rel] = registryRead(e.path());
                else t.app[rel] = registryRead(e.path());
            }
        }
        return t;
    }();
    return tree;
}

// Every value of a key in the language tables.
std::vector<std::string> languageValues(const std::string& key) {
    std::vector<std::string> out;
    const fs::path resources = fs::path(platform::testing::projectSourceDir()) / "resources";
    const std::regex row("\"" + key + "\"\\s*=\\s*\"([^\"]*)\"\\s*;");
    for (auto& e : fs::directory_iterator(resources)) {
        if (e.path().extension() != ".lproj") continue;
        const std::string text = registryRead(e.path() / "Localizable.strings");
        std::smatch m;
        if (std::regex_search(text, m, row)) out.push_back(m[1]);
    }
    return out;
}

// Every `name = "text"` (or `= MSLocalizedKey("text")`) of the app's
// sources, by name: where it is written and the text.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& namedTexts() {
    static const auto texts = [] {
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> out;
        static const std::regex def("\\b([A-Za-z_]\\w*)\\s*(?:\\[\\])?\\s*=\\s*(?:MSLocalizedKey\\()?\"([^\"]+)\"");
        for (const auto& [path, text] : sourceTree().app)
            for (std::sregex_iterator it(text.begin(), text.end(), def), end; it != end; ++it)
                out[(*it)[1]].emplace_back(path, (*it)[2]);
        return out;
    }();
    return texts;
}

// The text a named constant stands for (`kRecordScreenClass = "..."`), from
// the file itself first, then the header beside it, else anywhere.
std::optional<std::string> constantValue(const std::string& name, const std::string& file,
                                         const std::string& owner = "") {
    auto it = namedTexts().find(name);
    if (it == namedTexts().end()) return std::nullopt;
    // `Owner::name`: the constant of the file that defines Owner.
    if (!owner.empty()) {
        const std::regex def("\\b(?:class|struct)\\s+" + owner + "\\b[^;{()]*\\{");
        for (const auto& [path, value] : it->second) {
            auto text = sourceTree().app.find(path);
            if (text != sourceTree().app.end() && std::regex_search(text->second, def)) return value;
        }
    }
    const std::string header = file.substr(0, file.size() - 4) + ".h";
    for (const auto& where : {file, header})
        for (const auto& [path, value] : it->second)
            if (path == where) return value;
    return it->second.front().second;
}

std::string registryTrim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\n");
    auto e = s.find_last_not_of(" \t\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The class names an expression stands for; nothing when it cannot be read.
std::optional<std::vector<std::string>> resolveName(std::string expr, const std::string& file,
                                                    const std::string& before, int depth = 0) {
    expr = registryTrim(expr);
    std::smatch m;
    if (std::regex_match(expr, m, std::regex("\"([^\"]+)\""))) return std::vector<std::string>{m[1]};
    static const std::regex localised(
        "(?:MSLocalizedString|MSLocalizable::shared\\(\\)\\.localizedStringForKey)\\((.+)\\)");
    if (std::regex_match(expr, m, localised)) {
        std::string key = registryTrim(m[1]);
        if (key.front() == '"') key = key.substr(1, key.size() - 2);
        else if (auto v = constantValue(key.substr(key.rfind(':') == std::string::npos ? 0 : key.rfind(':') + 1), file))
            key = *v;
        else return std::nullopt;
        auto values = languageValues(key);
        if (values.empty()) return std::nullopt;
        return values;
    }
    if (!std::regex_match(expr, m, std::regex("(?:(?:[A-Za-z_]\\w*::)*([A-Za-z_]\\w*)::)?([A-Za-z_]\\w*)")))
        return std::nullopt;
    const std::string owner = m[1];
    const std::string id = m[2];
    // A local holding the name: its latest assignment before the call.
    if (depth == 0) {
        const std::regex local("\\b" + id + "\\s*=\\s*([^;]+);");
        std::optional<std::string> rhs;
        for (std::sregex_iterator it(before.begin(), before.end(), local), end; it != end; ++it) rhs = (*it)[1];
        if (rhs && rhs->find('"') != std::string::npos) return resolveName(*rhs, file, before, 1);
    }
    if (auto v = constantValue(id, file, owner)) return std::vector<std::string>{*v};
    return std::nullopt;
}

// The text between the parenthesis opened at `open` and its match.
std::string callArguments(const std::string& s, std::size_t open) {
    int depth = 1;
    std::size_t i = open;
    while (i < s.size() && depth > 0) {
        const char c = s[i];
        if (c == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i)
                if (s[i] == '\\') ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        }
        ++i;
    }
    return s.substr(open, i - open - 1);
}

// The first argument (up to a comma outside brackets).
std::string firstArgument(const std::string& args) {
    int depth = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (c == '"') {
            for (++i; i < args.size() && args[i] != '"'; ++i)
                if (args[i] == '\\') ++i;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            return args.substr(0, i);
        }
    }
    return args;
}

struct Opener {
    std::string where;  // file:line
    std::string name;
    std::vector<std::string> properties;
};

struct Openers {
    std::vector<Opener> resolved;
    std::vector<std::string> unresolved;  // "file:line: expression"
};

const Openers& appOpeners() {
    static const Openers openers = [] {
        Openers out;
        static const std::regex call("\\b(ScreenFactory::create|pushScreen|makeFirstScreen)\\s*\\(");
        static const std::regex property("\\{\\s*\"(\\w+)\"\\s*,");
        for (const auto& [file, text] : sourceTree().app) {
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
                const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0));
                const std::string args = callArguments(text, open);
                const std::string first = registryTrim(firstArgument(args));
                // Declarations and definitions of the openers themselves, and
                // a screen made by an inner call that is read on its own.
                if (first.empty() || first.rfind("const ", 0) == 0 || first.rfind("std::", 0) == 0 ||
                    first.find("ScreenFactory::create") != std::string::npos)
                    continue;
                const auto line = 1 + std::count(text.begin(), text.begin() + it->position(0), '\n');
                const std::string where = file + ":" + std::to_string(line);
                if (forwardingOpeners().count({file, first})) continue;
                auto names = resolveName(first, file, text.substr(0, static_cast<std::size_t>(it->position(0))));
                if (!names) {
                    out.unresolved.push_back(where + ": " + first);
                    continue;
                }
                std::vector<std::string> props;
                const std::string rest = args.substr(firstArgument(args).size());
                for (std::sregex_iterator p(rest.begin(), rest.end(), property); p != end; ++p)
                    props.push_back((*p)[1]);
                for (const auto& name : *names) out.resolved.push_back({where, name, props});
            }
        }
        for (const char* tab : ZVRootTabBarController::tabClassNames())
            out.resolved.push_back({"ZVRootTabBarController::tabClassNames", tab, {}});
        out.resolved.push_back(
            {"ZVRootTabBarController::kTableMeClassName", ZVRootTabBarController::kTableMeClassName, {}});
        // The Me cell tables name the screens their rows open.
        for (const auto& [lang, sections] : ZVAppInstance::meVcAllLangModel().items())
            for (const auto& section : sections)
                for (const auto& row : section)
                    if (row.value("cell_action", -1) == 0)
                        out.resolved.push_back({"Me cell table " + lang, row.value("to_vc_class_name", ""), {}});
        return out;
    }();
    return openers;
}

// Whether a class of that name is defined in the app's sources.
bool classInTree(const std::string& name) {
    static const std::set<std::string> classes = [] {
        std::set<std::string> out;
        static const std::regex def("\\b(?:class|struct)\\s+([A-Za-z_]\\w*)\\b[^;{()]*\\{");
        for (const auto& [path, text] : sourceTree().app)
            for (std::sregex_iterator it(text.begin(), text.end(), def), end; it != end; ++it) out.insert((*it)[1]);
        return out;
    }();
    return classes.count(name) > 0;
}

class ScreenRegistryTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
    }
};

TEST_F(ScreenRegistryTest, TheOpenersOfTheTreeAreReadAndEveryNameResolves) {
    const auto& openers = appOpeners();
    EXPECT_TRUE(openers.unresolved.empty()) << [&] {
        std::string list;
        for (const auto& u : openers.unresolved) list += "\n  " + u;
        return "openers whose class name the test cannot read (a text, a constant, a language key or a "
               "local holding one; or list a forwarding opener):" +
               list;
    }();
    // The reading finds what the app really opens.
    std::set<std::string> names;
    for (const auto& o : openers.resolved) names.insert(o.name);
    for (const char* known : {"ZVRideRunRecordViewController", "ZVPaceViewController", "ZVRootTabBarController",
                              "ZVGuideViewController", "ZVLoginViewController", "ZVRegisterViewController",
                              "ZVWebViewController", "ZVFootprintViewController", "ZVMLoginViewController"})
        EXPECT_TRUE(names.count(known)) << known;
}

// What is wrong with the registrations, one line per opener.
std::vector<std::string> registryFaults() {
    std::vector<std::string> faults;
    for (const auto& o : appOpeners().resolved) {
        if (awaitingFeature().count(o.name)) continue;
        if (!ui::ScreenFactory::isRegistered(o.name)) {
            faults.push_back(o.where + " opens \"" + o.name + "\", which the wiring does not register");
            continue;
        }
        auto screen = ui::ScreenFactory::create(o.name);
        if (!screen || screen->className() != o.name) {
            faults.push_back(o.name + " is registered but makes no screen of that name");
            continue;
        }
        for (const auto& key : o.properties)
            if (!screen->hasProperty(key))
                faults.push_back(o.where + " hands \"" + key + "\" to " + o.name + ", which does not bind it");
    }
    return faults;
}

TEST_F(ScreenRegistryTest, EveryScreenOpenedByNameIsRegisteredAndBindsWhatItsOpenersPass) {
    const auto faults = registryFaults();
    std::string list;
    for (const auto& f : faults) list += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << list;
    std::set<std::string> registered;
    for (const auto& o : appOpeners().resolved)
        if (!awaitingFeature().count(o.name)) registered.insert(o.name);
    EXPECT_GE(registered.size(), 15u);
}

TEST_F(ScreenRegistryTest, ARegistrationTheWiringLeftOutIsNamed) {
    ui::ScreenFactory::unregisterClass("ZVPaceViewController");
    const auto faults = registryFaults();
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const std::string& f) {
        return f.find("opens \"ZVPaceViewController\", which the wiring does not register") != std::string::npos;
    }));
}

TEST_F(ScreenRegistryTest, ScreensAwaitingTheirFeatureAreNotInTheTreeYet) {
    std::set<std::string> opened;
    for (const auto& o : appOpeners().resolved) opened.insert(o.name);
    for (const auto& [name, feature] : awaitingFeature()) {
        EXPECT_TRUE(opened.count(name)) << name << " is opened by nothing any more: drop it from the list";
        EXPECT_FALSE(classInTree(name)) << name << " (" << feature
                                        << ") is in the tree now: register it and drop it from the list";
    }
}

// A test double never takes the name of a real screen: a test that needs the
// screen a name stands for opens the real one, registered as the launch does.
TEST_F(ScreenRegistryTest, TestDoublesNeverTakeARealScreensName) {
    static const std::regex registration("\\bregisterClass\\s*(?:<\\s*((?:\\w+::)*\\w+)\\s*>)?\\s*\\(");
    std::vector<std::string> doubles;
    for (const auto& [file, text] : sourceTree().tests) {
        for (std::sregex_iterator it(text.begin(), text.end(), registration), end; it != end; ++it) {
            const std::string args = callArguments(text, static_cast<std::size_t>(it->position(0) + it->length(0)));
            const auto names =
                resolveName(firstArgument(args), file, text.substr(0, static_cast<std::size_t>(it->position(0))));
            if (!names) continue;
            std::string type = (*it)[1];
            if (type.rfind(':') != std::string::npos) type = type.substr(type.rfind(':') + 1);
            for (const auto& name : *names) {
                // The real class under its own name is no double.
                if (type == name) continue;
                if (type.empty() && args.find("make_shared<" + name + ">") != std::string::npos) continue;
                if (classInTree(name)) doubles.push_back(file + ": \"" + name + "\"");
            }
        }
    }
    EXPECT_EQ(doubles, std::vector<std::string>{}) << "test doubles registered under a real screen's name";
}

class HookCheckTest : public platform::testing::DeviceTest {};

TEST_F(HookCheckTest, TheWiringLeavesNoHookEmpty) {
    ZVWireApp();
    EXPECT_EQ(ZVHooks::missing(), std::vector<std::string>{});
    // The hooks the lower layers call are all known here.
    const auto names = ZVHooks::names();
    for (const char* hook : {"ZVScreenHooks.sendEvent", "ZVScreenHooks.setPushServiceDelegate", "ZVLangMgr.rootRebuild",
                             "ZVRecordShareEntry.socialShare", "ZVTools.uploadPushToken", "ZVRunMgr.userId"})
        EXPECT_NE(std::find(names.begin(), names.end(), hook), names.end()) << hook;
}

using HookCheckDeathTest = HookCheckTest;

TEST_F(HookCheckDeathTest, TheLaunchStopsNamingAHookTheWiringLeftEmpty) {
    EXPECT_DEATH(
        {
            ZVWireApp();
            ZVHooks::clearForTesting("ZVScreenHooks.sendEvent");
            ZVHooks::check();
        },
        "hooks not set by the wiring: ZVScreenHooks.sendEvent");
}

// The wiring ends with the check itself: a hook the wiring does not know of
// (one of this test's own, registered like any lower layer's) stops it.
TEST_F(HookCheckDeathTest, TheWiringItselfStopsAtAHookItLeftEmpty) {
    EXPECT_DEATH(
        {
            ZVHook<void()> stray{"HookCheckTest.strayHook"};
            ZVWireApp();
        },
        "hooks not set by the wiring: HookCheckTest.strayHook");
}

}  // namespace
