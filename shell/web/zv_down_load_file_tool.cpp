/*
 * Runs downloads as a chain of callbacks. Starting a list requests its first picture, and a finish
 * or a failure goes to nextImage(), which requests the following one or tells the delegate that
 * the list is done. Audio has its own request slot. Callbacks are matched by comparing the
 * request's address with the two slots, so an answer from a replaced or cancelled request is
 * ignored.
 */
#include "shell/web/zv_down_load_file_tool.h"

#include <filesystem>
#include <fstream>

#include "foundation/log/ms_log.h"
#include "platform/graphics/image.h"
#include "platform/widgets/photo_album.h"

// Instances must be owned by a shared_ptr, since the requests receive weak_from_this() as their
// delegate.
std::shared_ptr<ZVDownLoadFileTool> ZVDownLoadFileTool::shareDownLoadFileTool() {
    static std::shared_ptr<ZVDownLoadFileTool> tool = std::make_shared<ZVDownLoadFileTool>();
    return tool;
}

ZVDownLoadFileTool::~ZVDownLoadFileTool() {
    if (imageRequest) imageRequest->cancel();
    if (recAudioRequest) recAudioRequest->cancel();
}

void ZVDownLoadFileTool::downloadImageWithUrlStrArr(const std::vector<std::string>& urls) {
    imageArr = urls;
    downloadImageNum = 0;
    // An empty list ends here without a call to the delegate.
    if (imageArr.empty()) return;
    downloadImageWithUrl(imageArr[0]);
}

void ZVDownLoadFileTool::downloadImageWithUrl(const std::string& url) {
    imageReceiveData.clear();
    imageRequest = platform::net::FormRequest::requestWithURL(url);
    imageRequest->requestMethod = "GET";
    imageRequest->delegate = weak_from_this();
    imageRequest->startAsynchronous();
}

void ZVDownLoadFileTool::downloadRecAudioWithUrl(const std::string& url) {
    recAudioRequest = platform::net::FormRequest::requestWithURL(url);
    recAudioRequest->requestMethod = "GET";
    recAudioRequest->delegate = weak_from_this();
    recAudioRequest->startAsynchronous();
}

void ZVDownLoadFileTool::cancelRequest() {
    if (imageRequest) imageRequest->cancel();
    if (recAudioRequest) recAudioRequest->cancel();
    // With both slots empty, a callback that still arrives matches neither and does nothing.
    imageRequest.reset();
    recAudioRequest.reset();
}

void ZVDownLoadFileTool::requestDidReceiveResponseHeaders(platform::net::FormRequest& request,
                                                          const platform::net::Headers& headers) {
    MSLOG_INFO("didReceiveResponseHeaders-%@", headers.get("Content-Length").value_or(""));
    if (imageRequest.get() == &request) imageReceiveData.clear();
}

void ZVDownLoadFileTool::requestFinished(platform::net::FormRequest& request) {
    if (imageRequest.get() == &request) {
        imageReceiveData = request.responseData();
        // Status 204 / 100 is 2 and goes on to decoding; 404 / 100 is 4 and counts as no picture.
        auto image = request.responseStatusCode() / 100 == 2 ? platform::gfx::Image::decode(imageReceiveData) : nullptr;
        if (image) {
            platform::widgets::PhotoAlbum::shared().saveImage(*image, [](const std::string&, const std::string& error) {
                MSLOG_INFO(error.empty() ? "OK" : "Error");
            });
        }
        nextImage();
    } else if (recAudioRequest.get() == &request) {
        recAudioRequest.reset();
        // The data goes to a side file first, so recPath never shows a half-written file. A failed
        // write or rename returns without telling the delegate.
        std::string tmp = recPath + ".part";
        {
            // The block closes the stream before the rename.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << request.responseData();
            if (!out) return;
        }
        std::error_code ec;
        std::filesystem::rename(tmp, recPath, ec);
        if (ec) return;
        if (auto d = delegate.lock()) d->downLoadRecFileFinished();
    }
}

void ZVDownLoadFileTool::requestFailed(platform::net::FormRequest& request) {
    if (imageRequest.get() == &request) {
        MSLOG_INFO("requestFailed");
        nextImage();
    } else if (recAudioRequest.get() == &request) {
        recAudioRequest.reset();
    }
}

void ZVDownLoadFileTool::nextImage() {
    // With three pictures the index goes 0, 1, 2 and then 2 < 2 ends the chain. The signed cast
    // turns an empty list into -1 rather than a huge unsigned number.
    if (downloadImageNum < static_cast<std::int64_t>(imageArr.size()) - 1) {
        ++downloadImageNum;
        downloadImageWithUrl(imageArr[downloadImageNum]);
        return;
    }
    // Released before the delegate is told; the other way round, a download started inside that
    // call would be dropped here.
    imageRequest.reset();
    if (auto d = delegate.lock()) d->downloadImagesFinished();
}
