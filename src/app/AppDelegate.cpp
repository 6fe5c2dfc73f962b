#include "app/AppDelegate.h"

#include "app/LeftSlideViewController.h"
#include "common/Channel.h"
#include "common/ViewController.h"
#include "net/VisitCounter.h"
#include "net/myStat.h"
#include "news/ArticleHandOver.h"
#include "news/ScreenFactory.h"
#include "news/NewsViewController.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"
#include "platform/PushKit.h"
#include "platform/ShareKit.h"
#include "platform/ShareSheetView.h"
#include "user/SetViewController.h"

#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

#include "ui/Application.h"
#include "ui/Color.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::shared() { return dynamic_cast<AppDelegate*>(tk::Application::shared().delegate()); }

bool AppDelegate::didFinishLaunchingWithOptions(tk::Application& application, const tk::Json& launchOptions)
{
    window_ = std::make_shared<tk::Window>(tk::Screen::bounds());
    window_->setBackgroundColor(tk::Color::white());
    window_->makeKeyAndVisible();

    changYanComm();
    application.setApplicationIconBadgeNumber(0);

    auto home = std::make_shared<NewsViewController>();
    mainNavigationController_ = std::make_shared<tk::NavigationController>(home);
    auto drawer = std::make_shared<SetViewController>();
    LeftSlideVC_ = LeftSlideViewController::initWithLeftView(drawer, mainNavigationController_);
    window_->setRootViewController(LeftSlideVC_);

    _viewC = std::make_shared<ViewController>();
    // Nothing retries these later in the run: a run that starts offline has no sharing.
    if (_viewC->checkNet()) {
        for (const char* event : {"install", "start", "new_install_success"})
            myStat::postData(event);
        prepareShare();
    }

    PushKit& push = PushKit::shared();
    push.registerForRemoteNotificationTypes(tk::RemoteNotificationBadge | tk::RemoteNotificationSound |
                                            tk::RemoteNotificationAlert);
    push.setup(launchOptions, tk::Settings::shared().pushAppKey, std::nullopt, false);
    return true;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(tk::Application& application,
                                                                   const std::string& token)
{
    (void)application;
    PushKit::shared().registerDeviceToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(tk::Application& application,
                                                                   const std::string& error)
{
    (void)application;
    (void)error;
}

void AppDelegate::didReceiveRemoteNotification(tk::Application& application, const tk::Json& userInfo,
                                               std::function<void(tk::BackgroundFetchResult)> completion)
{
    PushKit::shared().handleRemoteNotification(userInfo);
    if (application.applicationState() == tk::ApplicationState::Active) {
        infoDic = userInfo;
        auto alert = std::make_shared<tk::AlertView>("推送消息", "您有一条新的推送消息!",
                                                     tk::WeakRef<tk::AlertViewDelegate>(this, lifetime()), "忽略",
                                                     std::vector<std::string>{"查看"});
        // Each alert answers for its own notification: a second one arriving
        // while the first is up must not make the first unreachable.
        alertPayloads_[alert.get()] = userInfo;
        alert->show();
    } else {
        goToMessageViewBy(userInfo);
    }
    application.setApplicationIconBadgeNumber(0);
    if (completion)
        completion(tk::BackgroundFetchResult::NewData);
}

void AppDelegate::clickedButtonAtIndex(tk::AlertView& alert, int buttonIndex)
{
    auto found = alertPayloads_.find(&alert);
    if (found == alertPayloads_.end())
        return;
    const tk::Json payload = std::move(found->second);
    alertPayloads_.erase(found);
    if (buttonIndex == 1)
        goToMessageViewBy(payload);
}

void AppDelegate::didDismissWithButtonIndex(tk::AlertView& alert, int buttonIndex)
{
    (void)buttonIndex;
    alertPayloads_.erase(&alert);
}

void AppDelegate::goToMessageViewBy(const tk::Json& payload)
{
    // Without an id there is no article to open.
    const std::optional<ArticleHandOver> article = ArticleHandOver::fromPushPayload(payload);
    if (!article)
        return;
    auto screen = ScreenFactory::detailViewController(*article);
    if (!screen || !LeftSlideVC_)
        return;
    // The kits' sheets lie over every screen and ask about the screen that
    // the article is about to cover: left up, one would cover the article and
    // take the touches meant for its back button. Each goes as if cancelled.
    if (ShareSheetView* sheet = ShareKit::shared().visibleSheet())
        sheet->cancel();
    if (CommentAuthSheet* sheet = CommentKit::shared().authSheet())
        sheet->cancel();
    // The toolkit presents from the top-most screen already presented.
    LeftSlideVC_->presentViewController(screen, false, nullptr);
}

void AppDelegate::changYanComm()
{
    const auto& settings = tk::Settings::shared();
    CommentKit& kit = CommentKit::shared();
    kit.registerApp(settings.commentAppId, settings.commentAppKey, settings.apiBase + "/", std::nullopt);
    kit.setAnonymousCommentsEnabled(false);
}

const std::vector<SharePlatform>& AppDelegate::sharePlatforms()
{
    static const std::vector<SharePlatform> platforms{SharePlatform::QQ, SharePlatform::SinaWeibo,
                                                      SharePlatform::WeChat, SharePlatform::SMS, SharePlatform::CopyLink};
    return platforms;
}

void AppDelegate::configureSharePlatform(SharePlatform platform, SharePlatformConfig& config)
{
    const auto& settings = tk::Settings::shared();
    switch (platform) {
    case SharePlatform::QQ:
        config.appId = settings.qqAppId;
        config.appKey = settings.qqAppKey;
        config.authType = ShareAuthType::ClientThenWeb;
        break;
    case SharePlatform::WeChat:
        config.appId = settings.wechatAppId;
        config.appSecret = settings.wechatAppSecret;
        break;
    case SharePlatform::SinaWeibo:
        config.appKey = settings.weiboAppKey;
        config.appSecret = settings.weiboAppSecret;
        config.redirectUri = settings.weiboRedirectURL;
        config.authType = ShareAuthType::ClientThenWeb;
        break;
    default:
        break;
    }
}

void AppDelegate::prepareShare()
{
    ShareKit::shared().registerApp(tk::Settings::shared().shareAppKey, sharePlatforms(), &configureSharePlatform);
}

void AppDelegate::postData(std::function<void()> finished)
{
    const tk::UserDefaults& store = tk::UserDefaults::standard();
    std::vector<std::pair<std::string, std::vector<long long>>> lists;
    for (const Channel& channel : Channel::all())
        lists.emplace_back(channel.key, VisitCounter::storedValues(store, channel.key));

    if (!_viewC || !_viewC->checkNet()) {
        if (finished)
            finished();
        return;
    }
    // One share for each channel and one for this call, so `finished` runs
    // once, after the last answer (at once when nothing is out).
    auto unanswered = std::make_shared<int>(1);
    auto answered = [unanswered, finished] {
        if (--*unanswered == 0 && finished)
            finished();
    };
    for (const auto& [channelKey, values] : lists)
        if (!values.empty()) {
            ++*unanswered;
            myStat::postDataByView(channelKey, values, answered);
        }
    answered();
}

void AppDelegate::didEnterBackground(tk::Application& application)
{
    application.endBackgroundTask(backgroundTask_);
    tk::WeakRef<AppDelegate> self(this);
    backgroundTask_ = application.beginBackgroundTaskWithExpirationHandler([self] {
        AppDelegate* delegate = self.get();
        if (!delegate)
            return;
        delegate->postData();
        tk::Application::shared().endBackgroundTask(delegate->backgroundTask_);
        delegate->backgroundTask_ = tk::Application::invalidBackgroundTask;
    });
}

void AppDelegate::willTerminate(tk::Application& application)
{
    // This flush stands for the one a task left open in the background would make.
    application.endBackgroundTask(backgroundTask_);
    backgroundTask_ = tk::Application::invalidBackgroundTask;
    // The task holds the process until the counters' answers are in (or the
    // platform's grace runs out), so that what was sent is acknowledged and
    // only that is taken off the counters. Counters that the expiry flush sent
    // and that have no answer yet are waited for, not sent again.
    auto task = std::make_shared<tk::Application::BackgroundTaskIdentifier>();
    const auto end = [task] { tk::Application::shared().endBackgroundTask(*task); };
    *task = application.beginBackgroundTaskWithExpirationHandler(end);
    postData(end);
}

void AppDelegate::willResignActive(tk::Application& application) { (void)application; }
void AppDelegate::willEnterForeground(tk::Application& application) { (void)application; }
void AppDelegate::didBecomeActive(tk::Application& application) { (void)application; }
