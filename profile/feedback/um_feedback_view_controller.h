#pragma once
// The conversation between the user and the app's support over the
// feedback service: the thread oldest first, text, pictures from the saved
// photos and voice notes held to speak (60 s at most), playback of voice
// replies, pictures full screen, resending a reply that failed, the first
// link of a reply opened, and the diagnosis upload from above the thread.
// The service keeps one screen of each variant for the process.
#include <memory>
#include <optional>
#include <string>

#include "platform/feedback/um_feedback.h"
#include "platform/feedback/um_recorder.h"
#include "platform/photos/image_picker.h"
#include "platform/ui/navigation.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"

namespace platform {
class Timer;
}
class UMChatToolBar;
class UMRadialView;
class UMFullScreenPhotoView;

class UMFeedbackViewController : public ZVBaseViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public UMFeedbackDataDelegate,
                                 public RecorderDelegate,
                                 public ZVReportAbnormalDataMgrDelegate,
                                 public platform::photos::ImagePickerDelegate {
public:
    static constexpr const char* kClassName = "UMFeedbackViewController";
    static constexpr double kTitleBarHeight = 64;
    static constexpr double kLongestNote = 60;
    static constexpr double kPlayFrameSeconds = 0.3333;

    UMFeedbackViewController();
    // The service's screens: the plain one (pushed) and the modal one.
    static std::shared_ptr<UMFeedbackViewController> feedbackViewController();
    static std::shared_ptr<UMFeedbackViewController> feedbackModalViewController();
    static void showFeedback(platform::ui::ViewController& over);
    static void registerScreen();

    std::shared_ptr<UMFeedback> feedback;
    std::weak_ptr<ChatViewDelegate> delegate;
    bool modalStyle = false;
    std::shared_ptr<platform::ui::TableView> mTableView;
    std::shared_ptr<platform::ui::View> feedbackView, navBar;
    std::shared_ptr<platform::ui::Label> navTitleLabel;
    std::shared_ptr<platform::ui::Button> backButton, closeButton, reportButton;
    std::shared_ptr<UMChatToolBar> inputToolBar;
    std::shared_ptr<UMFullScreenPhotoView> fullScreenView;
    std::optional<int> currentIndexPath;
    bool isKeyboardShow = false;
    unsigned long playRecordButtonAnimationIndex = 0;
    std::shared_ptr<platform::Timer> playRecordButtonAnimationTimer;

    const std::vector<Json>& topicAndReplies() const { return feedback->topicAndReplies(); }
    std::shared_ptr<UMRecorder> recorder() const { return feedback->getRecorder(); }
    // Put into the input bar at the next appearance (the plain feedback
    // form hands over what was typed there); property "draftText".
    std::string draftText;
    UMRadialView& radialView();
    bool hasRadialView() const { return radialView_ != nullptr; }
    // The feedback area's top: 64 in portrait, 32 in landscape, 0 for any
    // other orientation value.
    double topViewOffset() const;
    // Platform interface orientations: 1, 2 portrait; 3, 4 landscape.
    int currentOrientation = 1;
    // The text-height observation runs between appearing and leaving.
    bool isObserving = false;
    // The navigation bar's style, restored on leaving.
    platform::ui::BarStyle previousBarStyle = platform::ui::BarStyle::Default;
    // Records the orientation, hands it to an open photo and lays out again
    // (the modal bar is 32 high in landscape).
    void updateLayoutWithOrientation(int orientation);
    void willRotate(int orientation, double duration) override;
    // The modal bar's position: attached to the top.
    static constexpr int kBarPositionTopAttached = 3;
    int positionForBar() const { return kBarPositionTopAttached; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void goBack() override;
    void closeModal();

    // Sending.
    void sendButtonPressed();
    void sendData(const Json& reply);
    void presentPhotoLibrary();
    void imagePickerDidFinishPickingMedia(platform::photos::ImagePickerController&,
                                          const platform::photos::PickedMedia&) override;
    void imagePickerDidCancel(platform::photos::ImagePickerController&) override;

    // The record button.
    void recordButtonTouchDown();
    void recordButtonDragExit();
    void recordButtonDragEnter();
    void recordButtonTouchUpOutside();
    void recordButtonTouchUpInside();
    void updateDuration(double elapsed) override;
    void audioPlayerDidFinishPlaying() override;
    void stopRecordAndPlayback() override;

    // Rows.
    void playRecordButtonPressed(int row);
    void thumbButtonPressed(int row);
    void stopPlayback();
    void reportUnusualData();
    void refreshData();
    void scrollToLastRow(bool animated);

    // The service's and the diagnosis upload's answers.
    void getFinishedWithError(const platform::net::NetError* error) override;
    void postFinishedWithError(const platform::net::NetError* error) override;
    void imageArrived(const std::string& picId) override;
    void reportAbnormalStart() override;
    void reportAbnormalFinish() override;
    void reportAbnormalFail() override;

    // The list.
    int numberOfRows(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 60; }
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    // The first link of a text, as the list opens it.
    static std::optional<std::string> firstLink(const std::string& text);

private:
    void startRecord();
    void finishRecording();
    void updateLayout();
    void keyboardWillChange(const Json& info, bool showing);
    void textContentSizeChanged();
    void resend(const std::string& replyId);
    std::shared_ptr<UMRadialView> radialView_;
    std::shared_ptr<platform::photos::ImagePickerController> picker_;
    std::weak_ptr<platform::ui::Button> playingButton_;
    double keyboardHeight_ = 0;
    double lastTextHeight_ = 0;
};
