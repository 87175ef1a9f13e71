// Builders of the friend, follow, invitation, message, activity and feed
// endpoints.
#include "api/solver/zv_data_solver.h"
#include "api/solver/zv_params.h"
#include "foundation/user/user_model.h"

using namespace zvparams;
using F = zvparams::Form;

namespace {

// Both friend requests name the signed-in user, whoever the caller holds.
Json friendRequest(std::int64_t friendUserId) {
    // The user id is read from the shared model when the form is built, so the right user has to
    // be signed in by then. Callers supply just the other side of the friendship.
    return build({
        {"user_id", F::Unchanged, UserModel::shareUserModel()->userID},
        {"friend_user_id", F::Decimal, friendUserId},
    });
}

// Serves the hottest and the nearby list, which send identical keys. City and area, like longitude
// and latitude, are neighbouring Json parameters that the compiler cannot tell apart, so calls
// must keep this exact order.
Json activityList(std::int64_t userId, const Json& longitude, const Json& latitude, const Json& city, const Json& area,
                  const Json& kind, const Json& status, std::int64_t begin, std::int64_t end) {
    return build({
        {"user_id", F::Decimal, userId},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
        {"area", F::Unchanged, area},
        {"city", F::Unchanged, city},
        {"status", F::TextOf, status},
        {"longitude", F::Unchanged, longitude},
        {"latitude", F::Unchanged, latitude},
        {"kind_id", F::Unchanged, kind},
    });
}

}  // namespace

// ---- friends, follows, address book ----

Json ZVDataSolver::getMaybeFriends(const Json& phone) { return build({{"phone", F::Unchanged, phone}}); }

Json ZVDataSolver::getFriendList(const Json& userId) { return build({{"user_id", F::Unchanged, userId}}); }

// The page bounds are plain integers here, so unlike the Json bounds of other builders they cannot
// be null, and a caller has to choose a page.
Json ZVDataSolver::searchUser(const Json& query, std::int64_t begin, std::int64_t end) {
    return build({
        {"query", F::Unchanged, query},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
    });
}

Json ZVDataSolver::applyAddFriend(std::int64_t friendUserId) { return friendRequest(friendUserId); }

// Gives the same form as applyAddFriend. What tells a request from its confirmation is the
// endpoint the form is sent to, not anything inside it.
Json ZVDataSolver::verifyAddFriend(std::int64_t friendUserId) { return friendRequest(friendUserId); }

Json ZVDataSolver::userFollowWithUserID(const Json& userId, const Json& andGotUserID, const Json& andOperType,
                                        const Json& andFollowUserID, const Json& andBeginCnt, const Json& andEndCnt) {
    // The operation decides which of the optional keys it takes (exact match).
    const std::string op = andOperType.is_string() ? andOperType.get<std::string>() : std::string();
    // Adding or cancelling a follow needs the followed user, and no page. The match is exact, so
    // "Add_Follow" would not count.
    const bool names = op == "add_follow" || op == "cancel_follow";
    // The two listing operations take a page and no followed user. An unknown operation, or one
    // that is no string, makes both flags false; oper_type is then still passed on, but without
    // the optional values. For "get_follow" with 0 and 20, the bounds go out and follow_user_id is
    // held back.
    const bool pages = !names && (op == "get_follow" || op == "get_followed");
    return build({
        {"user_id", F::TextOf, userId},
        {"got_user_id", F::TextOf, andGotUserID},
        {"oper_type", F::Unchanged, andOperType},
        {"follow_user_id", F::TextOf, when(names, andFollowUserID)},
        {"begin_cnt", F::TextOf, when(pages, andBeginCnt)},
        {"end_cnt", F::TextOf, when(pages, andEndCnt)},
    });
}

// Has its own builder because userFollowWithUserID does not count "check_follow" among the
// operations that name a user, and would hold follow_user_id back.
Json ZVDataSolver::checkFollowWithUserID(const Json& userId, const Json& andFollowUserID) {
    return build({
        {"user_id", F::TextOf, userId},
        {"follow_user_id", F::TextOf, andFollowUserID},
        {"oper_type", F::Unchanged, "check_follow"},
    });
}

// The phones use F::CommaList, while the activity ids further down use F::JoinedList. The forms
// are distinct and should not be exchanged for the sake of uniformity.
Json ZVDataSolver::getBatchPhoneRegisterdWithPhones(const Json& phones) {
    return build({{"phones", F::CommaList, phones}});
}

