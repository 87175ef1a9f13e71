#pragma once
// A loopback relay in front of the stand-in server that can lose answers:
// requests go through to the server unchanged, and while a path is marked,
// the connection that carried a request to it is closed the moment the
// server's answer begins to come back. The server has done the work; the
// app sees its connection dropped, as when the network dies mid-answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pursetest {

class LostAnswerRelay {
public:
    explicit LostAnswerRelay(int serverPort) : serverPort_(serverPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 16) == 0) {
            socklen_t n = sizeof a;
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
            port_ = ntohs(a.sin_port);
        }
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~LostAnswerRelay() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::vector<std::thread> pumps;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pumps.swap(pumps_);
        }
        for (auto& t : pumps) t.join();
        ::close(listener_);
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The next `count` answers to requests of the path are lost.
    void loseAnswersTo(const std::string& path, int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        toLose_ = count;
    }
    int lost() const { return lost_; }

private:
    void acceptLoop() {
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            pumps_.emplace_back([this, client] { pump(client); });
        }
    }
    bool shouldLose(const std::string& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (toLose_ <= 0 || request.find("POST " + path_ + " ") == std::string::npos) return false;
        --toLose_;
        return true;
    }
    void pump(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        bool losing = false;
        std::string seen;  // the request bytes since the last answer began
        char buf[16384];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 200) < 0) break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0) break;
                seen.append(buf, static_cast<std::size_t>(n));
                if (!losing && shouldLose(seen)) losing = true;
                if (::write(server, buf, static_cast<std::size_t>(n)) != n) break;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(server, buf, sizeof buf);
                if (n <= 0) break;
                if (losing) {
                    ++lost_;
                    break;  // the answer never reaches the app
                }
                seen.clear();
                if (::write(client, buf, static_cast<std::size_t>(n)) != n) break;
            }
        }
        ::close(server);
        ::close(client);
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> lost_{0};
    std::mutex mutex_;
    std::string path_;
    int toLose_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

}  // namespace pursetest
