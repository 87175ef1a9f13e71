#pragma once
// Fetches a list of pictures one after the other and saves each to the
// photo album; or one audio file to a path. One download in flight at a
// time; a picture that fails to download or decode is skipped. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/form_request.h"

class DownLoadFileToolDelegate {
public:
    virtual ~DownLoadFileToolDelegate() = default;
    virtual void downLoadRecFileFinished() {}
    virtual void downloadImagesFinished() {}
};

class ZVDownLoadFileTool : public platform::net::FormRequestDelegate,
                           public std::enable_shared_from_this<ZVDownLoadFileTool> {
public:
    static std::shared_ptr<ZVDownLoadFileTool> shareDownLoadFileTool();
    ~ZVDownLoadFileTool() override;

    std::weak_ptr<DownLoadFileToolDelegate> delegate;
    std::vector<std::string> imageArr;
    std::int64_t downloadImageNum = 0;
    std::shared_ptr<platform::net::FormRequest> imageRequest;
    std::string imageReceiveData;
    std::shared_ptr<platform::net::FormRequest> recAudioRequest;
    std::string recPath;

    void downloadImageWithUrlStrArr(const std::vector<std::string>& urls);
    void downloadImageWithUrl(const std::string& url);
    void downloadRecAudioWithUrl(const std::string& url);
    // Detaches from both downloads in flight and cancels them: nobody is told.
    void cancelRequest();

    void requestDidReceiveResponseHeaders(platform::net::FormRequest& request,
                                          const platform::net::Headers& headers) override;
    void requestFinished(platform::net::FormRequest& request) override;
    void requestFailed(platform::net::FormRequest& request) override;

private:
    void nextImage();
};
