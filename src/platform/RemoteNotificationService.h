#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "platform/GObjectPtr.h"

#include <memory>
#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _GCancellable GCancellable;

// The platform's remote-notification service, as it stands on this machine:
// the push stand-in of the site at Settings::pushBase (POST /push/register,
// GET /push/listen; see the site's PushService).
//
// install() makes it the application's registration handler. When the app
// registers, it registers the device (its vendor id) and hands the token to
// Application::deliverDeviceToken, or reports the failure with
// deliverRegistrationFailure (once) and tries again after retryDelay until it
// gets a token. With a token it
// keeps one request open to the service (a long poll of listenWait seconds)
// and hands every notification that comes, in order, to
// Application::deliverRemoteNotification. A failed listen is tried again after
// retryDelay; a token the service no longer knows (the site restarted) is
// replaced by registering again. Delays run on the run loop's clock.
//
// The connection is the platform's, not the app's: it has a libsoup session of
// its own and never shows among HttpClient::shared()'s requests.
class RemoteNotificationService {
public:
    static constexpr tk::Seconds listenWait = 25;
    static constexpr tk::Seconds retryDelay = 5;

    explicit RemoteNotificationService(std::string base);
    ~RemoteNotificationService();
    RemoteNotificationService(const RemoteNotificationService&) = delete;
    RemoteNotificationService& operator=(const RemoteNotificationService&) = delete;

    void install();
    void stop();

    const std::string& token() const { return token_; }
    bool isListening() const { return listening_; }
    // A registration is out and its answer not yet handled.
    bool isRegistering() const { return registering_; }
    // Notifications handed to the application so far.
    std::size_t delivered() const { return delivered_; }

private:
    void registerDevice();
    void listen();
    void retryLater(void (RemoteNotificationService::*step)());
    void send(const char* method, const std::string& url, const std::string& formBody,
              std::function<void(unsigned status, std::string body, std::string error)> done);

    std::string base_;
    GObjectPtr<SoupSession> session_;
    GObjectPtr<GCancellable> cancellable_;
    std::string token_;
    bool registering_ = false;
    bool failureReported_ = false;
    bool listening_ = false;
    bool stopped_ = false;
    std::size_t delivered_ = 0;
    tk::TimerRef retry_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
