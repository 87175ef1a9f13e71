// Checks of the shipped language tables against the code that reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/bundle.h"
#include "platform/testing/build_paths.h"

namespace fs = std::filesystem;

namespace {

// Must stay above kResources: these constants are initialised in the order they are written in the
// file, and kResources is built from this one.
const fs::path kSourceDir = platform::testing::projectSourceDir();
const fs::path kResources = kSourceDir / "resources";
const char* const kLanguages[] = {"zh-Hans", "en"};

// A file that cannot be opened gives an empty string and no error, so it is up to the callers' own
// checks to notice.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Comments blanked out (newlines kept, so line numbers stay), literals kept.
std::string withoutComments(const std::string& src) {
    std::string out = src;
    // String and character literals are states of their own, so that two slashes inside a text
    // start no comment and a quote inside a comment starts no literal. Both characters of a block
    // comment's opening are consumed at once; otherwise its star, followed directly by a slash,
    // would count as the end.
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
            case Code:
                // Only the first slash is blanked here; the second is blanked on the next pass,
                // already in the Line state.
                if (c == '/' && next == '/') state = Line, out[i] = ' ';
                else if (c == '/' && next == '*') state = Block, out[i] = ' ', out[++i] = ' ';
                else if (c == '"') state = Str;
                else if (c == '\'') state = Chr;
                break;
            case Line:
                if (c == '\n') state = Code;
                else out[i] = ' ';
                break;
            case Block:
                if (c == '*' && next == '/') state = Code, out[i] = ' ', out[++i] = ' ';
                else if (c != '\n') out[i] = ' ';
                break;
            case Str:
            case Chr:
                // Steps over the escaped character, so that an escaped quote does not end the
                // literal.
                if (c == '\\') ++i;
                else if ((state == Str && c == '"') || (state == Chr && c == '\'')) state = Code;
                break;
        }
    }
    return out;
}

