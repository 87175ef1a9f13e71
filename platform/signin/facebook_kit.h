#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/signin/signin_error.h"

// The Facebook kit: login manager, current access token and graph requests.
// A log-in waits for the sign-in dialog (native app or web), which the
// FacebookDriver plays in tests; graph requests go to the host in the
// setting facebook.graph_host. Main thread.
namespace platform::signin {

struct FBAccessToken {
    std::string userID;
    std::string tokenString;
    std::vector<std::string> permissions;

    static std::shared_ptr<const FBAccessToken> currentAccessToken();
    static void setCurrentAccessToken(std::shared_ptr<const FBAccessToken> token);
};

enum class FBLoginBehavior { Native = 0, Browser = 1, SystemAccount = 2, Web = 3 };

struct FBLoginResult {
    bool isCancelled = false;
    std::shared_ptr<const FBAccessToken> token;
};

using FBLoginHandler = std::function<void(const std::optional<FBLoginResult>&, const std::optional<SignInError>&)>;

class FBLoginManager {
public:
    FBLoginBehavior loginBehavior = FBLoginBehavior::Native;
    // Opens the sign-in dialog; the handler runs once when it closes.
    void logInWithPublishPermissions(const std::vector<std::string>& permissions, FBLoginHandler handler);

    // The dialog that is open, if any (drivers).
    struct PendingLogin {
        FBLoginBehavior behavior;
        std::vector<std::string> permissions;
        FBLoginHandler handler;
    };
    static std::optional<PendingLogin> takePending();
    static bool hasPending();
    static void resetPending();
};

using FBGraphCompletion = std::function<void(const Json& result, const std::optional<SignInError>&)>;

class FBGraphRequest {
public:
    FBGraphRequest(std::string graphPath, Json parameters);
    // GET <facebook.graph_host><path>?<parameters>&access_token=<current>.
    void start(FBGraphCompletion completion);
    const std::string& graphPath() const { return path_; }

private:
    std::string path_;
    Json params_;
};

}  // namespace platform::signin
