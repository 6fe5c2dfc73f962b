/*
 * Implements the kit's singleton: it keeps the logged-in account in a JSON file under the data
 * folder, loaded lazily and rewritten on each change, and runs login as an authorisation sheet
 * followed by a profile request. Control goes loginWithPlatform, then the sheet, then finishLogin,
 * then the HTTP answer; every early outcome goes through deliver, which posts the completion to
 * the main loop so it never runs inside the caller's call. The kit remembers the sheet on screen,
 * so a second login can find and cancel it.
 */
#include "platform/CommentKit.h"

#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentPostViewController.h"
#include "platform/HttpClient.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

constexpr tk::Seconds kLoginTimeout = 10;

// Any code other than QQ's reads as Sina Weibo; loginWithPlatform has already rejected codes other
// than 2 and 3.
std::string accountText(int platformCode)
{
    return platformCode == static_cast<int>(CommentLoginPlatform::QQ) ? "使用QQ账号登录" : "使用新浪微博账号登录";
}

} // namespace

CommentKit& CommentKit::shared()
{
    static CommentKit kit;
    return kit;
}

std::string CommentKit::stateFile()
{
    return tk::Paths::dataFolder() + "/Library/CommentKit/login.json";
}

std::string CommentKit::origin(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const auto pathStart = url.find('/', scheme + 3);
    return pathStart == std::string::npos ? url : url.substr(0, pathStart);
}

void CommentKit::registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectURL,
                             const std::optional<std::string>& anonymousToken)
{
    // Registration needs all three values; the values are still stored when it fails, and the app
    // key itself is not kept.
    registered_ = !appId.empty() && !appKey.empty() && !redirectURL.empty();
    if (!registered_)
        tk::log("CommentKit: no app id, key or redirect URL, logins stay off");
    appId_ = appId;
    redirectURL_ = redirectURL;
    anonymousToken_ = anonymousToken;
}

bool CommentKit::isLoggedIn()
{
    loadState();
    return account_.has_value();
}

std::optional<CommentKit::Account> CommentKit::account()
{
    loadState();
    return account_;
}

void CommentKit::loginWithPlatform(int platformCode, Completion completion)
{
    // Checks run in this order, so an unregistered kit reports NotRegistered even for an unknown
    // platform code.
    if (!registered_) {
        deliver(std::move(completion), NotRegistered, "评论服务未注册");
        return;
    }
    if (platformCode != static_cast<int>(CommentLoginPlatform::QQ) &&
        platformCode != static_cast<int>(CommentLoginPlatform::SinaWeibo)) {
        deliver(std::move(completion), UnknownPlatform, "不支持的登录方式");
        return;
    }
    // Cancelling an earlier sheet ends that login with Cancelled, posted through deliver, before
    // this one starts.
    if (auto* sheet = sheet_.get())
        sheet->cancel();
    tk::Window* window = tk::Window::keyWindow();
    if (!window) {
        deliver(std::move(completion), Cancelled, "无法显示授权页面");
        return;
    }
    // The lambda captures this, which is the process-wide instance from shared(), and owns the
    // completion until the sheet answers.
    auto sheet = std::make_shared<CommentAuthSheet>(tk::Screen::bounds(), accountText(platformCode),
        [this, platformCode, completion = std::move(completion)](bool confirmed) mutable {
            finishLogin(platformCode, confirmed, std::move(completion));
        });
    sheet_ = sheet.get();
    sheet->show(*window);
}

