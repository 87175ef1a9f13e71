#pragma once

// The requests whose answer is read for its code alone: the data solver and
// the legacy service each have a parser of the same name for every one, and
// the two lists are this one. X(name) is called once a parser.
#define ZV_CODE_ANSWER_PARSERS(X)   \
    X(parseDeleteMessageData)       \
    X(parseAddActivityData)         \
    X(parseModifyActivityData)      \
    X(parseModifyUserInfoData)      \
    X(parseChangePasswordData)      \
    X(parseGetPhoneRegisterdData)   \
    X(parseSendPhoneVerifyCodeData) \
    X(parsePusherIndexIosData)      \
    X(parseSendDiscussionData)      \
    X(parsePraiseFeedData)          \
    X(parseLogoutData)              \
    X(parseUploadFinishData)        \
    X(parseReadUserActivityMessageData)
