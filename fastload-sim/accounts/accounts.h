#pragma once
// The stand-in's logon accounts, in the table fastload_sim_accounts of the
// database: per user a random 16-byte salt and PBKDF2-HMAC-SHA256 of the
// password with it (the iteration count is stored per account). No password
// is ever stored or shown. User names compare without regard to ASCII case.
#include <string>

#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/values/teradata_types.h"

namespace fastloadsim {

constexpr int defaultPasswordIterations = 100000;

// Why a name or password cannot be an account's, or an empty text.
std::string accountNameProblem(const std::string& user);
std::string passwordProblem(const std::string& password);

class Accounts {
public:
    explicit Accounts(SqliteDatabase& db) : db(db) {}

    void ensureTable();
    // Creates the account or gives it a new password.
    void setPassword(const std::string& user, const std::string& password,
                     int iterations = defaultPasswordIterations);
    // True when the user exists and the password is its own.
    bool check(const std::string& user, const std::string& password);
    // The character set of the user's columns made without CHARACTER SET:
    // LATIN unless the account was made with another (kept in
    // fastload_sim_user_defaults).
    void setDefaultCharacterSet(const std::string& user, CharacterSet set);
    CharacterSet defaultCharacterSet(const std::string& user);

private:
    SqliteDatabase& db;
};

}  // namespace fastloadsim
