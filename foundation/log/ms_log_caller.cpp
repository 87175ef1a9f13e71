#include <string_view>

#include "foundation/log/ms_log.h"

namespace {

bool callerIsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The compiler's full signature reads, for example,
//   static std::shared_ptr<ZVDB> ZVDB::sharedDb()
//   ZVDB::sharedDb()::<lambda(int)>::<lambda()>
//   T ns::Box<T>::get(const T&) const [with T = int]
//   bool ZVMeCellModel::operator<(const ZVMeCellModel&) const
// and the name is what stands before the parameter list, after the return
// type; a lambda is named by the function it is written in.
std::string_view MSLogCallerName(std::string_view signature) {
    std::string_view s = signature;
    if (size_t lambda = s.find("::<lambda"); lambda != std::string_view::npos) s = s.substr(0, lambda);
    else if (s.rfind("<lambda", 0) == 0) return "lambda";  // written outside any function
    if (size_t with = s.find(" [with "); with != std::string_view::npos) s = s.substr(0, with);

    // The end of the name: the first '(' outside template brackets, reading
    // an operator's symbol as part of the name.
    size_t end = s.size();
    int angle = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 8, "operator") == 0 && (i == 0 || !callerIsIdentChar(s[i - 1])) &&
            (i + 8 >= s.size() || !callerIsIdentChar(s[i + 8]))) {
            size_t j = i + 8;
            if (s.compare(j, 2, "()") == 0) j += 2;
            while (j < s.size() && s[j] != '(') ++j;
            end = j;
            break;
        }
        char c = s[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == '(' && angle == 0) {
            // A function-pointer return type, "void (* f())(int)": skip "(*".
            if (i + 1 < s.size() && s[i + 1] == '*') continue;
            end = i;
            break;
        }
    }
    std::string_view head = s.substr(0, end);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);

    // The start: after the last blank outside template brackets (the return
    // type ends there), keeping "operator new" and conversion operators whole.
    size_t start = 0;
    size_t op = std::string_view::npos;
    for (size_t i = 0; i + 8 <= head.size(); ++i) {
        if (head.compare(i, 8, "operator") == 0 && (i == 0 || !callerIsIdentChar(head[i - 1]))) {
            op = i;
            break;
        }
    }
    size_t scanEnd = op == std::string_view::npos ? head.size() : op;
    angle = 0;
    for (size_t i = scanEnd; i-- > 0;) {
        char c = head[i];
        if (c == '>') ++angle;
        else if (c == '<' && angle > 0) --angle;
        else if ((c == ' ' || c == '*' || c == '&') && angle == 0) {
            start = i + 1;
            break;
        }
    }
    std::string_view name = head.substr(start);
    constexpr std::string_view anonymous = "{anonymous}::";
    while (name.rfind(anonymous, 0) == 0) name.remove_prefix(anonymous.size());
    return name.empty() ? signature : name;
}