void skipSpace(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

// A string literal at i (after spaces); false when there is none.
bool readLiteral(const std::string& s, size_t& i, std::string& out) {
    // Position i moves past the spaces even when no literal follows; on success it stands just
    // after the closing quote, ready for a comma or parenthesis.
    skipSpace(s, i);
    if (i >= s.size() || s[i] != '"') return false;
    out.clear();
    for (++i; i < s.size() && s[i] != '"'; ++i) {
        // The backslash is dropped and the next character kept as it is: \" becomes a quote, and
        // \n becomes the letter n, not a newline.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
}

bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Use {
    std::string file;
    int line;
};

// Every literal key passed to a lookup of the default table.
std::map<std::string, Use> keysUsedByTheCode() {
    static const std::vector<std::string> kLookups = {"MSLocalizedString", "MSLocalizedKey", "localizedStringForKey",
                                                      "localizedString"};
    std::map<std::string, Use> keys;
    for (auto it = fs::recursive_directory_iterator(kSourceDir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // These folders are not entered at all; the prefix test covers any folder whose name
            // starts with "build".
            if (name.rfind("build", 0) == 0 || name[0] == '.' || name == "tests" || name == "bench" ||
                name == "resources" || name == "third_party")
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string src = withoutComments(readFile(it->path()));
        for (const auto& fn : kLookups) {
            for (size_t at = src.find(fn); at != std::string::npos; at = src.find(fn, at + 1)) {
                // A letter, digit or underscore in front means that a longer name merely contains
                // this one.
                if (at > 0 && isIdentChar(src[at - 1])) continue;
                size_t i = at + fn.size();
                skipSpace(src, i);
                if (i >= src.size() || src[i] != '(') continue;
                ++i;
                std::string key, value, table;
                // Declarations and calls with a run-time key have no literal here; such a key is
                // seen only where its literal is passed to MSLocalizedKey().
                if (!readLiteral(src, i, key)) continue;
                // Lookups in a named table of their own are not ours to check.
                skipSpace(src, i);
                // The table name is read only after a literal second argument.
                // localizedStringForKey("common.language", code, "") stops at `code`, so its key
                // counts as one of the default table, just as with an empty or "Localizable" table
                // name.
                if (i < src.size() && src[i] == ',') {
                    ++i;
                    if (readLiteral(src, i, value)) {
                        skipSpace(src, i);
                        if (i < src.size() && src[i] == ',' && (++i, readLiteral(src, i, table)) && !table.empty() &&
                            table != "Localizable")
                            continue;
                    }
                }
                int line = 1 + static_cast<int>(std::count(src.begin(), src.begin() + at, '\n'));
                // emplace() keeps the first use found, so a key used in many places is reported
                // with one of them.
                keys.emplace(key, Use{fs::relative(it->path(), kSourceDir).string(), line});
            }
        }
    }
    return keys;
}

// A parse error fails the running test but does not end it: the empty map lets the caller go on.
std::map<std::string, std::string> table(const std::string& language) {
    std::string error;
    auto parsed =
        platform::parseStringsTable(readFile(kResources / (language + ".lproj") / "Localizable.strings"), &error);
    EXPECT_TRUE(parsed.has_value()) << language << ": " << error;
    return parsed.value_or(std::map<std::string, std::string>{});
}

TEST(StringTables, EveryKeyTheCodeLooksUpIsInBothLanguages) {
    auto used = keysUsedByTheCode();
    // The scan itself must keep working: these lookups are known to exist.
    for (const char* known : {"datetime.month.format", "datetime.beforeDawn.text", "NSDateCategory.text8"})
        EXPECT_TRUE(used.count(known)) << "the source scan no longer finds " << known;

    // Language-independent entries serve every language.
    auto base = table("Base");
    for (const char* language : kLanguages) {
        auto texts = table(language);
        // insert() leaves existing entries alone, so Base only fills in keys the language lacks.
        texts.insert(base.begin(), base.end());
        for (const auto& [key, use] : used) {
            EXPECT_TRUE(texts.count(key)) << "\"" << key << "\" (" << use.file << ":" << use.line
                                          << ") is missing from " << language << ".lproj/Localizable.strings";
        }
    }
}

TEST(StringTables, BothLanguagesHoldTheSameKeysEachOnceWithTheirOwnCode) {
    std::map<std::string, std::set<std::string>> keySets;
    for (const char* language : kLanguages) {
        const std::string raw = readFile(kResources / (std::string(language) + ".lproj") / "Localizable.strings");
        std::string text = raw;
        // Keys at the start of an entry: a literal followed by "=".
        std::map<std::string, int> seen;
        // Entries are counted in the raw lines because the parsed map holds a key once and would
        // hide a repeat.
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            size_t i = 0;
            std::string key;
            if (!readLiteral(line, i, key)) continue;
            skipSpace(line, i);
            if (i < line.size() && line[i] == '=') ++seen[key];
        }
        for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << "\"" << key << "\" repeated in " << language;

        auto texts = table(language);
        // Compared before texts["common.language"] below, which would add an empty entry if the
        // key were missing and so change the size.
        EXPECT_EQ(texts.size(), seen.size()) << language << ": one entry per line is expected";
        EXPECT_EQ(texts["common.language"], language);
        for (const auto& [key, value] : texts) {
            EXPECT_FALSE(value.empty()) << "\"" << key << "\" has an empty text in " << language;
            keySets[language].insert(key);
        }
    }
    std::vector<std::string> onlyZh, onlyEn;
    std::set_difference(keySets["zh-Hans"].begin(), keySets["zh-Hans"].end(), keySets["en"].begin(),
                        keySets["en"].end(), std::back_inserter(onlyZh));
    std::set_difference(keySets["en"].begin(), keySets["en"].end(), keySets["zh-Hans"].begin(),
                        keySets["zh-Hans"].end(), std::back_inserter(onlyEn));
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& k : v) s += " " + k;
        return s;
    };
    EXPECT_TRUE(onlyZh.empty()) << "only in zh-Hans:" << join(onlyZh);
    EXPECT_TRUE(onlyEn.empty()) << "only in en:" << join(onlyEn);
}

}  // namespace
