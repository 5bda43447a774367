#include "fastload-sim/command_line.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "fastload-sim/accounts/accounts.h"
#include "fastload-sim/job.h"
#include "fastload-sim/return_codes.h"
#include "fastload-sim/secure_memory.h"
#include "fastload-sim/stop_signal.h"
#include "fastload-sim/storage/sqlite_database.h"
#include "fastload-sim/text_utils.h"
#include "platform/crash_dumps.h"

namespace fastloadsim {

namespace {

const char* const usage =
    "usage: fastload-sim -i UTF8 -c UTF8 [--db FILE] [--discard]   (script on standard input)\n"
    "       fastload-sim --db FILE --add-user NAME [--default-character-set LATIN|UNICODE]\n"
    "                                                              (password on standard input)\n"
    "       fastload-sim --help | --version\n"
    "\n"
    "The FastLoad stand-in: runs a FastLoad script against a SQLite database, calling the\n"
    "input module and the notify exit that the script names as FastLoad would.\n"
    "\n"
    "  -i UTF8, -c UTF8  the script's encoding and the session character set (UTF8 or UTF-8 only)\n"
    "  --db FILE         the SQLite database; default: fastload-sim.db in the current folder.\n"
    "                    A job needs an existing database with an account (see --add-user).\n"
    "  --discard         a dry run: the whole job runs in one transaction, every record is read,\n"
    "                    checked and converted, and the job is rolled back at its end: nothing\n"
    "                    of it is kept, not even a paused table\n"
    "  --add-user NAME   makes the account NAME in the --db database (made if missing), or gives\n"
    "                    it a new password; the password is one line on standard input\n"
    "  --default-character-set LATIN|UNICODE\n"
    "                    with --add-user: the character set of the user's columns made without\n"
    "                    CHARACTER SET (default LATIN, as Teradata makes users)\n"
    "  --help            prints this text\n"
    "  --version         prints the version\n"
    "\n"
    "Return codes: 0 normal, 4 rows in an error table, 8 user error (such as a syntax error),\n"
    "12 fatal (logon, database, input module, exits), 2 a wrong command line.\n";

const char* const version = "fastload-sim 1.1 (FastLoad stand-in for BrevantoTeradataWriter)";

bool isUtf8Name(const std::string& value) {
    return equalsIgnoreCase(value, "UTF8") || equalsIgnoreCase(value, "UTF-8");
}

// Reads standard input to its end. The text holds the LOGON password, so no
// copy is left behind: standard input is unbuffered (no stdio buffer holds
// it), and a buffer that grows is wiped before it is freed.
std::string readScript() {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::string text;
    text.resize(64 * 1024);
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            std::string larger;
            larger.resize(text.size() * 2);
            std::memcpy(larger.data(), text.data(), used);
            secureWipe(&text);
            text.swap(larger);
        }
        const size_t n = std::fread(text.data() + used, 1, text.size() - used, stdin);
        if (n == 0) break;
        used += n;
    }
    // Shrinking keeps the buffer: nothing is copied.
    text.resize(used);
    return text;
}

// One line: the password, read into a buffer that never grows (growing
// would leave a copy behind) and is wiped after use. False when the line is
// longer than the buffer.
constexpr size_t maxPasswordBytes = 1000;

bool readPasswordLine(std::string* password) {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    password->reserve(maxPasswordBytes);
    bool fits = true;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        if (password->size() < maxPasswordBytes)
            *password += static_cast<char>(c);
        else
            fits = false;
    }
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return fits;
}

