/*
 * Checks the functions that edit and read a link's query as plain text. The main test is a table:
 * each row goes through withQueryFields() and the result is compared as a whole string, so field
 * order, untouched spelling and the fragment are checked together. The other tests cover repeated
 * edits, reading one field, and appending text that is already encoded.
 */
#include <gtest/gtest.h>

#include "platform/net/url.h"

namespace platform::net::testing {
namespace {

using F = QueryField;

// One row: the link, the edits applied to it from left to right, and the exact text expected. The
// link is also printed on failure to identify the row.
struct LinkCase {
    const char* link;
    std::vector<QueryField> fields;
    const char* expected;
};

TEST(QueryFields, ChangeTheQueryBeforeTheFragment) {
    // Keys are compared after decoding, so "user%5Fid=7" is found as "user_id" and rewritten,
    // while "xa" does not match "a". Values are plain text: the "%" of "%41" is itself encoded,
    // giving "%2541". In the row that removes "member_id" and "user_id", both old fields go and
    // only "is_share=true" is left, so the "?" stays; when the last field goes, the "?" goes too.
    const std::vector<LinkCase> cases = {
        // no query, no fragment
        {"http://h/p", {F::set("a", "1")}, "http://h/p?a=1"},
        {"http://h", {F::set("a", "1")}, "http://h?a=1"},
        {"page", {F::set("a", "1")}, "page?a=1"},
        // a query
        {"http://h/p?b=2", {F::set("a", "1")}, "http://h/p?b=2&a=1"},
        {"http://h/p?", {F::set("a", "1")}, "http://h/p?a=1"},
        {"http://h/p?b=2&", {F::set("a", "1")}, "http://h/p?b=2&a=1"},
        {"http://h/p?b=2&&c=3", {F::set("a", "1")}, "http://h/p?b=2&c=3&a=1"},
        // a fragment, with and without a query; a "?" inside the fragment is the fragment's
        {"http://h/p#top", {F::set("a", "1")}, "http://h/p?a=1#top"},
        {"http://h/p?b=2#top", {F::set("a", "1")}, "http://h/p?b=2&a=1#top"},
        {"http://h/p#/route?x=1", {F::set("a", "1")}, "http://h/p?a=1#/route?x=1"},
        {"http://h/p?#", {F::set("a", "1")}, "http://h/p?a=1#"},
        // an existing field: replaced in place, its repeats gone, others as written
        {"http://h/p?a=0&b=%20x", {F::set("a", "1")}, "http://h/p?a=1&b=%20x"},
        {"http://h/p?a=0&b=2&a=9#f", {F::set("a", "1")}, "http://h/p?a=1&b=2#f"},
        {"http://h/p?a&b=2", {F::set("a", "1")}, "http://h/p?a=1&b=2"},
        {"http://h/p?user%5Fid=7", {F::set("user_id", "8")}, "http://h/p?user_id=8"},
        {"http://h/p?xa=0", {F::set("a", "1")}, "http://h/p?xa=0&a=1"},
        // fill: only where missing or empty
        {"http://h/p?v=3", {F::fill("v", "5")}, "http://h/p?v=3"},
        {"http://h/p?v=&b=2#f", {F::fill("v", "5")}, "http://h/p?v=5&b=2#f"},
        {"http://h/p#f", {F::fill("v", "5")}, "http://h/p?v=5#f"},
        // remove
        {"http://h/p?a=1&b=2&a=3#f", {F::remove("a")}, "http://h/p?b=2#f"},
        {"http://h/p?a=1#f", {F::remove("a")}, "http://h/p#f"},
        {"http://h/p#a=1", {F::remove("a")}, "http://h/p#a=1"},
        // values encoded once, whatever they hold
        {"http://h/p", {F::set("q", "a b&c=d#e")}, "http://h/p?q=a%20b%26c%3Dd%23e"},
        {"http://h/p", {F::set("name", "跑")}, "http://h/p?name=%E8%B7%91"},
        {"http://h/p", {F::set("q", "%41")}, "http://h/p?q=%2541"},
        // several edits in order, on one link
        {"http://h/p?user_id=&x=1#frag",
         {F::fill("user_id", "42"), F::fill("v", "7"), F::fill("f", "src")},
         "http://h/p?user_id=42&x=1&v=7&f=src#frag"},
        {"http://h/p?member_id=1&user_id=2#f",
         {F::remove("member_id"), F::set("is_share", "true"), F::remove("user_id")},
         "http://h/p?is_share=true#f"},
        {"http://h/p", {}, "http://h/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(withQueryFields(c.link, c.fields), c.expected) << c.link;
}

// A link may pass through the same edits twice. The second time, Set writes the value that is
// already there and Fill finds "v=7" filled, so no field is doubled.
TEST(QueryFields, ApplyingTheSameFieldsAgainChangesNothing) {
    const std::vector<QueryField> fields = {F::set("is_share", "true"), F::fill("v", "7")};
    for (const char* link : {"http://h/p", "http://h/p?a=1#f", "http://h/p#f?x"}) {
        const std::string once = withQueryFields(link, fields);
        EXPECT_EQ(withQueryFields(once, fields), once) << link;
    }
}

TEST(QueryFields, ReadsAFieldOfTheQueryOnly) {
    EXPECT_EQ(queryFieldValue("http://h/p?a=1%202&b=2#a=9", "a"), "1 2");
    // A field without "=" is present with an empty value, which differs from the nullopt of a
    // missing field.
    EXPECT_EQ(queryFieldValue("http://h/p?a&b=2", "a"), "");
    EXPECT_EQ(queryFieldValue("http://h/p?b=2#a=9", "a"), std::nullopt);
    EXPECT_EQ(queryFieldValue("http://h/p", "a"), std::nullopt);
}

// A link that already ends in "?" or "&" gets no second separator.
TEST(QueryFields, AppendingAnEncodedQueryKeepsTheFragmentLast) {
    EXPECT_EQ(appendQuery("http://h/x?", "a=1"), "http://h/x?a=1");
    EXPECT_EQ(appendQuery("http://h/x?b=2&", "a=1"), "http://h/x?b=2&a=1");
    EXPECT_EQ(appendQuery("http://h/x#/r?y=1", "a=1"), "http://h/x?a=1#/r?y=1");
}

}  // namespace
}  // namespace platform::net::testing
