#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string>
#include <vector>

// The push service kit, as it stands on this machine: it asks the application
// to register for the notification types (the platform's push service, see
// RemoteNotificationService, answers with a device token through
// tk::Application::deliverDeviceToken) and keeps what the app gives it, for
// tests to read. Notifications reach the app through
// tk::Application::deliverRemoteNotification; the app hands each payload on
// with handleRemoteNotification.
//
// Everything runs on the main loop. The app key is kept, never logged.
class PushKit {
public:
    static PushKit& shared();

    // Asks the application to register for these tk::RemoteNotificationType
    // bits; the kit knows no notification categories.
    void registerForRemoteNotificationTypes(unsigned types);
    // launchOptions: as the application was launched with. No channel means
    // the default distribution channel; production NO picks the development
    // push environment. A later set-up replaces the earlier one.
    void setup(const tk::Json& launchOptions, const std::string& appKey, const std::optional<std::string>& channel,
               bool production);
    void registerDeviceToken(const std::string& token);
    void handleRemoteNotification(const tk::Json& payload);

    // --- What the app handed over ---
    std::optional<unsigned> registeredTypes() const { return registeredTypes_; }
    bool isSetUp() const { return setUp_; }
    const tk::Json& launchOptions() const { return launchOptions_; }
    const std::string& appKey() const { return appKey_; }
    const std::optional<std::string>& channel() const { return channel_; }
    bool isProduction() const { return production_; }
    // The latest device token; empty before one arrived.
    const std::string& deviceToken() const { return deviceToken_; }
    // Every payload handed over, oldest first.
    const std::vector<tk::Json>& handledNotifications() const { return handled_; }

private:
    std::optional<unsigned> registeredTypes_;
    bool setUp_ = false;
    tk::Json launchOptions_ = tk::Json::object();
    std::string appKey_;
    std::optional<std::string> channel_;
    bool production_ = false;
    std::string deviceToken_;
    std::vector<tk::Json> handled_;
};
