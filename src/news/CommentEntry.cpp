/*
 * Starts writing a comment on an article. Without a comment-kit login it presents LogInVC from the
 * window's root screen; otherwise it presents the kit's post-comment screen for the article's
 * topic. The presentation's completion captures only weak references to the article and the login
 * screen, so it keeps neither of them alive.
 */
#include "news/CommentEntry.h"

#include "app/AppDelegate.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "news/DetailViewController.h"
#include "platform/CommentKit.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "user/LogInVC.h"

void CommentEntry::open(DetailViewController& article)
{
    auto& kit = CommentKit::shared();
    if (!kit.isLoggedIn()) {
        // The app has one window; before launch has set the delegate's (a
        // screen shown on its own) the key window stands in for it.
        AppDelegate* app = AppDelegate::shared();
        tk::Window* window = app && app->window() ? app->window() : tk::Window::keyWindow();
        const auto root = window ? window->rootViewController() : nullptr;
        // Without a root screen nothing is presented, and the tap only leaves a log line.
        if (!root) {
            tk::log("comment entry: no window to present the login screen from");
            return;
        }
        auto login = std::make_shared<LogInVC>();
        tk::WeakRef<DetailViewController> weakArticle(&article);
        tk::WeakRef<LogInVC> weakLogin(login.get());
        // The article may have gone by the time the completion runs; then nothing is changed.
        root->presentViewController(login, true, [weakArticle, weakLogin] {
            auto* screen = weakArticle.get();
            if (!screen)
                return;
            screen->controllerNUM = "DetailViewController";
            if (auto* presented = weakLogin.get())
                presented->setConTNUM(screen->controllerNUM);
        });
        return;
    }

    CommentTopic topic;
    topic.topicURL = tk::Settings::shared().apiBase + "/views/comments";
    topic.topicSourceId = "news" + tk::toText(article.ID);
    topic.placeholder = "说......说......说两句吧!";
    auto post = kit.postCommentViewController(topic);
    // If the kit gives no screen, the tap ends without any visible effect.
    if (!post)
        return;
    auto navigation = std::make_shared<tk::NavigationController>(std::move(post));
    article.presentViewController(std::move(navigation), true, [] {});
}
