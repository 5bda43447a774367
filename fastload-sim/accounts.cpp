#include "fastload-sim/accounts.h"

#include <QByteArray>
#include <QRandomGenerator>

#include "fastload-sim/pbkdf2.h"
#include "fastload-sim/text_utils.h"

namespace fastloadsim {

namespace {

constexpr const char* algorithm = "pbkdf2-hmac-sha256";
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;

QByteArray bytesOf(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    return difference == 0;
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
}

void Accounts::setPassword(const std::string& user, const std::string& password, int iterations) {
    QByteArray salt(saltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = pbkdf2Sha256(
        password, std::string_view(salt.constData(), static_cast<size_t>(salt.size())), iterations,
        hashBytes);
    PreparedStatement s = db.prepare(
        "INSERT INTO fastload_sim_accounts VALUES (?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT (user_name) DO UPDATE SET algorithm = ?2, iterations = ?3, salt = ?4, hash = "
        "?5");
    s.bindText(1, user);
    s.bindText(2, algorithm);
    s.bindInteger(3, iterations);
    s.bindBlob(4, salt.constData(), static_cast<size_t>(salt.size()));
    s.bindBlob(5, hash.constData(), static_cast<size_t>(hash.size()));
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
    const QByteArray stored = bytesOf(s.columnBlob(3));
    const QByteArray hash =
        pbkdf2Sha256(password, salt, static_cast<int>(iterations),
                     static_cast<int>(stored.size() > 0 ? stored.size() : hashBytes));
    return sameBytes(hash, stored);
}

}  // namespace fastloadsim
