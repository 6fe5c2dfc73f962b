#pragma once

#include "foundation/Json.h"
#include "ui/Object.h"

#include <functional>
#include <string>

namespace tk {

class Application;

// What a background fetch found, answered by the remote-notification callback.
enum class BackgroundFetchResult { NewData, NoData, Failed };

// The app's answers to the application's lifecycle and notification events.
// Every method has a default that does nothing; the application owns its
// delegate for the whole run (see Application::setDelegate).
class ApplicationDelegate : public Object {
public:
    ~ApplicationDelegate() override = default;

    // Launch options: a JSON object (empty when the app was started plainly).
    virtual bool didFinishLaunchingWithOptions(Application& application, const Json& launchOptions)
    {
        (void)application;
        (void)launchOptions;
        return true;
    }
    virtual void willResignActive(Application& application) { (void)application; }
    virtual void didEnterBackground(Application& application) { (void)application; }
    virtual void willEnterForeground(Application& application) { (void)application; }
    virtual void didBecomeActive(Application& application) { (void)application; }
    virtual void willTerminate(Application& application) { (void)application; }

    // The device token is opaque bytes.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application& application, const std::string& token)
    {
        (void)application;
        (void)token;
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application& application, const std::string& error)
    {
        (void)application;
        (void)error;
    }
    // The completion must be called once with what the app fetched.
    virtual void didReceiveRemoteNotification(Application& application, const Json& userInfo,
                                              std::function<void(BackgroundFetchResult)> completion)
    {
        (void)application;
        (void)userInfo;
        if (completion)
            completion(BackgroundFetchResult::NoData);
    }
};

} // namespace tk
