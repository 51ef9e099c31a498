// The configuration server's client: at every start, once the device has a network connection and two
// seconds more, it fetches the advertising configuration once and applies the first record whose token
// is the app's own to the configuration record and the ad switches.
#pragma once

#include "engine/core/Engine.h"
#include "game/common/Singleton.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

class APIManager : public Singleton<APIManager> {
public:
    enum class Method { Post = 0, Get = 1 };
    using Form = std::vector<std::pair<std::string, std::string>>;
    static constexpr const char* DefaultEndPoint = "http://127.0.0.1:8080/game";
    static constexpr const char* ConfigFunction = "gamedetailsdata";

    // The server's base address; every request goes to it, "/" and the function's name.
    static inline std::string endPointUrl = DefaultEndPoint;
    std::string TokanNumber; // start: the configuration record's token

    // The token, the object kept across scene loads, and the routine that waits and fetches.
    void OnStart() override;

    // Starts the request and returns at once; one of the two callbacks runs when it completes: OnFailed
    // with the transport's error text, else OnSuccess with the body, whatever the HTTP status.
    void CallAPI(Method method, const std::string& function, const Form& formData,
                 std::function<void(std::string)> OnSuccess, std::function<void(std::string)> OnFailed);
    // Applies an answer of the configuration server.
    void GetSucssesResponse(const std::string& data);
    void GetFailResponse(const std::string& data);

private:
    engine::Routine wait();
    engine::Routine SendWebRequest(Method method, std::string function, Form formData,
                                   std::function<void(std::string)> OnSuccess,
                                   std::function<void(std::string)> OnFailed);
};

} // namespace game
