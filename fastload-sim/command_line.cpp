#include "fastload-sim/command_line.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "fastload-sim/accounts.h"
#include "fastload-sim/job.h"
#include "fastload-sim/sqlite_database.h"
#include "fastload-sim/text_utils.h"

namespace fastloadsim {

namespace {

const char* usage =
    "usage: fastload-sim -i UTF8 -c UTF8 [--db FILE] [--discard]   (script on standard input)\n"
    "       fastload-sim --db FILE --add-user NAME                 (password on standard input)";

bool isUtf8Name(const std::string& value) {
    return equalsIgnoreCase(value, "UTF8") || equalsIgnoreCase(value, "UTF-8");
}

std::string readAll(std::FILE* in) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    return text;
}

int addUser(const CommandLine& line) {
    if (const std::string problem = accountNameProblem(line.addUser); !problem.empty()) {
        std::fprintf(stderr, "fastload-sim: %s\n", problem.c_str());
        return 8;
    }
    // One line: the password.
    std::string password;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') password += static_cast<char>(c);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (const std::string problem = passwordProblem(password); !problem.empty()) {
        std::fprintf(stderr, "fastload-sim: %s\n", problem.c_str());
        return 8;
    }
    SqliteDatabase db;
    std::string error;
    if (!db.open(line.databasePath, true, &error)) {
        std::fprintf(stderr, "fastload-sim: cannot open the SQLite database '%s': %s\n",
                     line.databasePath.c_str(), error.c_str());
        return 12;
    }
    try {
        db.execute("BEGIN IMMEDIATE");
        Accounts accounts(db);
        accounts.ensureTable();
        accounts.setPassword(line.addUser, password);
        db.execute("COMMIT");
    } catch (const DatabaseFailure& failure) {
        std::fprintf(stderr, "fastload-sim: %s\n", failure.message.c_str());
        return 12;
    }
    std::printf("fastload-sim: the account '%s' is ready in '%s'\n", line.addUser.c_str(),
                line.databasePath.c_str());
    return 0;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    auto fail = [&](const std::string& message) {
        line.ok = false;
        line.error = message;
        return line;
    };
    bool addUserGiven = false, scriptOptionGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= arguments.size()) return false;
            *out = arguments[++i];
            return true;
        };
        std::string v;
        if (a == "-i" || a == "-c") {
            if (!value(&v)) return fail(a + " needs a value");
            if (!isUtf8Name(v))
                return fail(
                    std::string(a == "-i" ? "the script encoding" : "the session character set") +
                    " '" + v + "' is not supported; only UTF8 is");
            scriptOptionGiven = true;
        } else if (a == "--db") {
            if (!value(&line.databasePath) || line.databasePath.empty())
                return fail("--db needs a file name");
        } else if (a == "--discard") {
            line.discard = true;
            scriptOptionGiven = true;
        } else if (a == "--add-user") {
            if (!value(&line.addUser)) return fail("--add-user needs a user name");
            addUserGiven = true;
        } else {
            return fail("unknown option '" + a + "'");
        }
    }
    if (addUserGiven && scriptOptionGiven) return fail("--add-user takes no script options");
    line.ok = true;
    return line;
}

int runProgram(const std::vector<std::string>& arguments) {
#ifdef SIGPIPE
    // The writer may go before us; its end shows in the job, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const CommandLine line = parseCommandLine(arguments);
    if (!line.ok) {
        std::fprintf(stderr, "fastload-sim: %s\n%s\n", line.error.c_str(), usage);
        return 12;
    }
    if (!line.addUser.empty()) return addUser(line);
    JobOptions options;
    options.databasePath = line.databasePath;
    options.discard = line.discard;
    Job job(options, standardOutputSink());
    return job.run(readAll(stdin));
}

}  // namespace fastloadsim