// Source and type are turned into text, but the phone and the circle id go through in the form the
// caller has them.
Json ZVDataSolver::inviteSmsWithUserID(const Json& userId, const Json& andInvitedSourcel, const Json& andInvitedTypel,
                                       const Json& andInvitedPhone, const Json& andInvitedCircleID) {
    return build({
        {"user_id", F::TextOf, userId},
        {"invited_source", F::TextOf, andInvitedSourcel},
        {"invited_type", F::TextOf, andInvitedTypel},
        {"invited_phone", F::Unchanged, andInvitedPhone},
        {"invited_circle_id", F::Unchanged, andInvitedCircleID},
    });
}

// ---- circles, invitations, ranks ----

Json ZVDataSolver::getUserCircleInfoWithUserID(const Json& userId) {
    // The fixed operation "my" limits the request to the user's own circles; it is not a
    // parameter, so callers cannot ask for another operation here.
    return build({{"oper_type", F::Unchanged, "my"}, {"user_id", F::TextOf, userId}});
}

Json ZVDataSolver::getInviteTopWithOperType(const Json& operType, const Json& BeginCnt, const Json& EndCnt) {
    return build({
        {"oper_type", F::Unchanged, operType},
        {"begin_cnt", F::Unchanged, BeginCnt},
        {"end_cnt", F::Unchanged, EndCnt},
    });
}

// Both user ids go through F::TextOf. The first is the one who invites, the second the one
// invited, and exchanging them still compiles.
Json ZVDataSolver::inviteFriendToCircleWithUserId(const Json& userId, const Json& andInviteUserId,
                                                  const Json& andInviteCircleId) {
    return build({
        {"user_id", F::TextOf, userId},
        {"invited_user_id", F::TextOf, andInviteUserId},
        {"invited_circle_id", F::TextOf, andInviteCircleId},
    });
}

// Shares user_id and circle_id with the search builder below. The fixed oper_type "list" is what
// marks this request as the paged listing.
Json ZVDataSolver::getInviteFriendCircleListWithUserId(const Json& userId, const Json& andCircleId,
                                                       const Json& andBeginCnt, const Json& andEndCnt) {
    return build({
        {"user_id", F::TextOf, userId},
        {"circle_id", F::TextOf, andCircleId},
        {"begin_cnt", F::Unchanged, andBeginCnt},
        {"end_cnt", F::Unchanged, andEndCnt},
        {"oper_type", F::Unchanged, "list"},
    });
}

// The "search" counterpart of the list above: it carries a search key in place of page bounds, so
// callers cannot ask for a part of the matches.
Json ZVDataSolver::getInviteFriendCircleSearchWithUserId(const Json& userId, const Json& andCircleId,
                                                         const Json& andSearchKey) {
    return build({
        {"user_id", F::TextOf, userId},
        {"circle_id", F::TextOf, andCircleId},
        {"search_key", F::Unchanged, andSearchKey},
        {"oper_type", F::Unchanged, "search"},
    });
}

Json ZVDataSolver::getWXWebTokenFuwu() { return Json::object(); }

// ---- private messages, chat groups, user reports ----

Json ZVDataSolver::getMessage(std::int64_t userId, const Json& friendUserId, const Json& strangeUserId,
                              std::int64_t begin, std::int64_t end) {
    // Friend and stranger have separate keys, and the builder does not choose between them or
    // check that one is set. The caller decides by what it fills in.
    return build({
        {"user_id", F::Decimal, userId},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
        {"friend_user_id", F::Unchanged, friendUserId},
        {"strange_user_id", F::Unchanged, strangeUserId},
    });
}

// Takes the same friend and stranger pair as getMessage, but no page, so the request names a
// conversation and not single messages.
Json ZVDataSolver::deleteMessage(std::int64_t userId, const Json& friendUserId, const Json& strangeUserId) {
    return build({
        {"user_id", F::Decimal, userId},
        {"friend_user_id", F::Unchanged, friendUserId},
        {"strange_user_id", F::Unchanged, strangeUserId},
    });
}

Json ZVDataSolver::sendMessage(const Json& fromUserId, const Json& toUserId, const Json& withContent) {
    return build({
        {"content", F::Unchanged, withContent},
        {"from_user_id", F::TextOf, fromUserId},
        {"to_user_id", F::TextOf, toUserId},
    });
}

// Names no message id: the pair of sender and receiver is all that says which messages are meant,
// so the direction has to be right.
Json ZVDataSolver::readMessage(const Json& fromUserId, const Json& toUserId) {
    return build({{"from_user_id", F::TextOf, fromUserId}, {"to_user_id", F::TextOf, toUserId}});
}

