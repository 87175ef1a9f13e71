/*
 * Holds the demo as one ordered table: each row joins a step's name and summary to the function
 * that runs it. The order is part of the behaviour, because steps hand state on through the app
 * and through shared slots rather than through arguments; the one DemoContext parameter carries
 * only the device, the output and the frame. A row that returns false ends the demo there, so a
 * step placed too early costs the rows after it as well. demoBoot and demoApi return true whatever
 * they find, so an API server that does not answer does not stop the demo at the api row.
 */
#include "app/demo/demo_steps.h"

namespace app {

// Before moving a row, check what it takes from earlier ones. demoChat puts the friend's signed-in
// client into demoChatFriend() and demoCall moves it out; with "call" ahead of "chat" the slot
// would be empty, and demoCall would print what it needs and return false. The chat row in turn
// needs someone signed in, which demoChatSignedIn checks. Name and summary are both const char*,
// so swapping them in a row still compiles. A summary split over several lines is joined by the
// compiler with nothing between the pieces, hence the space kept at the end of each piece.
const std::vector<DemoStep>& demoSteps() {
    static const std::vector<DemoStep> steps = {
        {"boot", "shows the booted device and what it already holds", &demoBoot},
        {"launch", "launches the app and shows its first screen", &demoLaunch},
        {"storage", "stores and reads back defaults, a secret and a document", &demoStorage},
        {"life-cycle", "sends the running app to the background and brings it back", &demoLifeCycle},
        {"foundation", "writes the first log line and opens the database with its tables", &demoFoundation},
        {"server",
         "starts the stand-in of the app's server unless api.host names one, and the IM server beside it unless "
         "im.host names one",
         &demoServer},
        {"api", "calls the configured API server once, or shows the network-down result", &demoApi},
        {"sign-in",
         "signs in through the sign-in screen with the demo account, registering it by SMS code on the first run",
         &demoSignIn},
        {"home", "shows the home tab: today's rides, the last seven days and the daily aim", &demoHome},
        {"wechat-rank",
         "with WeChat on the phone the home tab shows the WeChat rank prompt; its open button goes to WeChat's sport "
         "rank",
         &demoWechatRank},
        {"run",
         "runs the 5 km sample from the outdoor-run quick action through the pre-run and recording screens to the "
         "record screen, which uploads it",
         &demoRun},
        {"red-packet",
         "shares the run to Weibo from the record screen and opens the day's share red packet in its popup",
         &demoRedPacket},
        {"share",
         "shares the run from the record screen's share panel: the sport line with a mood and a note, the photo "
         "watermark over an album photo, the collage of the run's map and two album photos; then its data page "
         "through the share sheet",
         &demoShare},
        {"ride", "rides the 20 km sample from the home tab's ride button to the record screen, which uploads it",
         &demoRide},
        {"upload", "lets the heartbeat upload what waits, then lists the server's records", &demoUpload},
        {"home-after-ride", "shows the home tab again, with today's ride counted", &demoHomeAfterRide},
        {"me", "opens the Me tab from the tab bar: the user's header, counts and entries", &demoMe},
        {"medals", "opens the medal hall from the Me tab and collects a medal the run earned, with its unlocked popup",
         &demoMedals},
        {"wallet", "opens the purse from the Me tab and withdraws cash to Alipay through the withdrawal form",
         &demoWallet},
        {"social", "opens the discover and circle tabs from the tab bar: their pages from the circle web host",
         &demoSocial},
        {"profile", "edits the profile from the Me tab's header: portrait from the album, area, favourite sports, sex",
         &demoProfile},
        {"body", "sets the body weight through the settings' body values entry, for the next recordings' calories",
         &demoBody},
        {"follows",
         "opens the follow list from the Me tab's follows count, then the app invitation from its invite row, shared "
         "to WeChat",
         &demoFollows},
        {"chat-settings",
         "opens the chat push settings from the Me tab's settings screen, shows the message text and keeps the night "
         "quiet, and saves them to the IM server",
         &demoChatSettings},
        {"chat-home",
         "opens the chat home from the Me tab's chat row: two people on their own phones write and ask to be friends; "
         "the contacts show their requests and the one accepted",
         &demoChatHome},
        {"chat-groups",
         "opens the group list from the contacts' groups row, makes a public group with 林小雨 through the creation "
         "form and the member chooser, and lists the public groups",
         &demoChatGroups},
        {"chat-group-detail",
         "周航 makes a group on his own phone and invites the user, who accepts on the applications screen, opens "
         "the group's chat from the group list and its detail: the members' tiles under their names",
         &demoChatGroupDetail},
        {"chat",
         "chats with the demo's friend, a second IM account of the stand-in server: the friend's text and photo "
         "arrive on the chat screen, the user answers with a typed text with emoji, an album photo and a held voice "
         "note",
         &demoChat},
        {"call",
         "the demo's friend calls: the call screen comes up over the tab bar, the user answers, talks and hangs up; "
         "the friend's phone hears each",
         &demoCall},
        {"friends",
         "asks a fan to be friends from her home page; her acceptance's push opens the friend list, whose add-friends "
         "screen suggests her friend and whose exact search finds him by id; his own request's push is accepted",
         &demoFriends},
        {"me-table",
         "draws the Me tab from the Me cell table, then opens the user's own home page from its header; the fixed Me "
         "tab comes back",
         &demoMeTable},
        {"feedback", "writes to the support from the settings' feedback row and reads the answer in the conversation",
         &demoFeedback},
        {"sign-out",
         "signs out through the Me tab's settings screen; the next demo signs in again by typing the account",
         &demoSignOut},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid and later calls give the same vector. Copying a row is cheap: it holds two
    // pointers to string literals and one function pointer, and owns nothing.
    return steps;
}

}  // namespace app
