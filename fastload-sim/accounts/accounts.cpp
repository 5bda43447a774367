#include "fastload-sim/accounts/accounts.h"

#include <random>

#include "fastload-sim/accounts/pbkdf2.h"
#include "fastload-sim/text_utils.h"

namespace fastloadsim {

namespace {

constexpr const char* algorithm = "pbkdf2-hmac-sha256";
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;

bool sameBytes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// A salt needs to be unpredictable and unique, not secret: the system's
// random source behind std::random_device (getrandom or /dev/urandom on
// Linux, rand_s on Windows) is enough.
std::string randomSalt() {
    std::random_device source;
    std::string salt;
    while (salt.size() < static_cast<size_t>(saltBytes)) {
        const unsigned int v = source();
        for (size_t b = 0; b < sizeof v && salt.size() < static_cast<size_t>(saltBytes); ++b)
            salt += static_cast<char>(v >> (8 * b));
    }
    return salt;
}

bool hasControlCharacter(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

std::string accountNameProblem(const std::string& user) {
    if (user.empty()) return "the user name is empty";
    if (user.size() > 128) return "the user name is longer than 128 bytes";
    if (!isValidUtf8(user)) return "the user name is not valid UTF-8";
    if (hasControlCharacter(user)) return "the user name holds a control character";
    if (user != trimBlanks(user)) return "the user name starts or ends with a blank";
    // The LOGON statement separates tdpid/user,password by these.
    if (user.find_first_of("/,;\"") != std::string::npos)
        return "the user name holds one of / , ; \" which LOGON cannot carry";
    return {};
}

std::string passwordProblem(const std::string& password) {
    if (password.empty()) return "the password is empty";
    if (!isValidUtf8(password)) return "the password is not valid UTF-8";
    if (hasControlCharacter(password)) return "the password holds a control character";
    if (password != trimBlanks(password)) return "the password starts or ends with a blank";
    if (password.find(';') != std::string::npos)
        return "the password holds ';', which ends a LOGON statement";
    return {};
}

void Accounts::ensureTable() {
    db.execute(
        "CREATE TABLE IF NOT EXISTS fastload_sim_accounts ("
        " user_name TEXT PRIMARY KEY COLLATE NOCASE,"
        " algorithm TEXT NOT NULL,"
        " iterations INTEGER NOT NULL,"
        " salt BLOB NOT NULL,"
        " hash BLOB NOT NULL)");
    db.execute(
        "CREATE TABLE IF NOT EXISTS fastload_sim_user_defaults ("
        " user_name TEXT PRIMARY KEY COLLATE NOCASE,"
        " character_set TEXT NOT NULL)");
}

void Accounts::setDefaultCharacterSet(const std::string& user, CharacterSet set) {
    PreparedStatement s = db.prepare(
        "INSERT INTO fastload_sim_user_defaults VALUES (?1, ?2)"
        " ON CONFLICT (user_name) DO UPDATE SET character_set = ?2");
    s.bindText(1, user);
    s.bindText(2, set == CharacterSet::latin ? "LATIN" : "UNICODE");
    s.run();
}

CharacterSet Accounts::defaultCharacterSet(const std::string& user) {
    // Databases made before the table existed: every user is LATIN.
    PreparedStatement table = db.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fastload_sim_user_defaults'");
    if (!table.step()) return CharacterSet::latin;
    table.close();
    PreparedStatement s =
        db.prepare("SELECT character_set FROM fastload_sim_user_defaults WHERE user_name = ?1");
    s.bindText(1, user);
    if (s.step() && s.columnText(0) == "UNICODE") return CharacterSet::unicode;
    return CharacterSet::latin;
}

void Accounts::setPassword(const std::string& user, const std::string& password, int iterations) {
    const std::string salt = randomSalt();
    const std::string hash = pbkdf2Sha256(password, salt, iterations, hashBytes);
    PreparedStatement s = db.prepare(
        "INSERT INTO fastload_sim_accounts VALUES (?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT (user_name) DO UPDATE SET algorithm = ?2, iterations = ?3, salt = ?4, hash = "
        "?5");
    s.bindText(1, user);
    s.bindText(2, algorithm);
    s.bindInteger(3, iterations);
    s.bindBlob(4, salt.data(), salt.size());
    s.bindBlob(5, hash.data(), hash.size());
    s.run();
}

bool Accounts::check(const std::string& user, const std::string& password) {
    PreparedStatement s = db.prepare(
        "SELECT algorithm, iterations, salt, hash FROM fastload_sim_accounts WHERE user_name = ?1");
    s.bindText(1, user);
    if (!s.step()) return false;
    if (s.columnText(0) != algorithm) return false;
    const int64_t iterations = s.columnInteger(1);
    if (iterations < 1 || iterations > 100000000) return false;
    const std::string salt = s.columnBlob(2);
    const std::string stored = s.columnBlob(3);
    const std::string hash =
        pbkdf2Sha256(password, salt, static_cast<int>(iterations),
                     static_cast<int>(stored.size() > 0 ? stored.size() : hashBytes));
    return sameBytes(hash, stored);
}

}  // namespace fastloadsim
