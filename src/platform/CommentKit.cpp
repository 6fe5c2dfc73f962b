#include "platform/CommentKit.h"

#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "ui/ViewController.h"

CommentKit& CommentKit::shared()
{
    static CommentKit kit;
    return kit;
}

std::string CommentKit::stateFile()
{
    return tk::Paths::dataFolder() + "/Library/CommentKit/login.json";
}

void CommentKit::registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectURL,
                             const std::optional<std::string>& anonymousToken)
{
    registered_ = !appId.empty() && !appKey.empty();
    appId_ = appId;
    redirectURL_ = redirectURL;
    anonymousToken_ = anonymousToken;
}

bool CommentKit::isLoggedIn()
{
    loadState();
    return account_.has_value();
}

void CommentKit::loginWithPlatform(int, Completion completion)
{
    deliver(std::move(completion), NetworkError, "登录暂不可用");
}

void CommentKit::getUserInfo(Completion completion)
{
    deliver(std::move(completion), NotLoggedIn, "");
}

void CommentKit::logout(Completion completion)
{
    deliver(std::move(completion), NotLoggedIn, "");
}

std::shared_ptr<tk::ViewController> CommentKit::postCommentViewController(const CommentTopic&)
{
    return nullptr;
}

void CommentKit::loadState()
{
    stateLoaded_ = true;
}

void CommentKit::saveState() {}

void CommentKit::finishLogin(int, bool, Completion) {}

void CommentKit::deliver(Completion completion, int status, std::string text)
{
    tk::RunLoop::main().post([completion = std::move(completion), status, text = std::move(text)] {
        if (completion)
            completion(status, text);
    });
}
