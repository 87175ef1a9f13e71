/*
 * Fills the placeholders in one pass from left to right; values put in are not scanned again, so a
 * "%" inside a value stays as it is.
 */
#include "chat/groups/chat_groups_text.h"

std::string ZVChatGroupsFormat(const std::string& format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        std::size_t len = 0;
        if (format[i + 1] == '@' || format[i + 1] == 'd' || format[i + 1] == 'i') len = 2;
        else if (format.compare(i + 1, 2, "ld") == 0) len = 3;
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (len > 0) {
            // A placeholder with no value left adds nothing to the text.
            if (next < values.size()) out += values[next];
            ++next;
            i += len - 1;
        } else {
            out += format[i];
        }
    }
    return out;
}