void CommentKit::finishLogin(int platformCode, bool confirmed, Completion completion)
{
    if (!confirmed) {
        deliver(std::move(completion), Cancelled, "已取消授权");
        return;
    }
    // Reachability is checked only after confirmation, so an offline user still sees the sheet and
    // gets NetworkError on confirm.
    if (tk::Reachability::currentStatus() == tk::NetworkStatus::NotReachable) {
        deliver(std::move(completion), NetworkError, "网络连接失败，请检查网络");
        return;
    }
    const std::string url = origin(redirectURL_) + "/kit/comment/login";
    HttpClient::shared().get(url, {{"platform", std::to_string(platformCode)}, {"appid", appId_}}, kLoginTimeout,
        [this, platformCode, completion = std::move(completion)](
            std::optional<std::string> body, std::optional<HttpError> error) mutable {
            std::optional<tk::Json> profile;
            if (body)
                profile = tk::parseJson(*body);
            const tk::Json* nickname = profile ? tk::member(*profile, "nickname") : nullptr;
            // Any error, unparsable body, or missing, non-text or empty nickname fails the login
            // without touching account_, so an earlier login stays in place.
            if (error || !nickname || !nickname->is_string() || nickname->get_ref<const std::string&>().empty()) {
                tk::log(error ? "CommentKit: login failed: " + error->message
                              : std::string("CommentKit: login answer without a nickname"));
                completion(NetworkError, "登录失败，请稍后重试");
                return;
            }
            const tk::Json* image = tk::member(*profile, "img_url");
            // A missing or non-text img_url becomes an empty string rather than failing the login.
            account_ = Account{platformCode, nickname->get<std::string>(),
                image && image->is_string() ? image->get<std::string>() : std::string()};
            saveState();
            // Already on the main loop, and past the call that started the login.
            completion(Success, "登录成功");
        });
}

void CommentKit::getUserInfo(Completion completion)
{
    loadState();
    if (!account_) {
        deliver(std::move(completion), NotLoggedIn, "");
        return;
    }
    const tk::Json info{{"nickname", account_->nickname}, {"img_url", account_->imgURL},
        {"platform", account_->platform}};
    deliver(std::move(completion), Success, info.dump());
}

void CommentKit::logout(Completion completion)
{
    loadState();
    if (!account_) {
        deliver(std::move(completion), NotLoggedIn, "未登录");
        return;
    }
    account_.reset();
    saveState();
    deliver(std::move(completion), Success, "已退出登录");
}

std::shared_ptr<tk::ViewController> CommentKit::postCommentViewController(const CommentTopic& topic)
{
    return std::make_shared<CommentPostViewController>(topic);
}

void CommentKit::loadState()
{
    const std::string folder = tk::Paths::dataFolder();
    // Reads the file once per data folder: a changed dataFolder() forces a re-read, which starts
    // from logged out so any failure below leaves no account.
    if (stateLoaded_ && folder == stateFolder_)
        return;
    stateLoaded_ = true;
    stateFolder_ = folder;
    account_.reset();
    std::ifstream in(stateFile(), std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    const auto json = tk::parseJson(text.str());
    const tk::Json* nickname = json ? tk::member(*json, "nickname") : nullptr;
    if (!nickname || !nickname->is_string() || nickname->get_ref<const std::string&>().empty()) {
        tk::log("CommentKit: the login file holds no login; logged out");
        return;
    }
    const tk::Json* image = tk::member(*json, "img_url");
    const tk::Json* platform = tk::member(*json, "platform");
    // A missing platform member gives 0, which matches neither platform code.
    account_ = Account{platform ? static_cast<int>(tk::toInteger(*platform)) : 0, nickname->get<std::string>(),
        image && image->is_string() ? image->get<std::string>() : std::string()};
}

void CommentKit::saveState()
{
    namespace fs = std::filesystem;
    const fs::path file = stateFile();
    std::error_code ec;
    // With no account the file is removed, which is how logout is persisted; removing a file that
    // does not exist sets no error and logs nothing.
    if (!account_) {
        fs::remove(file, ec);
        if (ec)
            tk::log("CommentKit: cannot remove the login file: " + ec.message());
        return;
    }
    fs::create_directories(file.parent_path(), ec);
    const tk::Json json{{"platform", account_->platform}, {"nickname", account_->nickname},
        {"img_url", account_->imgURL}};
    // Written beside and renamed over, so a crash never leaves half a file.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json.dump();
        if (!out) {
            tk::log("CommentKit: cannot write the login file; the login lasts this run only");
            return;
        }
    }
    // rename replaces an existing login file; if it fails, the new account is still held in memory
    // for this run.
    fs::rename(temporary, file, ec);
    if (ec)
        tk::log("CommentKit: cannot keep the login file: " + ec.message());
}

void CommentKit::deliver(Completion completion, int status, std::string text)
{
    // Posting defers the completion to a later main-loop turn; a null completion is dropped
    // quietly.
    tk::RunLoop::main().post([completion = std::move(completion), status, text = std::move(text)] {
        if (completion)
            completion(status, text);
    });
}
