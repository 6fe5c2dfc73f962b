/*
 * Stores what the app hands the push kit, and for registration also forwards the types to the
 * application.
 */
#include "platform/PushKit.h"

#include "ui/Application.h"

PushKit& PushKit::shared()
{
    static PushKit kit;
    return kit;
}

void PushKit::registerForRemoteNotificationTypes(unsigned types)
{
    registeredTypes_ = types;
    tk::Application::shared().registerForRemoteNotifications(types);
}

void PushKit::setup(const tk::Json& launchOptions, const std::string& appKey,
                    const std::optional<std::string>& channel, bool production)
{
    // Each call overwrites every stored field, including a channel set earlier and now absent.
    setUp_ = true;
    launchOptions_ = launchOptions;
    appKey_ = appKey;
    channel_ = channel;
    production_ = production;
}

void PushKit::registerDeviceToken(const std::string& token) { deviceToken_ = token; }

void PushKit::handleRemoteNotification(const tk::Json& payload) { handled_.push_back(payload); }
