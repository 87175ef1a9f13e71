#pragma once
#include <string>
#include <vector>

// A format of the language tables (looked up by the caller) filled in order: each "%@", "%d", "%ld" or
// "%i" takes the next value; "%%" is a percent sign; values past the
// format's own are dropped.
std::string ZVChatGroupsFormat(const std::string& format, const std::vector<std::string>& values);