int addUser(const CommandLine& line) {
    if (const std::string problem = accountNameProblem(line.addUser); !problem.empty()) {
        std::fprintf(stderr, "fastload-sim: %s\n", problem.c_str());
        return exitCode(ReturnCode::userError);
    }
    std::string password;
    struct Wipe {
        std::string& text;
        ~Wipe() { secureWipe(&text); }
    } wipe{password};
    if (!readPasswordLine(&password)) {
        std::fprintf(stderr, "fastload-sim: the password is longer than 1000 bytes\n");
        return exitCode(ReturnCode::userError);
    }
    if (const std::string problem = passwordProblem(password); !problem.empty()) {
        std::fprintf(stderr, "fastload-sim: %s\n", problem.c_str());
        return exitCode(ReturnCode::userError);
    }
    SqliteDatabase db;
    std::string error;
    if (!db.open(line.databasePath, true, &error)) {
        std::fprintf(stderr, "fastload-sim: cannot open the SQLite database '%s': %s\n",
                     line.databasePath.c_str(), error.c_str());
        return exitCode(ReturnCode::fatal);
    }
    try {
        db.execute("BEGIN IMMEDIATE");
        Accounts accounts(db);
        accounts.ensureTable();
        accounts.setPassword(line.addUser, password);
        accounts.setDefaultCharacterSet(line.addUser, line.defaultCharacterSet == "UNICODE"
                                                          ? CharacterSet::unicode
                                                          : CharacterSet::latin);
        db.execute("COMMIT");
    } catch (const DatabaseFailure& failure) {
        std::fprintf(stderr, "fastload-sim: %s\n", failure.message.c_str());
        return exitCode(ReturnCode::fatal);
    }
    std::printf("fastload-sim: the account '%s' is ready in '%s'\n", line.addUser.c_str(),
                line.databasePath.c_str());
    return exitCode(ReturnCode::normal);
}

}  // namespace

const char* usageText() { return usage; }
const char* versionLine() { return version; }

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    auto fail = [&](CommandLine::Problem problem, const std::string& message) {
        line.problem = problem;
        line.error = message;
        return line;
    };
    auto missing = [&](const std::string& message) {
        return fail(CommandLine::Problem::usage, message);
    };
    bool addUserGiven = false, scriptOptionGiven = false, characterSetGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= arguments.size()) return false;
            *out = arguments[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (a == "--version") {
            line.version = true;
        } else if (a == "-i" || a == "-c") {
            if (!value(&v)) return missing(a + " needs a value");
            if (!isUtf8Name(v))
                return fail(
                    CommandLine::Problem::refused,
                    std::string(a == "-i" ? "the script encoding" : "the session character set") +
                        " '" + v + "' is not supported; only UTF8 is");
            scriptOptionGiven = true;
        } else if (a == "--db") {
            if (!value(&line.databasePath) || line.databasePath.empty())
                return missing("--db needs a file name");
        } else if (a == "--discard") {
            line.discard = true;
            scriptOptionGiven = true;
        } else if (a == "--add-user") {
            if (!value(&line.addUser)) return missing("--add-user needs a user name");
            addUserGiven = true;
        } else if (a == "--default-character-set") {
            if (!value(&v)) return missing("--default-character-set needs LATIN or UNICODE");
            const std::string set = toUpperAscii(v);
            if (set != "LATIN" && set != "UNICODE")
                return fail(CommandLine::Problem::refused,
                            "the character set '" + v + "' is not supported; LATIN or UNICODE");
            line.defaultCharacterSet = set;
            characterSetGiven = true;
        } else {
            return missing("unknown option '" + a + "'");
        }
    }
    if (addUserGiven && scriptOptionGiven)
        return fail(CommandLine::Problem::refused, "--add-user takes no script options");
    if (characterSetGiven && !addUserGiven)
        return fail(CommandLine::Problem::refused, "--default-character-set goes with --add-user");
    return line;
}

int runProgram(const std::vector<std::string>& arguments) {
#ifdef SIGPIPE
    // The writer may go before us; its end shows in the job, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const CommandLine line = parseCommandLine(arguments);
    if (line.problem == CommandLine::Problem::usage) {
        std::fprintf(stderr, "fastload-sim: %s\nTry 'fastload-sim --help' for more information.\n",
                     line.error.c_str());
        return exitCode(ReturnCode::usage);
    }
    if (line.problem == CommandLine::Problem::refused) {
        std::fprintf(stderr, "fastload-sim: %s\nTry 'fastload-sim --help' for more information.\n",
                     line.error.c_str());
        return exitCode(ReturnCode::fatal);
    }
    if (line.help) {
        std::fputs(usage, stdout);
        return exitCode(ReturnCode::normal);
    }
    if (line.version) {
        std::printf("%s\n", version);
        return exitCode(ReturnCode::normal);
    }
    // Before the password arrives on standard input.
    std::string error;
    if (!platform::keepMemoryOutOfCrashDumps(&error))
        std::fprintf(stderr, "fastload-sim: core files stay possible: %s\n", error.c_str());
    if (!line.addUser.empty()) return addUser(line);
    installStopHandlers();
    JobOptions options;
    options.databasePath = line.databasePath;
    options.discard = line.discard;
    Job job(options, standardOutputSink(), standardErrorSink());
    return job.run(readScript());
}

}  // namespace fastloadsim
