#pragma once

#include "foundation/Json.h"
#include "site/Http.h"

#include <deque>
#include <map>
#include <string>

namespace site {

// The stand-in for the platform's remote-notification service, on the
// configuration server. A device registers and gets a token; it then keeps a
// request open to hear its notifications (a long poll); whoever holds the push
// secret sends them.
//   POST /push/register  (form: device)  {"token"}: the same device always gets
//        the same token; 400 without a device.
//   GET  /push/listen?token=T[&wait=S]  {"notifications": [...]}: what waits for
//        that device, at once, else as soon as something arrives, else an
//        empty list after S seconds (default 25, at most 60); 404 for a token
//        never given out.
//   POST /push/send[?token=T]  (header X-Push-Secret, body: the payload, a JSON
//        object)  {"queued": n}: queued for that device, or for every device;
//        403 with a wrong or missing secret (and always when the site has no
//        secret set), 400 for a body that is not a JSON object.
class PushService {
public:
    static constexpr std::string_view prefix = "/push/";
    static constexpr double defaultWait = 25;
    static constexpr double maxWait = 60;

    explicit PushService(std::string secret);
    Reply handle(const Request& request);

    // Tokens given out so far, by device.
    const std::map<std::string, std::string>& devices() const { return tokens_; }
    // Queues `payload` for `token` (every device when empty); how many devices got it.
    std::size_t send(const tk::Json& payload, const std::string& token = {});

private:
    Response registerDevice(const Request& request);
    Reply listen(const Request& request);
    Response sendRequest(const Request& request);
    static Response notifications(std::deque<tk::Json>& queue);

    std::string secret_;
    std::map<std::string, std::string> tokens_;          // device -> token
    std::map<std::string, std::deque<tk::Json>> queues_; // token -> waiting notifications
};

} // namespace site