Json ZVDataSolver::getMessageUserIdList(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

Json ZVDataSolver::getGroupIdsWithUserId(const Json& userId) { return build({{"user_id", F::Unchanged, userId}}); }

// The circle id keeps the caller's type while the record id is turned into text. The kind is sent
// as kind, not as kind_id as in the activity and record requests.
Json ZVDataSolver::userReportFromUserId(const Json& fromUserId, const Json& andToUserId, const Json& andKind,
                                        const Json& andMessage, const Json& andCircleId, const Json& andRunnerId) {
    return build({
        {"from_user_id", F::TextOf, fromUserId},
        {"to_user_id", F::TextOf, andToUserId},
        {"kind", F::Unchanged, andKind},
        {"message", F::Unchanged, andMessage},
        {"circle_id", F::Unchanged, andCircleId},
        {"runner_id", F::TextOf, andRunnerId},
    });
}

// ---- activities ----

Json ZVDataSolver::getLaunchActivity(const Json& userId, const Json& begin, const Json& end) {
    // Passes both page bounds on even when they are null, in contrast to getJoinActivity below.
    return build({
        {"user_id", F::Unchanged, userId},
        {"begin_cnt", F::Unchanged, begin},
        {"end_cnt", F::Unchanged, end},
    });
}

Json ZVDataSolver::getJoinActivity(const Json& userId, const Json& begin, const Json& end) {
    // Paging goes as a pair, and only when a start is given.
    const bool pages = !begin.is_null();
    // The test is for null, not for zero, so a start of 0 is a valid page. With begin null and end
    // 20 the end is held back as well; with begin 0 and end 20 both are sent.
    return build({
        {"user_id", F::Unchanged, userId},
        {"begin_cnt", F::Unchanged, when(pages, begin)},
        {"end_cnt", F::Unchanged, when(pages, end)},
    });
}

Json ZVDataSolver::getHottestActivity(std::int64_t userId, const Json& longitude, const Json& latitude,
                                      const Json& city, const Json& area, const Json& kind, const Json& status,
                                      std::int64_t begin, std::int64_t end) {
    return activityList(userId, longitude, latitude, city, area, kind, status, begin, end);
}

// Differs from getHottestActivity in its endpoint alone. A key meant for just one of the two has
// to be added outside the shared activityList.
Json ZVDataSolver::getNearbyActivity(std::int64_t userId, const Json& longitude, const Json& latitude, const Json& city,
                                     const Json& area, const Json& kind, const Json& status, std::int64_t begin,
                                     std::int64_t end) {
    return activityList(userId, longitude, latitude, city, area, kind, status, begin, end);
}

// The kind is turned into text here, whereas activityList leaves it unchanged. The activity id is
// the fifth parameter though it comes first in the form.
Json ZVDataSolver::searchActivity(const Json& city, const Json& area, const Json& kind, const Json& name,
                                  const Json& activity, const Json& status, std::int64_t begin, std::int64_t end) {
    return build({
        {"activity_id", F::TextOf, activity},
        {"area", F::Unchanged, area},
        {"city", F::Unchanged, city},
        {"name", F::Unchanged, name},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
        {"status", F::TextOf, status},
        {"kind_id", F::TextOf, kind},
    });
}

// One request covers several activities: the whole id list is packed into a single activity_ids
// value.
Json ZVDataSolver::getActivityInfo(const Json& activityIds) {
    return build({{"activity_ids", F::JoinedList, activityIds}});
}

Json ZVDataSolver::getActivityIntroPhoto(std::int64_t activityId) {
    return build({{"activity_id", F::Decimal, activityId}});
}

// The matching parser, parseBeforehandAddActivityData, reads activity_id from the answer and gives
// 0 if the server refuses.
Json ZVDataSolver::beforehandAddActivity(std::int64_t userId) { return build({{"user_id", F::Decimal, userId}}); }

// One status applies to the whole list of users; giving two users different statuses takes two
// requests. The matching parser returns the answer's code rather than a list.
Json ZVDataSolver::modifyUserActivityStatus(std::int64_t activityId, const Json& userIds, std::int64_t status) {
    return build({
        {"activity_id", F::Decimal, activityId},
        {"user_ids", F::JoinedList, userIds},
        {"status", F::Decimal, status},
    });
}

Json ZVDataSolver::getActivityInviteListWithActivityID(const Json& activityId) {
    return build({{"activity_id", F::TextOf, activityId}});
}

// Builds the same form as the invite list above, so the endpoint alone decides whether applicants
// or invited users come back.
Json ZVDataSolver::getActivityApplyListWithActivityID(const Json& activityId) {
    return build({{"activity_id", F::TextOf, activityId}});
}

Json ZVDataSolver::praiseActivityWithActivityID(const Json& activityId, const Json& userID) {
    return build({{"activity_id", F::TextOf, activityId}, {"user_id", F::TextOf, userID}});
}

Json ZVDataSolver::getActivityPraise(const Json& activityIds) {
    return build({{"activity_ids", F::JoinedList, activityIds}});
}

// Uses the IfAny variant of the joined list, unlike getActivityInfo and getActivityPraise, which
// send the same key with plain F::JoinedList.
Json ZVDataSolver::getUserActivityStatusWithUserID(const Json& userId, const Json& activityIDs) {
    return build({{"user_id", F::TextOf, userId}, {"activity_ids", F::JoinedListIfAny, activityIDs}});
}

Json ZVDataSolver::getUserActivityMessage(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// Several messages are marked in one request, with their ids packed into one message_ids value.
Json ZVDataSolver::readUserActivityMessage(const Json& userId, const Json& messageIds) {
    return build({{"user_id", F::TextOf, userId}, {"message_ids", F::JoinedListIfAny, messageIds}});
}

// ---- feeds, discussions, praises ----

Json ZVDataSolver::getActivityFeed(const Json& activityId, const Json& feed, std::int64_t begin, std::int64_t end) {
    // The activity and feed ids may be of either type and go through F::TextOf; the bounds are
    // integers and use F::Decimal.
    return build({
        {"activity_id", F::TextOf, activityId},
        {"feed_id", F::TextOf, feed},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
    });
}

Json ZVDataSolver::beforehandAddFeed(const Json& userId, const Json& activity) {
    return build({{"activity_id", F::TextOf, activity}, {"user_id", F::TextOf, userId}});
}

// The feed id is an input, so it must be known before this form can be built. The content is sent
// as typed, without conversion.
Json ZVDataSolver::addActivityFeed(const Json& userId, const Json& activity, const Json& feed, const Json& photoIds,
                                   const Json& content) {
    return build({
        {"user_id", F::TextOf, userId},
        {"activity_id", F::TextOf, activity},
        {"feed_id", F::TextOf, feed},
        {"content", F::Unchanged, content},
        {"photo_ids", F::CommaListIfAny, photoIds},
    });
}

// The photo list is the second parameter here, but the fourth in addActivityFeed. The two also
// differ in form for the same photo_ids key: F::JoinedListIfAny here, F::CommaListIfAny there.
Json ZVDataSolver::uploadFinish(const Json& userId, const Json& photoIds, const Json& withActivityId,
                                const Json& withFeedId) {
    return build({
        {"user_id", F::TextOf, userId},
        {"activity_id", F::TextOf, withActivityId},
        {"feed_id", F::TextOf, withFeedId},
        {"photo_ids", F::JoinedListIfAny, photoIds},
    });
}

// The parent discussion is sent as parent_discuss_id, the same key that sendDiscussion uses, so
// replies are read back by the id they were posted under.
Json ZVDataSolver::getDiscussion(const Json& activityId, const Json& feed, const Json& parentDidscussion,
                                 std::int64_t begin, std::int64_t end) {
    return build({
        {"activity_id", F::TextOf, activityId},
        {"feed_id", F::TextOf, feed},
        {"parent_discuss_id", F::TextOf, parentDidscussion},
        {"begin_cnt", F::Decimal, begin},
        {"end_cnt", F::Decimal, end},
    });
}

// The content comes second, ahead of the ids that place it. Activity, feed and parent are
// consecutive Json parameters, and exchanging them attaches the text elsewhere without a compile
// error.
Json ZVDataSolver::sendDiscussion(const Json& userId, const Json& content, const Json& activity, const Json& feed,
                                  const Json& parentDidscussion) {
    return build({
        {"user_id", F::TextOf, userId},
        {"content", F::Unchanged, content},
        {"activity_id", F::TextOf, activity},
        {"feed_id", F::TextOf, feed},
        {"parent_discuss_id", F::TextOf, parentDidscussion},
    });
}

Json ZVDataSolver::getFeedPraise(const Json& feedIds) { return build({{"feed_ids", F::JoinedListIfAny, feedIds}}); }

// The feed comes first and the user second, as in praiseActivityWithActivityID and unlike most
// builders, which begin with the user.
Json ZVDataSolver::praiseFeed(const Json& feedId, const Json& withUerId) {
    return build({{"feed_id", F::TextOf, feedId}, {"user_id", F::TextOf, withUerId}});
}
