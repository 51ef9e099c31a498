// The server's SQLite file: the advertising records (their JSON text, token and order) and the
// installation reports. Every value goes into SQL as a bound parameter. Safe to use from several threads.
#pragma once

#include "tools/config-server/Records.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace configserver {

class Database {
public:
    // Opens or creates the file and its tables. Returns nothing and sets *error when it cannot.
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, std::string* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Stores the records after the last ones, all of them or none (one transaction). The records must have
    // passed CheckRecord; a record that does not makes the call store nothing and fail.
    bool AddRecords(const std::vector<Json>& records, std::string* error);
    // The records in the order they were added.
    std::vector<Json> Records();
    // Removes every record with this token; returns how many.
    int RemoveRecords(const std::string& token);

    // Stores a report; its receivedAt must be set.
    bool AddInstall(const InstallReport& report, std::string* error);
    // The reports in the order they were received.
    std::vector<InstallReport> Installs();

private:
    explicit Database(sqlite3* db) : db_(db) {}
    bool Exec(const char* sql, std::string* error);

    std::mutex mutex_;
    sqlite3* db_;
};

// The body of the records' GET: {"status":200,"data":[...]}.
std::string RecordsAnswer(const std::vector<Json>& records);
// The reports as a JSON array of objects with "name", "package_name", "token_no" and "received_at".
std::string InstallsJson(const std::vector<InstallReport>& reports);

} // namespace configserver
