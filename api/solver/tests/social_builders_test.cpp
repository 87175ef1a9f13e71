// Parameter maps of the friend, follow, invitation, message, activity and
// feed endpoints.
#include "api/solver/tests/solver_test_support.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/user/user_model.h"

namespace {

using solvertest::Case;
using solvertest::expectTable;

// Inherits the known phone and the numeric user id 9001 that SolverTest::SetUp stores before each
// test. Most rows pass 9001 as an argument; the friend request and confirmation rows instead rely
// on the stored one.
class SocialBuilders : public solvertest::SolverTest {};

// Value types are part of the contract, because expectTable compares dumped text, where "9001" and
// 9001 differ. getFriendList passes its id through as a number, while searchUser turns 0 and 19
// into "0" and "19". applyAddFriend and verifyAddFriend mix both: the id read from UserModel keeps
// its stored type, and the friend id 42 becomes the text "42".
TEST_F(SocialBuilders, FriendsFollowsAndTheAddressBook) {
    // In userFollowWithUserID the operation decides which arguments survive. With the same 42, 0
    // and 9, add_follow keeps follow_user_id and drops the range, get_follow keeps the range and
    // drops follow_user_id, and "Add_Follow" matches neither, so only user_id and oper_type
    // remain. A null second argument leaves got_user_id out. The phone list works differently: a
    // comma follows the phone, so one phone gives "138,", and a null list still gives the key with
    // an empty text.
    expectTable({
        {"maybe friends", [] { return ZVDataSolver::getMaybeFriends("138"); }, {{"phone", "138"}}},
        {"friend list", [] { return ZVDataSolver::getFriendList(9001); }, {{"user_id", 9001}}},
        {"user search",
         [] { return ZVDataSolver::searchUser("跑", 0, 19); },
         {{"query", "跑"}, {"begin_cnt", "0"}, {"end_cnt", "19"}}},
        // The signed-in user (9001) asks, never an id the caller holds.
        {"friend request",
         [] { return ZVDataSolver::applyAddFriend(42); },
         {{"user_id", 9001}, {"friend_user_id", "42"}}},
        {"friend confirmation",
         [] { return ZVDataSolver::verifyAddFriend(42); },
         {{"user_id", 9001}, {"friend_user_id", "42"}}},
        {"follow names the followed user, never pages",
         [] { return ZVDataSolver::userFollowWithUserID(9001, nullptr, "add_follow", 42, 0, 9); },
         {{"user_id", "9001"}, {"oper_type", "add_follow"}, {"follow_user_id", "42"}}},
        {"unfollow",
         [] { return ZVDataSolver::userFollowWithUserID(9001, 7, "cancel_follow", 42, nullptr, nullptr); },
         {{"user_id", "9001"}, {"got_user_id", "7"}, {"oper_type", "cancel_follow"}, {"follow_user_id", "42"}}},
        {"follow list pages, names no one",
         [] { return ZVDataSolver::userFollowWithUserID(9001, 7, "get_follow", 42, 0, 9); },
         {{"user_id", "9001"},
          {"got_user_id", "7"},
          {"oper_type", "get_follow"},
          {"begin_cnt", "0"},
          {"end_cnt", "9"}}},
        {"fans list",
         [] { return ZVDataSolver::userFollowWithUserID(9001, nullptr, "get_followed", nullptr, 10, 19); },
         {{"user_id", "9001"}, {"oper_type", "get_followed"}, {"begin_cnt", "10"}, {"end_cnt", "19"}}},
        {"operations are compared exactly",
         [] { return ZVDataSolver::userFollowWithUserID(9001, nullptr, "Add_Follow", 42, 0, 9); },
         {{"user_id", "9001"}, {"oper_type", "Add_Follow"}}},
        {"follow check",
         [] { return ZVDataSolver::checkFollowWithUserID(9001, 42); },
         {{"user_id", "9001"}, {"follow_user_id", "42"}, {"oper_type", "check_follow"}}},
        {"one phone keeps its comma",
         [] { return ZVDataSolver::getBatchPhoneRegisterdWithPhones({"138"}); },
         {{"phones", "138,"}}},
        {"no phones still sends the key",
         [] { return ZVDataSolver::getBatchPhoneRegisterdWithPhones(nullptr); },
         {{"phones", ""}}},
        {"SMS invitation",
         [] { return ZVDataSolver::inviteSmsWithUserID(9001, 1, 2, "139", nullptr); },
         {{"user_id", "9001"}, {"invited_source", "1"}, {"invited_type", "2"}, {"invited_phone", "139"}}},
    });
}

// Argument order matters for the message builders: sendMessage(9001, 42) and readMessage(42, 9001)
// both put the first id in from_user_id and the second in to_user_id, so marking messages as read
// names the partner first. getMessage and deleteMessage take a friend id and a stranger id side by
// side, and the null one adds no key.
TEST_F(SocialBuilders, CirclesMessagesAndReports) {
    // Several oper_type values come from the builder and not from the caller: "my", "list" and
    // "search". Ranges are not uniform either: circle friends sends 0 and 19 as numbers, while
    // getMessage sends them as texts. In a report, kind and circle_id keep the type they were
    // given (2 or "spam"), but runner_id becomes "55012". The search key "a&b" stays unescaped in
    // the map, and a builder without parameters must still return an empty object, since
    // expectTable rejects anything else.
    expectTable({
        {"my circles",
         [] { return ZVDataSolver::getUserCircleInfoWithUserID(9001); },
         {{"oper_type", "my"}, {"user_id", "9001"}}},
        {"invite ranking",
         [] { return ZVDataSolver::getInviteTopWithOperType("week", nullptr, nullptr); },
         {{"oper_type", "week"}}},
        {"circle invitation",
         [] { return ZVDataSolver::inviteFriendToCircleWithUserId(9001, 42, 3); },
         {{"user_id", "9001"}, {"invited_user_id", "42"}, {"invited_circle_id", "3"}}},
        {"circle friends",
         [] { return ZVDataSolver::getInviteFriendCircleListWithUserId(9001, 3, 0, 19); },
         {{"user_id", "9001"}, {"circle_id", "3"}, {"begin_cnt", 0}, {"end_cnt", 19}, {"oper_type", "list"}}},
        {"circle friend search",
         [] { return ZVDataSolver::getInviteFriendCircleSearchWithUserId(9001, 3, "a&b"); },
         {{"user_id", "9001"}, {"circle_id", "3"}, {"search_key", "a&b"}, {"oper_type", "search"}}},
        {"web token", [] { return ZVDataSolver::getWXWebTokenFuwu(); }, Json::object()},
        {"messages with a friend",
         [] { return ZVDataSolver::getMessage(9001, 42, nullptr, 0, 19); },
         {{"user_id", "9001"}, {"begin_cnt", "0"}, {"end_cnt", "19"}, {"friend_user_id", 42}}},
        {"delete messages of a stranger",
         [] { return ZVDataSolver::deleteMessage(9001, nullptr, "77"); },
         {{"user_id", "9001"}, {"strange_user_id", "77"}}},
        {"send",
         [] { return ZVDataSolver::sendMessage(9001, 42, "早上好"); },
         {{"content", "早上好"}, {"from_user_id", "9001"}, {"to_user_id", "42"}}},
        {"read", [] { return ZVDataSolver::readMessage(42, 9001); }, {{"from_user_id", "42"}, {"to_user_id", "9001"}}},
        {"partners", [] { return ZVDataSolver::getMessageUserIdList(9001); }, {{"user_id", "9001"}}},
        {"chat groups", [] { return ZVDataSolver::getGroupIdsWithUserId(9001); }, {{"user_id", 9001}}},
        {"report of a record",
         [] { return ZVDataSolver::userReportFromUserId(9001, 42, 2, nullptr, nullptr, 55012); },
         {{"from_user_id", "9001"}, {"to_user_id", "42"}, {"kind", 2}, {"runner_id", "55012"}}},
        {"report with a message in a circle",
         [] { return ZVDataSolver::userReportFromUserId(9001, 42, "spam", "广告", 3, nullptr); },
         {{"from_user_id", "9001"}, {"to_user_id", "42"}, {"kind", "spam"}, {"message", "广告"}, {"circle_id", 3}}},
    });
}

// An empty id list has three outcomes here, and each builder must keep its own: getActivityPraise
// sends activity_ids with an empty text, getUserActivityStatusWithUserID leaves the key out but
// keeps user_id, and getFeedPraise returns an empty map.
TEST_F(SocialBuilders, ActivitiesFeedsAndTheirListForms) {
    // A missing start is handled in two ways. getLaunchActivity drops only begin_cnt and still
    // sends end_cnt 9, whereas getJoinActivity drops the whole range. Zero is a value and not a
    // missing one: a start of 0 keeps both paging keys, and status 0 in the search row arrives as
    // "0". The types differ between neighbours too, as kind_id is the number 0 for the hottest
    // activities and the text "3" for the search.
    expectTable({
        {"launched",
         [] { return ZVDataSolver::getLaunchActivity(9001, nullptr, 9); },
         {{"user_id", 9001}, {"end_cnt", 9}}},
        {"joined without a start sends no paging",
         [] { return ZVDataSolver::getJoinActivity(9001, nullptr, 9); },
         {{"user_id", 9001}}},
        {"joined with a start",
         [] { return ZVDataSolver::getJoinActivity(9001, 0, 9); },
         {{"user_id", 9001}, {"begin_cnt", 0}, {"end_cnt", 9}}},
        {"hottest",
         [] { return ZVDataSolver::getHottestActivity(9001, 120.1, 30.2, "杭州", nullptr, 0, 1, 0, 9); },
         {{"user_id", "9001"},
          {"begin_cnt", "0"},
          {"end_cnt", "9"},
          {"city", "杭州"},
          {"status", "1"},
          {"longitude", 120.1},
          {"latitude", 30.2},
          {"kind_id", 0}}},
        {"nearby with nothing optional",
         [] {
             // All six optional arguments are null, and none of them leaves a key behind, not even
             // one with a null value. Only the user and the range remain.
             return ZVDataSolver::getNearbyActivity(9001, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 9);
         },
         {{"user_id", "9001"}, {"begin_cnt", "0"}, {"end_cnt", "9"}}},
        {"search",
         [] { return ZVDataSolver::searchActivity("杭州", "西湖区", 3, "夜跑", nullptr, 0, 0, 9); },
         {{"area", "西湖区"},
          {"city", "杭州"},
          {"name", "夜跑"},
          {"begin_cnt", "0"},
          {"end_cnt", "9"},
          {"status", "0"},
          {"kind_id", "3"}}},
        {"activity info",
         [] {
             // The braces become a JSON array, which the builder joins with commas and no trailing
             // one: 5 and 6 give "5,6".
             return ZVDataSolver::getActivityInfo({5, 6});
         },
         {{"activity_ids", "5,6"}}},
        {"intro photo", [] { return ZVDataSolver::getActivityIntroPhoto(5); }, {{"activity_id", "5"}}},
        {"new activity id", [] { return ZVDataSolver::beforehandAddActivity(9001); }, {{"user_id", "9001"}}},
        {"member status",
         [] {
             // The middle argument is the member list and the last one the status, so {1, 2, 3}
             // and 2 become "1,2,3" and "2".
             return ZVDataSolver::modifyUserActivityStatus(5, {1, 2, 3}, 2);
         },
         {{"activity_id", "5"}, {"user_ids", "1,2,3"}, {"status", "2"}}},
        {"invite list", [] { return ZVDataSolver::getActivityInviteListWithActivityID(5); }, {{"activity_id", "5"}}},
        {"apply list", [] { return ZVDataSolver::getActivityApplyListWithActivityID(5); }, {{"activity_id", "5"}}},
        {"praise",
         [] { return ZVDataSolver::praiseActivityWithActivityID(5, 9001); },
         {{"activity_id", "5"}, {"user_id", "9001"}}},
        {"praises of none still send the key",
         [] { return ZVDataSolver::getActivityPraise(Json::array()); },
         {{"activity_ids", ""}}},
        {"status of no activities leaves the list out",
         [] { return ZVDataSolver::getUserActivityStatusWithUserID(9001, Json::array()); },
         {{"user_id", "9001"}}},
        {"status of two",
         [] {
             // Counterpart of the row for no activities: once the list has entries, activity_ids
             // appears beside user_id.
             return ZVDataSolver::getUserActivityStatusWithUserID(9001, {5, 6});
         },
         {{"user_id", "9001"}, {"activity_ids", "5,6"}}},
        {"activity messages", [] { return ZVDataSolver::getUserActivityMessage(9001); }, {{"user_id", "9001"}}},
        {"read activity messages",
         [] { return ZVDataSolver::readUserActivityMessage(9001, {8}); },
         {{"user_id", "9001"}, {"message_ids", "8"}}},
        {"feed page",
         [] { return ZVDataSolver::getActivityFeed(5, nullptr, 0, 9); },
         {{"activity_id", "5"}, {"begin_cnt", "0"}, {"end_cnt", "9"}}},
        {"new feed id",
         [] { return ZVDataSolver::beforehandAddFeed(9001, 5); },
         {{"activity_id", "5"}, {"user_id", "9001"}}},
        {"feed with photos 5 and 6 keeps the last comma",
         [] {
             // Photo ids end with a comma here, the form that joinedList gives when its second
             // argument is true. The next row shows that an empty list drops photo_ids altogether
             // instead of sending an empty text.
             return ZVDataSolver::addActivityFeed(9001, 5, 11, {5, 6}, "好");
         },
         {{"user_id", "9001"}, {"activity_id", "5"}, {"feed_id", "11"}, {"content", "好"}, {"photo_ids", "5,6,"}}},
        {"feed without photos",
         [] { return ZVDataSolver::addActivityFeed(9001, 5, 11, Json::array(), "好"); },
         {{"user_id", "9001"}, {"activity_id", "5"}, {"feed_id", "11"}, {"content", "好"}}},
        {"photos uploaded",
         [] {
             // The same two photos as in the feed row, but joined without the last comma, so the
             // two builders can't share one list form. The 5 after the list is the activity id,
             // and the closing null adds no key.
             return ZVDataSolver::uploadFinish(9001, {5, 6}, 5, nullptr);
         },
         {{"user_id", "9001"}, {"activity_id", "5"}, {"photo_ids", "5,6"}}},
        {"discussion page",
         [] { return ZVDataSolver::getDiscussion(5, 11, nullptr, 0, 9); },
         {{"activity_id", "5"}, {"feed_id", "11"}, {"begin_cnt", "0"}, {"end_cnt", "9"}}},
        {"reply",
         [] { return ZVDataSolver::sendDiscussion(9001, "赞", 5, 11, 3); },
         {{"user_id", "9001"}, {"content", "赞"}, {"activity_id", "5"}, {"feed_id", "11"}, {"parent_discuss_id", "3"}}},
        {"feed praises of none is an empty map", [] { return ZVDataSolver::getFeedPraise(Json::array()); },
         Json::object()},
        {"feed praises",
         [] {
             // With two ids the key appears, in contrast to the empty map of the row above.
             return ZVDataSolver::getFeedPraise({11, 12});
         },
         {{"feed_ids", "11,12"}}},
        {"praise a feed", [] { return ZVDataSolver::praiseFeed(11, 9001); }, {{"feed_id", "11"}, {"user_id", "9001"}}},
    });
}

// Changes the stored user between calls, which the table rows can't do, to show that
// applyAddFriend reads UserModel on each call and holds no earlier id.
TEST_F(SocialBuilders, FriendRequestsFollowTheSignedInUser) {
    // Replaces the number 9001 from SetUp with a text. The id must come out as the text "31",
    // since the builder passes the stored value on in its own type. TearDown clears the model, so
    // the change doesn't reach the next test.
    UserModel::shareUserModel()->userID = "31";
    EXPECT_EQ(ZVDataSolver::applyAddFriend(42).dump(), Json({{"user_id", "31"}, {"friend_user_id", "42"}}).dump());
    // Without a stored user the request is still built: user_id is left out rather than sent as
    // null or as an empty text, and friend_user_id stays.
    UserModel::shareUserModel()->userID = nullptr;
    EXPECT_EQ(ZVDataSolver::applyAddFriend(42).dump(), Json({{"friend_user_id", "42"}}).dump());
}

}  // namespace
