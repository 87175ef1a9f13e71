/*
 * Uploads and downloads attachment files with libcurl, one after another, on a worker thread that
 * starts with the first job. put() and get() check the address on the calling thread and queue a
 * closure; run() takes closures in order of arrival, and progress and done callbacks run on that
 * worker. The mutex guards the queue, the stop flag and the allowed origin, and is not held during
 * a transfer. Until setAllowedOrigin() has stored a usable origin, requests end in done(false).
 */
#include "platform/im/im_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/runtime/files.h"

namespace platform::im {

namespace {

struct ImTransferState {
    ImTransfers::Progress progress;
    // Below zero so that the first report passes the 0.05 step even at fraction 0: 0 - (-1) = 1.
    double lastReported = -1;
    std::int64_t expected = 0;
};

// An upload's total comes first, since the server's reply also has download counts; the expected
// length serves when curl knows no total. After a report at 0.50, 0.53 is passed over and 0.55 is
// due; 1.0 is reported once even after 0.97. Returning 0 lets the transfer go on, as any other
// value but curl's own continue code would abort it.
int imTransferProgress(void* data, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* st = static_cast<ImTransferState*>(data);
    double total = static_cast<double>(ulTotal > 0 ? ulTotal : dlTotal > 0 ? dlTotal : st->expected);
    double done = static_cast<double>(ulTotal > 0 ? ulNow : dlNow);
    if (total <= 0 || !st->progress) return 0;
    double fraction = std::min(1.0, done / total);
    // Tens of events per file at most.
    if (fraction - st->lastReported >= 0.05 || (fraction >= 1.0 && st->lastReported < 1.0)) {
        st->lastReported = fraction;
        st->progress(fraction);
    }
    return 0;
}

// fwrite counts items, curl wants bytes. A short write, as on a full disk, gives a smaller number
// than curl handed over, and curl ends the transfer with an error.
size_t imTransferWrite(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Claims the whole block as taken; without this callback curl would print the server's reply to
// standard output.
size_t imTransferDiscard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

ImTransfers::~ImTransfers() { stop(); }

std::optional<ImOrigin> imUrlOrigin(const std::string& url, std::string* normalized) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<ImOrigin> origin;
    auto part = [u](CURLUPart which, unsigned flags, std::string& out) {
        char* text = nullptr;
        if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return false;
        out = text;
        curl_free(text);
        return true;
    };
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        std::string ignored;
        // An address with a user, password or login options names another
        // origin than it seems to: never one of ours.
        const bool userInfo = part(CURLUPART_USER, 0, ignored) || part(CURLUPART_PASSWORD, 0, ignored) ||
                              part(CURLUPART_OPTIONS, 0, ignored);
        ImOrigin o;
        if (!userInfo && part(CURLUPART_SCHEME, 0, o.scheme) && part(CURLUPART_HOST, 0, o.host) &&
            part(CURLUPART_PORT, CURLU_DEFAULT_PORT, o.port) && (o.scheme == "http" || o.scheme == "https") &&
            (!normalized || part(CURLUPART_URL, 0, *normalized)))
            origin = o;
    }
    curl_url_cleanup(u);
    return origin;
}

void ImTransfers::setAllowedOrigin(const std::string& originUrl) {
    std::lock_guard lock(mutex_);
    // An address that does not parse clears the origin, and from then on allowed() refuses
    // everything.
    allowedOrigin_ = imUrlOrigin(originUrl, nullptr);
}

// Attachments live on the IM server's own file share: only an address of
// its exact origin (scheme, host and port) is used, as it was parsed.
std::optional<std::string> ImTransfers::allowed(const std::string& url) {
    std::string normalized;
    auto origin = imUrlOrigin(url, &normalized);
    std::lock_guard lock(mutex_);
    if (!origin || !allowedOrigin_ || !(*origin == *allowedOrigin_)) return std::nullopt;
    return normalized;
}

// Jobs still waiting are dropped without their done callback. A running transfer is not
// interrupted: the join waits for it, up to its 120 second timeout. A call from the worker itself
// skips the join, since a thread cannot join itself.
void ImTransfers::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ImTransfers::enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    jobs_.push_back(std::move(job));
    if (!running_) {
        running_ = true;
        // The new thread blocks on the mutex in run() until this call releases it, so it finds the
        // job already queued.
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void ImTransfers::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            if (stopped_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a callback may queue another transfer without a
        // deadlock.
        job();
    }
}

void ImTransfers::put(const ImUploadSlot& slot, const std::string& path, Progress progress, Done done) {
    // Checked when queued: a later change of origin does not touch this job. A refusal is still
    // reported from the worker, never from inside this call.
    const auto checked = allowed(slot.putUrl);
    const bool ok = checked.has_value();
    enqueue([slot, path, progress, done, ok, putUrl = checked.value_or("")] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file || !ok) {
            if (file) std::fclose(file);
            done(false);
            return;
        }
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        CURL* curl = curl_easy_init();
        ImTransferState st{progress, -1, static_cast<std::int64_t>(size)};
        curl_slist* headers = nullptr;
        for (const auto& [k, v] : slot.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, putUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // With no read callback set, curl reads from this FILE* by fread.
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, imTransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, imTransferDiscard);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // curl keeps a pointer to the list and does not copy it, so it is freed after the transfer
        // has ended.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        std::fclose(file);
        // curl counts an answered request as a success even when the answer is, say, 403, so the
        // status is checked as well.
        done(rc == CURLE_OK && status >= 200 && status < 300);
    });
}

void ImTransfers::get(const std::string& url, const std::string& target, std::int64_t expectedLength, Progress progress,
                      Done done) {
    const auto checked = allowed(url);
    const bool ok = checked.has_value();
    enqueue([url = checked.value_or(""), target, expectedLength, progress, done, ok] {
        if (!ok) {
            done(false);
            return;
        }
        std::error_code ec;
        files::makeDirectories(std::filesystem::path(target).parent_path().string());
        // The data goes to a neighbour of the target, so a transfer that breaks off leaves an
        // existing target as it was.
        const std::string partial = target + ".part";
        // The user's attachments are the app's alone.
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file) {
            // When fdopen fails the descriptor still belongs to us; once it succeeds, fclose
            // closes both.
            if (fd >= 0) ::close(fd);
            done(false);
            return;
        }
        ::fchmod(fd, 0600);  // a part left by an older run keeps no looser mode
        CURL* curl = curl_easy_init();
        ImTransferState st{progress, -1, expectedLength};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, imTransferWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, imTransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
        // Makes a status of 400 or more a curl error, so that an error page is not kept as the
        // attachment.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // 64 * 1,048,576 = 67,108,864 bytes; a larger announced size fails the transfer.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(64) << 20);
        CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // fclose stands first so that the file is closed whatever curl returned. Its result counts
        // because buffered bytes may reach the disk only here.
        bool written = std::fclose(file) == 0 && rc == CURLE_OK;
        if (written) std::filesystem::rename(partial, target, ec);
        if (!written || ec) std::filesystem::remove(partial, ec);
        done(written && !ec);
    });
}

}  // namespace platform::im
