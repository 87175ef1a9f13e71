#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/im_group.h"
#include "platform/runtime/json.h"

// The records the instant-messaging client hands out. User names are the
// app's user ids in decimal; a group's id is its room name on the server.
namespace platform::im {

enum class ImErrorCode {
    None = 0,
    NotLoggedIn,            // an operation that needs a signed-in client
    AuthenticationFailure,  // the server refused the user name or password
    ServerNotReachable,     // no connection to the server
    ServerTimeout,          // the server did not answer in time
    InvalidArgument,        // an empty or malformed user name, group id, body ...
    NotFound,               // no such message, group or buddy
    NotAllowed,             // the server refused: not a member, not the owner, banned ...
    Conflict,               // the account or group exists already
    AttachmentFailure,      // an upload or download of an attachment failed
    TooLarge,               // an attachment over the server's limit
    DiskFull,               // no room on the device to keep a message or its file
    Cancelled,
    Other,
};

struct ImError {
    ImErrorCode code = ImErrorCode::Other;
    std::string description;
};

// Message bodies; the numbers are the kinds the app compares with.
enum class ImBodyKind { Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5, File = 6, Command = 7 };

enum class ImDownloadState { Pending = 0, Downloading = 1, Successed = 2, Failed = 3 };

struct ImMessageBody {
    ImBodyKind kind = ImBodyKind::Text;
    std::string text;  // the text of a text body; the action of a command body

    // Attachments (image, video, voice, file): the local file once it is on
    // the device, the server's address once it is uploaded.
    std::string displayName;
    std::string localPath;
    std::string remotePath;
    std::int64_t fileLength = 0;
    ImDownloadState attachmentDownloadState = ImDownloadState::Pending;
    // Pictures and videos: a small preview image.
    std::string thumbnailLocalPath;
    std::string thumbnailRemotePath;
    ImDownloadState thumbnailDownloadState = ImDownloadState::Pending;
    double width = 0, height = 0;  // the picture's size in points
    double compressionQuality = 0.6;
    int duration = 0;  // voice and video, whole seconds

    // Locations.
    double latitude = 0, longitude = 0;
    std::string address;

    static ImMessageBody makeText(std::string text);
    static ImMessageBody makeImage(std::string localPath, std::string displayName, double width, double height);
    static ImMessageBody makeVideo(std::string localPath, std::string displayName, int duration);
    static ImMessageBody makeVoice(std::string localPath, std::string displayName, int duration);
    static ImMessageBody makeLocation(double latitude, double longitude, std::string address);
    static ImMessageBody makeFile(std::string localPath, std::string displayName);
    static ImMessageBody makeCommand(std::string action);
    bool hasAttachment() const;
};

// 1 sending, 2 sent (the server has it), 3 failed.
enum class ImDeliveryState { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };

struct ImMessage {
    std::string messageId;
    std::string conversationChatter;  // the other user, or the group id
    std::string from;
    std::string to;
    bool isGroup = false;
    std::string groupSenderName;  // the sender inside a group
    std::int64_t timestamp = 0;   // milliseconds since 1970
    ImDeliveryState deliveryState = ImDeliveryState::Pending;
    bool isSender = false;          // sent from this account
    bool isRead = false;            // read here
    bool isReadAcked = false;       // outgoing: the receiver has read it; incoming: the read ack went out
    bool isDeliveredAcked = false;  // outgoing: the receiver's device has it
    bool requireEncryption = false;
    std::vector<ImMessageBody> bodies;
    Json ext = Json::object();  // the app's extension dictionary
};

enum class ImConversationType { Chat = 0, GroupChat = 1 };

struct ImLoginInfo {
    std::string username;
    std::string resource;
};

// Push display options as the server keeps them for the account.
struct ImPushOptions {
    int displayStyle = 0;     // 0 a summary only, 1 the message text
    int noDisturbStatus = 2;  // 0 on all day, 1 from the start hour to the end hour, 2 off
    int noDisturbingStartH = 22;
    int noDisturbingEndH = 7;
    std::string nickname;  // shown in pushes
    std::vector<std::string> ignoredGroupIds;
    bool operator==(const ImPushOptions&) const = default;
};

enum class ImBuddyFollowState { None = 0, To = 1, From = 2, Both = 3 };

struct ImBuddy {
    std::string username;
    ImBuddyFollowState followState = ImBuddyFollowState::None;
    bool isPendingApproval = false;  // our request waits for their answer
};

enum class ImConnectionState { Connected = 0, Disconnected = 1 };

// One voice call with a chatter. The two clients signal the call to each
// other (offer, ringing, answer, end); there is no media.
struct ImCallSession {
    std::string sessionId;
    std::string sessionChatter;
    int status = 0;  // ImCallStatus
    int type = 1;    // ImCallType
};

// A call's status, in the numbers the app compares with.
struct ImCallStatus {
    static constexpr int Over = 0;
    static constexpr int Calling = 1;   // the offer went out; the other phone has not answered it yet
    static constexpr int Ringing = 5;   // both phones know of the call: the callee's rings
    static constexpr int Answered = 6;  // the callee took the call
};

struct ImCallType {
    static constexpr int Outgoing = 1;
    static constexpr int Incoming = 2;
};

// Why a call's status changed.
struct ImCallReason {
    static constexpr int None = 0;
    static constexpr int Offline = 1;     // the other phone could not be reached
    static constexpr int NoResponse = 2;  // nobody answered in time
    static constexpr int Hangup = 3;      // the other side ended the call
    static constexpr int Reject = 4;      // the callee declined
    static constexpr int Busy = 5;        // the callee is in another call
};

// Why the user left a group.
enum class ImGroupLeaveReason { BeRejected = 0, UserLeave = 1, Destroyed = 2 };

}  // namespace platform::im
