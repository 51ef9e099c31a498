// The HTTP side: GET /game/gamedetailsdata answers the stored records, POST /game/adddetails stores an
// installation report. Every other path is answered 404.
#pragma once

#include "tools/config-server/Database.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace configserver {

// The server's UTC time as ISO 8601, e.g. 2026-03-01T12:00:05Z.
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

class ConfigServer {
public:
    // The database must outlive the server. now gives the time stamped on a report (the clock by default).
    explicit ConfigServer(Database& database,
                          std::function<std::chrono::system_clock::time_point()> now = nullptr);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Binds to host:port; port 0 picks a free port. Returns the port bound, or -1.
    int Bind(const std::string& host, int port);
    // Serves connections until Stop(); returns false when it could not (not bound, or already stopped).
    bool Serve();
    // Makes Serve() return; callable from any thread, before or during Serve().
    void Stop();
    bool Running() const;

private:
    Database& database_;
    std::function<std::chrono::system_clock::time_point()> now_;
    std::unique_ptr<httplib::Server> http_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::atomic<bool> serving_{false};
};

} // namespace configserver
