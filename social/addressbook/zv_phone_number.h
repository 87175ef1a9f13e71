#pragma once
// Phone numbers of the address book in the form the server keeps them.
#include <string>
#include <vector>

// The number without blanks, dashes, dots, brackets and direction marks (of
// any width: ideographic spaces, en dashes, full-width brackets), its
// full-width digits and plus written plain, and without the
// mainland prefix (+86, 0086, or 86 before an eleven-digit mobile number);
// any other international prefix stays as written. Empty when nothing but
// separators was written.
std::string ZVFormatPhone(const std::string& text);
// Every number of a contact normalised, in address-book order, each once.
std::vector<std::string> ZVFormatPhones(const std::vector<std::string>& phones);
