#pragma once
// Date formatters made fresh on every call (NSDateFormatter(Category)); the
// formatter kind is a parameter, so a derived kind gets its own. Nothing is
// cached: callers formatting in loops should keep the one they got.
#include <memory>
#include <string>

#include "platform/runtime/locale.h"

template <class Formatter = platform::DateFormatter>
struct NSDateFormatterCategory {
    // The platform's defaults: no pattern, the device's locale and zone.
    static std::shared_ptr<Formatter> dateFormatter() { return dateFormatterWithFormat(""); }
    static std::shared_ptr<Formatter> dateFormatterWithFormat(const std::string& format) {
        return std::make_shared<Formatter>(format, platform::currentLocale(), platform::currentTimeZone());
    }
    static std::shared_ptr<Formatter> defaultDateFormatter() { return dateFormatterWithFormat("yyyy-MM-dd HH:mm:ss"); }
};
