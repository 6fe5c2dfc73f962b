/*
 * Runs the device side of the push service over its own libsoup session: it registers for a token,
 * then keeps one long poll open and hands each notification to the application. Each request goes
 * through send(), whose callback is skipped after the service is destroyed (alive_ expired) or
 * after stop() cancels it. Failures go to retryLater(), which keeps at most one timer pending and
 * re-runs the failed step. The flags registering_, listening_ and stopped_ gate the next step, and
 * stop() clears the first two itself because cancelled requests never call back.
 */
#include "platform/RemoteNotificationService.h"

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "platform/HttpClient.h"
#include "platform/PushServiceAnswer.h"
#include "ui/Application.h"

#include <libsoup/soup.h>

#include <cmath>
#include <functional>

namespace {

// One in-flight request, allocated by send() and freed by the completion callback. It holds the
// message for its status and a weak copy of alive_, so done runs only while the service still
// exists.
struct Exchange {
    GObjectPtr<SoupMessage> message;
    std::weak_ptr<char> alive;
    std::function<void(unsigned, std::string, std::string)> done;
};

} // namespace

RemoteNotificationService::RemoteNotificationService(std::string base)
    : base_(std::move(base))
    , session_(soup_session_new())
    , cancellable_(g_cancellable_new())
{
    // The listen waits listenWait on the service; leave room for it.
    soup_session_set_timeout(session_.get(), static_cast<guint>(listenWait + 15));
}

RemoteNotificationService::~RemoteNotificationService()
{
    stop();
}

void RemoteNotificationService::install()
{
    // The weak alive_ copy makes a handler call after destruction do nothing. The checks also
    // start no second registration while one is out or a token is held.
    tk::Application::shared().setRemoteNotificationRegistrationHandler([this, alive = std::weak_ptr<char>(alive_)](unsigned) {
        if (!alive.expired() && !stopped_ && token_.empty() && !registering_)
            registerDevice();
    });
}

void RemoteNotificationService::stop()
{
    // Set before cancelling, so retries and callbacks that check stopped_ see it.
    stopped_ = true;
    if (retry_)
        retry_->invalidate();
    // Cancelled requests end in G_IO_ERROR_CANCELLED, and their done is skipped, which is why the
    // flags are cleared here by hand.
    g_cancellable_cancel(cancellable_.get());
    listening_ = registering_ = false;
}

void RemoteNotificationService::send(const char* method, const std::string& url, const std::string& formBody,
                                     std::function<void(unsigned, std::string, std::string)> done)
{
    SoupMessage* raw = soup_message_new(method, url.c_str());
    if (!raw) {
        // Even a malformed URL answers asynchronously, with status 0 and an error text, just like
        // a transport failure.
        tk::RunLoop::main().post([done = std::move(done), alive = std::weak_ptr<char>(alive_)] {
            if (!alive.expired())
                done(0, {}, "bad push service address");
        });
        return;
    }
    auto* exchange = new Exchange{GObjectPtr<SoupMessage>(raw), alive_, std::move(done)};
    if (std::string_view(method) == "POST") {
        GBytes* bytes = g_bytes_new(formBody.data(), formBody.size());
        soup_message_set_request_body_from_bytes(raw, "application/x-www-form-urlencoded", bytes);
        g_bytes_unref(bytes);
    }
    soup_session_send_and_read_async(
        session_.get(), raw, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
            GError* error = nullptr;
            GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
            std::string body, why;
            unsigned status = 0;
            if (bytes) {
                gsize size = 0;
                const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                body.assign(text ? text : "", size);
                g_bytes_unref(bytes);
                // The status is read only when a body came back. A transport failure keeps status
                // 0 and puts the error text in why.
                status = soup_message_get_status(exchange->message.get());
            } else {
                why = error ? error->message : "no answer";
            }
            // A cancellation reports nothing at all, not even a failure.
            bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_clear_error(&error);
            if (!cancelled && !exchange->alive.expired())
                exchange->done(status, std::move(body), std::move(why));
        },
        exchange);
}

void RemoteNotificationService::registerDevice()
{
    registering_ = true;
    std::string device = tk::Device::identifierForVendor().value_or("");
    send("POST", base_ + "/push/register", HttpClient::formBody({{"device", device}}),
         [this](unsigned status, std::string body, std::string error) {
             registering_ = false;
             // A token is taken only from a 200 answer whose body PushServiceAnswer can parse;
             // anything else counts as a failure.
             std::optional<std::string> token = status == 200 ? PushServiceAnswer::token(body) : std::nullopt;
             if (token) {
                 token_ = std::move(*token);
                 tk::Application::shared().deliverDeviceToken(token_);
                 listen();
                 return;
             }
             // A non-zero status means the service answered (for example "answered 500"). Status 0
             // means no answer, so the transport error text is used.
             std::string why = status ? "the push service answered " + std::to_string(status) : error;
             tk::log("push: registration failed: " + why);
             // The app hears of a failure once; the service keeps trying quietly.
             if (!failureReported_) {
                 failureReported_ = true;
                 tk::Application::shared().deliverRegistrationFailure(why);
             }
             retryLater(&RemoteNotificationService::registerDevice);
         });
}

void RemoteNotificationService::listen()
{
    if (stopped_)
        return;
    listening_ = true;
    std::string url = base_ + "/push/listen?token=" + HttpClient::percentEncode(token_)
                    + "&wait=" + std::to_string(static_cast<int>(listenWait));
    send("GET", url, {}, [this](unsigned status, std::string body, std::string error) {
        listening_ = false;
        // A 404 drops the token and re-registers at once, without the retry delay.
        if (status == 404) {
            // The service forgot the device (restarted): register again.
            token_.clear();
            registerDevice();
            return;
        }
        // A 200 whose body does not parse goes the same retry path as an HTTP or transport
        // failure.
        std::optional<std::vector<tk::Json>> notifications =
            status == 200 ? PushServiceAnswer::notifications(body) : std::nullopt;
        if (!notifications) {
            tk::log("push: listening failed: " + (status ? "HTTP " + std::to_string(status) : error));
            retryLater(&RemoteNotificationService::listen);
            return;
        }
        // Listen again first: a notification's handling may take its time.
        listen();
        for (const tk::Json& payload : *notifications) {
            // Counted as each notification is handed over, in the order the answer lists them.
            ++delivered_;
            tk::Application::shared().deliverRemoteNotification(payload);
        }
    });
}

void RemoteNotificationService::retryLater(void (RemoteNotificationService::*step)())
{
    if (stopped_)
        return;
    // A new retry replaces a pending one, so only one timer is pending at a time.
    if (retry_)
        retry_->invalidate();
    // After retryDelay the given step (registerDevice or listen) runs again, unless the service
    // has stopped or been destroyed by then.
    retry_ = tk::RunLoop::main().after(retryDelay, [this, step, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired() && !stopped_)
            (this->*step)();
    });
}
