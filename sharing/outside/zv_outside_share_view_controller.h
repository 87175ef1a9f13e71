#pragma once
// The screen on which a finished record is shared as a picture: the record
// screen composes the picture (map, figures, curves) and opens this screen by
// class name with `isTodayRecord`, `mapImage` and `runnerModel`. The user
// picks a mood and writes a note (kept with the record: its row and the
// server's copy), picks one of the five Chinese targets and shares: the
// picture goes to the cloud storage, the server makes a watermark dynamic of
// it and answers a share link and whether today's share red packet waits;
// the link is posted to the chosen target, and a share that went out opens
// the red packet (today's record) or says it succeeded. Outside simplified
// Chinese the targets are hidden and the international share sheet is used.
// Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/cloudupload/simple_uploader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_input.h"
#include "sharing/share/zv_share_targets.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class QiniuSimpleUploaderWrapper;
namespace platform::gfx {
class Image;
}
namespace platform::share {
struct ShareResponse;
}

class ZVOutsideShareViewController : public ZVBaseViewController,
                                     public platform::ui::TextViewDelegate,
                                     public platform::cloudupload::UploaderDelegate {
public:
    static constexpr const char* kClassName = "ZVOutsideShareViewController";
    // Request numbers.
    static constexpr long kDynamicMid = 1, kModifyMid = 3, kShareMgrMid = 101;
    static constexpr int kEmojiTagBase = 200;
    static constexpr double kShareDelay = 0.2;

    ZVOutsideShareViewController();
    ~ZVOutsideShareViewController() override;
    static void registerScreen();

    // ---- set by the opener
    std::shared_ptr<ZVRunModel> runnerModel;
    std::shared_ptr<platform::gfx::Image> mapImage;
    bool isTodayRecord = false;
    std::string stepLevelPicUrl, stepLevelName;

    // ---- controls
    std::shared_ptr<platform::ui::Label> mTitleLabel, motionThisTimeLabel, alseShareToLabel;
    std::shared_ptr<platform::ui::ImageView> runInfoImageView, selectEmojiImageView;
    std::shared_ptr<platform::ui::TextView> noteTV;
    std::shared_ptr<platform::ui::View> emojiSelectView, emojiShowView;
    std::shared_ptr<platform::ui::View> shareBackView, shareStyleBackView, shareStyleNameView;
    std::shared_ptr<platform::ui::Button> shareBtn, backBtn;

    // ---- moods: key, word, emoji name
    std::vector<std::string> emojiArray;     // mood keys in tile order
    std::vector<std::string> emojiWordKeys;  // language keys of the mood words
    std::vector<std::string> emojiNames;     // emoji names stored in the feeling
    int chooseEmojiIndex = 0;
    // Empty until a mood is picked or read from the record: no mood is stored before.
    std::string chooseEmojiName;
    Json moodArray = Json::array();

    // ---- targets and the share
    ZVShareTargetTable targets;
    int chooseShareIndex = 0;
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string photoId;
    std::string uploadPath;  // the picture's file while it uploads
    Json shareReward;
    std::string shareContent;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    // ---- controls
    void shareClick();
    void shareKindTapOn(int tag);
    void selectEmojiTapOn();
    void emojiTapOn(int tag);
    bool shouldChangeText(platform::ui::TextView& tv, platform::ui::TextRange range,
                          const std::string& replacement) override;
    void textViewDidEndEditing(platform::ui::TextView& tv) override;

    // ---- the share road
    void shareSports();
    void uploadDynamicWithRunnerModel(const ZVRunModel& record, const std::string& picId);
    void shareWithShareUrl(const std::string& url);
    void shareOK();
    void drawShareRewardShow();
    void uploadSucceeded(const std::string& filePath, const Json& ret) override;
    void uploadFailed(const std::string& filePath, const platform::cloudupload::UploadError& error) override;

    // ---- answers
    void msModifyRunnerInfoFinished(const MSBaseResult& result);
    void msAddDynamicShuiyinFinished(const MSBaseResult& result);
    void shareFinished(const MSBaseResult& result);
    void umShareFinish(const platform::share::ShareResponse& response);

    // ---- feeling texts
    // ":" emoji name ":" note.
    static std::string feelingText(const std::string& emojiName, const std::string& note);
    // The emoji name and the note of a stored feeling: split at its first two
    // colons; none when it does not begin with a colon and hold a second.
    static std::optional<std::pair<std::string, std::string>> splitFeeling(const std::string& feeling);
    // The kind's mood lists from the online configuration ("mood",
    // "cycle_mood" for rides, "step_mood" for walks); an empty array when none.
    static Json moodListsForKind(int kind);

private:
    void buildViews();
    void markEmojiTile(int index);
    void readFeeling();
    // Stores a changed feeling in the record and its row and sends it.
    void saveFeeling();
    void removeUploadFile();
    int kind() const;
    std::shared_ptr<platform::gfx::Image> thumbnail() const;
};
