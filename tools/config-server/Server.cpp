#include "tools/config-server/Server.h"

#include <httplib.h>

#include <ctime>
#include <thread>

namespace configserver {

namespace {

constexpr const char* kJson = "application/json";

void Refuse(httplib::Response& res, int status, const std::string& why) {
    Json body = Json::object();
    body["status"] = status;
    body["error"] = why;
    res.status = status;
    res.set_content(body.dump(), kJson);
}

} // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ConfigServer::ConfigServer(Database& database, std::function<std::chrono::system_clock::time_point()> now)
    : database_(database), now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }),
      http_(std::make_unique<httplib::Server>()) {
    http_->set_payload_max_length(64 * 1024);

    http_->Get("/game/gamedetailsdata", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(RecordsAnswer(database_.Records()), kJson);
    });

    http_->Post("/game/adddetails", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/x-www-form-urlencoded", 0) != 0) {
            Refuse(res, 400, "the body must be application/x-www-form-urlencoded");
            return;
        }
        std::string why;
        auto form = DecodeForm(req.body, &why);
        if (!form) {
            Refuse(res, 400, why);
            return;
        }
        auto report = CheckReportForm(*form, &why);
        if (!report) {
            Refuse(res, 400, why);
            return;
        }
        report->receivedAt = UtcTimestamp(now_());
        if (!database_.AddInstall(*report, &why)) {
            Refuse(res, 500, "cannot store the report: " + why);
            return;
        }
        res.status = 200;
        res.set_content(R"({"status":200})", kJson);
    });

    auto notFound = [](const httplib::Request&, httplib::Response& res) { Refuse(res, 404, "not found"); };
    http_->Get(".*", notFound);
    http_->Post(".*", notFound);
    http_->Put(".*", notFound);
    http_->Patch(".*", notFound);
    http_->Delete(".*", notFound);
    http_->Options(".*", notFound);
}

ConfigServer::~ConfigServer() { Stop(); }

int ConfigServer::Bind(const std::string& host, int port) {
    if (port == 0) return http_->bind_to_any_port(host);
    return http_->bind_to_port(host, port) ? port : -1;
}

bool ConfigServer::Serve() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        serving_ = true;
    }
    bool served = http_->listen_after_bind();
    serving_ = false;
    return served;
}

void ConfigServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Serve() may have begun without its accept loop running yet: wait for it to start (or give up) so
    // the stop reaches it.
    while (serving_ && !http_->is_running()) std::this_thread::yield();
    http_->stop();
}

bool ConfigServer::Running() const { return http_->is_running(); }

} // namespace configserver
