#pragma once

#include "ui/Object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tk {
class ViewController;
}

class CommentAuthSheet;

// The social accounts the kit can log in with, by the kit's platform code.
enum class CommentLoginPlatform : int {
    SinaWeibo = 2,
    QQ = 3,
};

// What the post-comment screen is made from; nullopt means "none".
struct CommentTopic {
    std::string topicURL;
    std::optional<std::string> topicId;
    std::string topicSourceId;
    std::optional<std::string> categoryId;
    std::optional<std::string> topicTitle;
    std::string placeholder;
};

// The hosted comment service kit, as the app reaches it: registration, the
// social login with its user info and logout, and the post-comment screen.
//
// Threading: everything runs on the main loop. Every completion runs exactly
// once, posted to tk::RunLoop::main(), never inside the call that was given
// it; the kit holds the completion (and what it captures) until then.
//
// Login state belongs to the kit, not to the app's user-defaults store: it is
// the file stateFile() (under the data folder's Library/), read on first use
// and rewritten on every login and logout, so the cache clear, which removes
// user-defaults keys, leaves the user logged in. Its form is a JSON object
// {"platform": 2|3, "nickname": text, "img_url": text}; no file, or a file
// without a text "nickname", means logged out.
//
// What a login does on this machine, where no QQ or Sina Weibo client
// exists: the kit shows its own authorisation sheet (CommentAuthSheet) over
// the key window, titled "授权登录", with confirm and cancel. Cancel ends the
// login with Cancelled. Confirm asks the stand-in site for the account's
// profile, GET /kit/comment/login?appid=<app id>&platform=<code> on the
// redirect URL's host, which answers {"nickname": ..., "img_url": ...}; the
// kit keeps it and ends with Success and "登录成功". The app key never leaves
// the kit. Offline, or when the site fails or answers
// something else, the login ends with NetworkError and a message, and the
// state stays as it was. A login started while the user is logged in
// replaces that login. A second login while a sheet is up cancels the first.
// With no key window to show the sheet on, the login ends with Cancelled.
//
// The post-comment screen: see CommentPostViewController.
class CommentKit {
public:
    enum Status : int {
        Success = 0,
        Cancelled = 1,       // the user declined the authorisation sheet
        NetworkError = 2,    // no network, or the site did not answer with a profile
        NotLoggedIn = 3,     // user info or logout without a login
        NotRegistered = 4,   // registerApp was never called, or without id/key
        UnknownPlatform = 5, // a platform code other than 2 or 3
    };

    using Completion = std::function<void(int status, const std::string& text)>;
    // login:    (status, a message for the user)
    // userInfo: (status, for a logged-in user the JSON object text with
    //            "nickname" and "img_url"; otherwise "")
    // logout:   (status, a message)

    static CommentKit& shared();
    // Where the login state is kept (in the current data folder).
    static std::string stateFile();

    // anonymousToken none keeps anonymous posting unavailable. An empty id or
    // key leaves the kit unregistered. The app's key is never logged.
    void registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectURL,
                     const std::optional<std::string>& anonymousToken = std::nullopt);
    bool isRegistered() const { return registered_; }
    const std::string& redirectURL() const { return redirectURL_; }
    void setAnonymousCommentsEnabled(bool enabled) { anonymousComments_ = enabled; }
    bool anonymousCommentsEnabled() const { return anonymousComments_; }

    // Synchronous: answers from the kit's own state.
    bool isLoggedIn();
    void loginWithPlatform(int platformCode, Completion completion);
    void getUserInfo(Completion completion);
    void logout(Completion completion);

    struct Account {
        int platform = 0;
        std::string nickname;
        std::string imgURL;
    };
    // The logged-in account, or nullopt.
    std::optional<Account> account();

    // The sheet of the login in progress, or null.
    CommentAuthSheet* authSheet() const { return sheet_.get(); }

    // "http://host:port" of a URL; the URL itself when it has no path.
    static std::string origin(const std::string& url);

    // The caller wraps it in a navigation controller and presents it.
    std::shared_ptr<tk::ViewController> postCommentViewController(const CommentTopic& topic);

    CommentKit(const CommentKit&) = delete;
    CommentKit& operator=(const CommentKit&) = delete;

private:
    CommentKit() = default;

    void loadState();
    void saveState();
    void finishLogin(int platformCode, bool confirmed, Completion completion);
    static void deliver(Completion completion, int status, std::string text);

    bool registered_ = false;
    bool anonymousComments_ = true;
    std::string appId_;
    std::string redirectURL_;
    std::optional<std::string> anonymousToken_;
    bool stateLoaded_ = false;
    std::string stateFolder_; // the data folder the state was read from
    std::optional<Account> account_;
    tk::WeakRef<CommentAuthSheet> sheet_;
};
