#include "tools/config-server/Database.h"

#include "engine/core/Json.h"

#include <optional>
#include <sqlite3.h>

namespace configserver {

namespace {

// Finalizes a statement when it goes out of scope.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool Prepare(sqlite3* db, const char* sql, Statement& s, std::string* error) {
    if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) == SQLITE_OK) return true;
    if (error) *error = sqlite3_errmsg(db);
    return false;
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

} // namespace

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, std::string* error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        *error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    std::unique_ptr<Database> database(new Database(db));
    std::string why;
    if (!database->Exec("CREATE TABLE IF NOT EXISTS records ("
                        " position INTEGER PRIMARY KEY AUTOINCREMENT,"
                        " token_no TEXT NOT NULL,"
                        " body TEXT NOT NULL);"
                        "CREATE INDEX IF NOT EXISTS records_token ON records(token_no);"
                        "CREATE TABLE IF NOT EXISTS installs ("
                        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                        " name TEXT NOT NULL,"
                        " package_name TEXT NOT NULL,"
                        " token_no TEXT NOT NULL,"
                        " received_at TEXT NOT NULL);",
                        &why)) {
        *error = "cannot use " + file.string() + ": " + why;
        return nullptr;
    }
    return database;
}

Database::~Database() { sqlite3_close(db_); }

bool Database::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool Database::AddRecords(const std::vector<Json>& records, std::string* error) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (auto why = CheckRecord(records[i])) {
            *error = "record " + std::to_string(i + 1) + ": " + *why;
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    Statement insert;
    bool ok = Prepare(db_, "INSERT INTO records(token_no, body) VALUES (?1, ?2)", insert, error);
    for (std::size_t i = 0; ok && i < records.size(); ++i) {
        sqlite3_reset(insert.stmt);
        BindText(insert.stmt, 1, records[i]["token_no"].get<std::string>());
        BindText(insert.stmt, 2, records[i].dump());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            *error = sqlite3_errmsg(db_);
            ok = false;
        }
    }
    if (ok && Exec("COMMIT", error)) return true;
    Exec("ROLLBACK", nullptr);
    return false;
}

std::vector<Json> Database::Records() {
    std::lock_guard lock(mutex_);
    std::vector<Json> records;
    Statement select;
    if (!Prepare(db_, "SELECT body FROM records ORDER BY position", select, nullptr)) return records;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        // The bodies were written by AddRecords; a row edited by hand into something else is skipped.
        // Bounded in depth too: the answer dumps every record, and a dump recurses.
        if (std::optional<Json> record = engine::ParseJson<Json>(ColumnText(select.stmt, 0)))
            records.push_back(std::move(*record));
    }
    return records;
}

int Database::RemoveRecords(const std::string& token) {
    std::lock_guard lock(mutex_);
    Statement remove;
    if (!Prepare(db_, "DELETE FROM records WHERE token_no = ?1", remove, nullptr)) return 0;
    BindText(remove.stmt, 1, token);
    if (sqlite3_step(remove.stmt) != SQLITE_DONE) return 0;
    return sqlite3_changes(db_);
}

bool Database::AddInstall(const InstallReport& report, std::string* error) {
    std::lock_guard lock(mutex_);
    Statement insert;
    if (!Prepare(db_, "INSERT INTO installs(name, package_name, token_no, received_at) VALUES (?1, ?2, ?3, ?4)",
                 insert, error))
        return false;
    BindText(insert.stmt, 1, report.name);
    BindText(insert.stmt, 2, report.packageName);
    BindText(insert.stmt, 3, report.tokenNo);
    BindText(insert.stmt, 4, report.receivedAt);
    if (sqlite3_step(insert.stmt) == SQLITE_DONE) return true;
    *error = sqlite3_errmsg(db_);
    return false;
}

std::vector<InstallReport> Database::Installs() {
    std::lock_guard lock(mutex_);
    std::vector<InstallReport> reports;
    Statement select;
    if (!Prepare(db_, "SELECT name, package_name, token_no, received_at FROM installs ORDER BY id", select,
                 nullptr))
        return reports;
    while (sqlite3_step(select.stmt) == SQLITE_ROW)
        reports.push_back({ColumnText(select.stmt, 0), ColumnText(select.stmt, 1), ColumnText(select.stmt, 2),
                           ColumnText(select.stmt, 3)});
    return reports;
}

std::string RecordsAnswer(const std::vector<Json>& records) {
    Json answer = Json::object();
    answer["status"] = 200;
    answer["data"] = Json::array();
    for (const auto& r : records) answer["data"].push_back(r);
    return answer.dump();
}

std::string InstallsJson(const std::vector<InstallReport>& reports) {
    Json list = Json::array();
    for (const auto& r : reports)
        list.push_back(
            {{"name", r.name}, {"package_name", r.packageName}, {"token_no", r.tokenNo}, {"received_at", r.receivedAt}});
    return list.dump();
}

} // namespace configserver
