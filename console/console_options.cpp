/*
 * Turns the argument list into a filled ConsoleOptions, or into one error message for the first
 * problem met. The first argument picks the command; every later one is split into name and value,
 * checked against the command and the names already seen, and then applied through three tables
 * that tie an option's name to a member or a setter. Setters judge one value by itself, since
 * options may come in any order; rules between options wait for a last step after the whole line
 * is read. A false result stops the parse at once and may leave the options half filled, so
 * callers must not use them then. The usage text is kept by hand beside the tables.
 */
#include "console/console_options.h"

#include "console/csv/csv_column_spec.h"
#include "console/csv/input_transcoder.h"
#include "console/nearest_name.h"

namespace {

// An option whose value is stored as typed. The value's contents are not checked here beyond being
// non-empty, which applyOption sees to.
struct ValueOption {
    const char* name;
    // Pointer to the member that receives the value, so one loop in applyOption serves every row
    // of the table.
    QString ConsoleOptions::*field;
};

// An option that is given or not. Its presence sets the member to true; nothing on the command
// line sets it back to false.
struct FlagOption {
    const char* name;
    bool ConsoleOptions::*field;
};

// An option whose value is checked as it is read.
struct CheckedOption {
    const char* name;
    // Returns false after writing the reason to *error. It may already have stored the refused
    // value, which does no harm because the whole parse then fails.
    bool (*set)(const QString& value, ConsoleOptions* options, QString* error);
};

// Declared ahead because checkedOptions names it before its definition below.
bool setMaxBadRows(const QString& value, ConsoleOptions* options, QString* error);

// One ASCII character, or "tab"; never a line end, which ends records.
bool readDialectCharacter(const char* option, const QString& value, char* c, QString* error) {
    // Accepts the word tab and also the two characters backslash and t, since a real tab is
    // awkward to type in a shell. A real tab character passes the general check below.
    const bool tab = value == QLatin1String("tab") || value == QLatin1String("\\t");
    if (tab) {
        *c = '\t';
        return true;
    }
    // The size is tested first, so value[0] exists in the tests after it. The limit of 0x80 keeps
    // the cast to char below exact. NUL is refused because 0 in the dialect's escape and thousands
    // members means that none is set.
    if (value.size() != 1 || value[0].unicode() >= 0x80 || value[0] == QLatin1Char('\n') ||
        value[0] == QLatin1Char('\r') || value[0].unicode() == 0) {
        *error = QStringLiteral(
                     "'%1' takes one ASCII character other than a line end, or 'tab', "
                     "not '%2'")
                     .arg(QLatin1String(option), value);
        return false;
    }
    *c = static_cast<char>(value[0].unicode());
    return true;
}

bool setDelimiter(const QString& value, ConsoleOptions* options, QString* error) {
    // Keeps an explicit '--delimiter ,' distinguishable from the default comma, which the
    // separator's value alone could not do.
    options->dialect.separatorGiven = true;
    return readDialectCharacter("--delimiter", value, &options->dialect.separator, error);
}

bool setQuote(const QString& value, ConsoleOptions* options, QString* error) {
    // MySQL's and PostgreSQL's text exports quote nothing: a '"' there is text.
    if (value == QLatin1String("none")) {
        // The quote member keeps its earlier value, so code that compares with it must look at
        // quoting first, as checkCombination does.
        options->dialect.quoting = false;
        return true;
    }
    return readDialectCharacter("--quote", value, &options->dialect.quote, error);
}

bool setEscape(const QString& value, ConsoleOptions* options, QString* error) {
    if (!readDialectCharacter("--escape", value, &options->dialect.escape, error)) return false;
    const char c = options->dialect.escape;
    // After the escape character, letters and digits such as t, n, r, 0 and N carry meanings of
    // their own, so none of them can be the escape character itself. The word 'tab' gets through
    // readDialectCharacter as a tab and is refused here.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\t' ||
        c == ' ') {
        *error = QStringLiteral("'--escape' takes a punctuation character such as '\\', not '%1'")
                     .arg(value);
        return false;
    }
    return true;
}

bool setThousands(const QString& value, ConsoleOptions* options, QString* error) {
    // A blank may be given by word, which spares quoting it in the shell; a literal blank works as
    // well. Whether the character clashes with the decimal separator is left to checkCombination,
    // because --decimal-comma may still follow.
    const QString c = value == QLatin1String("blank") || value == QLatin1String("space")
                          ? QStringLiteral(" ")
                          : value;
    if (c != QLatin1String(".") && c != QLatin1String(",") && c != QLatin1String(" ") &&
        c != QLatin1String("'")) {
        *error = QStringLiteral(
                     "'--thousands' takes '.', ',', \"'\" or 'blank' (the grouping character "
                     "of numbers such as 1.234,56), not '%1'")
                     .arg(value);
        return false;
    }
    options->dialect.thousands = static_cast<char>(c[0].unicode());
    return true;
}

// Parses each entry to find mistakes while the command line is being read, but keeps the entries
// as text: the parsed specs are dropped, and dialect.columns holds the strings in their given
// order.
bool setColumns(const QString& value, ConsoleOptions* options, QString* error) {
    const QStringList entries = splitColumnList(value);
    QStringList names;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        CsvColumnSpec column;
        QString problem;
        if (!parseColumnSpec(entries[k], &column, &problem)) {
            *error = QStringLiteral("'--columns', column %1 (\"%2\"): %3")
                         .arg(k + 1)
                         .arg(entries[k], problem);
            return false;
        }
        if (column.name.trimmed().isEmpty()) {
            *error = QStringLiteral("'--columns', column %1: the column has no name").arg(k + 1);
            return false;
        }
        // Names that differ in case alone count as the same, so a list with both Day and DAY is
        // refused. The message shows the later spelling.
        if (names.contains(column.name, Qt::CaseInsensitive)) {
            *error = QStringLiteral("'--columns' names \"%1\" twice").arg(column.name);
            return false;
        }
        names << column.name;
    }
    options->dialect.columns = entries;
    return true;
}

bool setNullText(const QString& value, ConsoleOptions* options, QString*) {
    // Stored as UTF-8, which is what toStdString yields. An empty text cannot arrive from the
    // command line, because applyOption refuses empty values before it calls a setter.
    options->dialect.nullText = value.toStdString();
    return true;
}

bool setEncoding(const QString& value, ConsoleOptions* options, QString* error) {
    if (inputEncodingByName(value, &options->dialect.encoding)) return true;
    *error = QStringLiteral("'--encoding' takes utf-8, latin-1, windows-1252 or utf-16, not '%1'")
                 .arg(value);
    return false;
}

// A count from 0 up, written in plain digits.
bool readCount(const char* option, const QString& value, int64_t* count, QString* error) {
    bool ok = false;
    // Base 10 with a range check: '0x10', '1.5' and a number beyond int64 all clear ok. A leading
    // plus would parse, so it is refused separately. On failure *count keeps its old value.
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < 0 || value.startsWith(QLatin1Char('+'))) {
        *error = QStringLiteral("'%1' needs a whole number from 0 up, not '%2'")
                     .arg(QLatin1String(option), value);
        return false;
    }
    *count = n;
    return true;
}

bool setSkipLines(const QString& value, ConsoleOptions* options, QString* error) {
    // More lines than any file holds; the reader counts lines from it on, and
    // a count near the top of int64 would overflow.
    constexpr int64_t mostLines = 1'000'000'000'000'000;
    // Two steps give two messages: text that is no count fails in readCount, while a proper number
    // such as 2000000000000000 passes there and fails the upper limit below.
    if (!readCount("--skip-lines", value, &options->dialect.skipLines, error)) return false;
    if (options->dialect.skipLines <= mostLines) return true;
    *error =
        QStringLiteral("'--skip-lines' takes at most %1 lines, not '%2'").arg(mostLines).arg(value);
    return false;
}

// A name may stand in just one of the three tables, because applyOption goes through all of them.
// A new row here is picked up by parsing and by the spelling suggestion, but the usage text and
// allowed() must be looked at by hand.
const ValueOption valueOptions[] = {
    {"--action", &ConsoleOptions::actionPath},   {"--input", &ConsoleOptions::inputPath},
    {"--output", &ConsoleOptions::outputPath},   {"--plugin", &ConsoleOptions::pluginPath},
    {"--rejects", &ConsoleOptions::rejectsPath},
};

// Options whose text has to be converted or limited. Their setters are called with a non-empty
// value.
const CheckedOption checkedOptions[] = {
    {"--max-bad-rows", setMaxBadRows},
    {"--delimiter", setDelimiter},
    {"--quote", setQuote},
    {"--escape", setEscape},
    {"--thousands", setThousands},
    {"--columns", setColumns},
    {"--null", setNullText},
    {"--encoding", setEncoding},
    {"--skip-lines", setSkipLines},
};

// --decimal-comma and --no-header set members of ConsoleOptions itself; checkCombination carries
// them over into the dialect.
const FlagOption flagOptions[] = {
    {"--plain-text-passwords", &ConsoleOptions::plainTextPasswords},
    {"--pass-through-only", &ConsoleOptions::passThroughOnly},
    {"--no-db-writes", &ConsoleOptions::noDbWrites},
    {"--quiet", &ConsoleOptions::quiet},
    {"--decimal-comma", &ConsoleOptions::decimalComma},
    {"--no-header", &ConsoleOptions::noHeader},
};

// Which options each command takes.
bool allowed(ConsoleOptions::Command command, const QString& option) {
    // These four are what save accepts. Run accepts everything, so this returns true under run
    // even for a misspelt name, which applyOption then reports as unknown.
    if (option == QLatin1String("--plugin") || option == QLatin1String("--action") ||
        option == QLatin1String("--plain-text-passwords") || option == QLatin1String("--quiet"))
        return true;
    return command == ConsoleOptions::Command::run;
}

bool setMaxBadRows(const QString& value, ConsoleOptions* options, QString* error) {
    return readCount("--max-bad-rows", value, &options->maxBadRows, error);
}

}  // namespace

// BREVANTO_CONSOLE_VERSION must be defined by the build as a string literal: it is joined to the
// text before it at compile time.
QString consoleVersion() { return QStringLiteral("brevanto-console " BREVANTO_CONSOLE_VERSION); }

// Ends with a line break because main prints it directly after the error line and adds none
// itself.
QString consoleUsageHint() {
    return QStringLiteral(
        "Usage: brevanto-console {save|run} --action FILE [--input FILE] [options]\n"
        "Try 'brevanto-console --help' for more information.\n");
}

// Written by hand, not built from the option tables, so a new option, a changed default or a
// changed limit has to be entered here too.
QString consoleUsage() {
    return QStringLiteral(
        "Usage:\n"
        "  brevanto-console save --action FILE [--plain-text-passwords] [--quiet] [--plugin FILE]\n"
        "  brevanto-console run --action FILE --input FILE [--output FILE|-] "
        "[--plain-text-passwords]\n"
        "                       [--pass-through-only] [--no-db-writes] [--plugin FILE]\n"
        "                       [--max-bad-rows N] [--rejects FILE] [--quiet]\n"
        "                       [--delimiter C] [--quote C|none] [--escape C] [--null TEXT]\n"
        "                       [--decimal-comma] [--thousands C] [--encoding NAME]\n"
        "                       [--skip-lines N] [--columns LIST] [--no-header]\n"
        "  brevanto-console --help\n"
        "  brevanto-console --version\n"
        "\n"
        "save  reads the TeradataWriter element of the action file, builds the writer from it and\n"
        "      writes the element back to standard output.\n"
        "run   loads the rows of a CSV file through the writer.\n"
        "\n"
        "  --action FILE           XML file holding a TeradataWriter element\n"
        "  --input FILE            UTF-8 CSV file; its header names the columns, a name ending in\n"
        "                          \":int\" is an integer column, \":float\" a floating-point "
        "column,\n"
        "                          \":text\" or no suffix a text column, \":date(FORMAT)\",\n"
        "                          \":time(FORMAT)\", \":timestamp(FORMAT)\" a date or time\n"
        "                          (FORMAT of YYYY MM DD HH MI SS S(n)); an empty unquoted field "
        "is\n"
        "                          a missing value, \"\" the empty text; - reads standard input\n"
        "  --output FILE|-         CSV file (- for standard output) that receives every row the\n"
        "                          writer passes on, with its status column; the header gives\n"
        "                          each column with its type suffix, so the file reads back alike\n"
        "  --plain-text-passwords  passwords are stored in clear\n"
        "  --pass-through-only     pass every row through with its status, load nothing\n"
        "  --no-db-writes          refuse database writes for this run\n"
        "  --plugin FILE           the plug-in library (default: the one beside this program)\n"
        "  --max-bad-rows N        skip up to N CSV rows that cannot become rows (a value its\n"
        "                          column's type cannot hold, a wrong number of fields); one\n"
        "                          more stops the run with nothing loaded (default 0)\n"
        "  --rejects FILE          CSV file that receives each skipped row with its line\n"
        "                          number and the reason\n"
        "  --delimiter C           the input's field separator, one character or 'tab'\n"
        "                          (default ',')\n"
        "  --quote C|none          the input's quote character (default '\"'); none: no field\n"
        "                          is quoted, a quote is text\n"
        "  --escape C              C escapes the next character, as MySQL's and PostgreSQL's\n"
        "                          text exports write: \\t \\n \\r \\0 \\\\, C before the\n"
        "                          separator or a line end, and \\N alone a missing value\n"
        "  --null TEXT             an unquoted field equal to TEXT is a missing value, as an\n"
        "                          empty one is\n"
        "  --decimal-comma         numbers take ',' as the decimal separator: \":float\" columns\n"
        "                          and text columns that a Def loads as numbers\n"
        "  --thousands C           the grouping character of numbers: '.', ',', \"'\" or 'blank'\n"
        "                          (1.234,56 with --decimal-comma)\n"
        "  --encoding NAME         utf-8 (default), latin-1, windows-1252 or utf-16 (with its\n"
        "                          byte order mark)\n"
        "  --skip-lines N          lines before the header line (default 0)\n"
        "  --columns LIST          the columns' names and types in the header's form, in place\n"
        "                          of the header's: ID:int,NAME,DAY:date(DD.MM.YYYY)\n"
        "  --no-header             the first line is a record (needs --columns)\n"
        "  --quiet                 no progress line and no \"info: \" lines\n"
        "  --version               print the version\n"
        "\n"
        "save warns when a password attribute cannot be read back as a stored password;\n"
        "store a clear password with ep='0' in the element, then run save.\n"
        "\n"
        "Exit status: 0 success, 1 the run ended with an error, 2 usage or input error,\n"
        "3 the run finished but rows were left out of the table (the closing warning says\n"
        "how many and where to look), 130/143 stopped by SIGINT/SIGTERM.\n");
}

namespace {

// The first argument, or --help and --version anywhere; false when there is
// no command to run.
bool readCommand(const QStringList& arguments, ConsoleOptions* options, QString* error) {
    // Must come first: arguments.first() below needs a non-empty list.
    if (arguments.isEmpty()) {
        *error = QStringLiteral("no command given");
        return false;
    }
    // Searches the whole list before any option is read, so 'run --input --help' shows the help
    // although the word stands where a value would. Help also wins over --version when both are
    // given.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        options->command = ConsoleOptions::Command::help;
        return true;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        options->command = ConsoleOptions::Command::version;
        return true;
    }
    const QString& command = arguments.first();
    if (command == QLatin1String("save")) {
        options->command = ConsoleOptions::Command::save;
    } else if (command == QLatin1String("run")) {
        options->command = ConsoleOptions::Command::run;
    } else {
        *error = QStringLiteral("unknown command '%1'").arg(command);
        return false;
    }
    return true;
}

// Tells an option that belongs to the other command from one that does not exist, so that
// readOption can word the two errors differently. --help and --version are not in the tables;
// readCommand has dealt with them by then.
bool isKnownOption(const QString& option) {
    bool known = false;
    for (const ValueOption& v : valueOptions) known |= option == QLatin1String(v.name);
    for (const CheckedOption& c : checkedOptions) known |= option == QLatin1String(c.name);
    for (const FlagOption& f : flagOptions) known |= option == QLatin1String(f.name);
    return known;
}

// One argument as an option's name and, for --option=value, its value.
struct OptionArgument {
    QString option;
    QString value;
    // Separates '--null=' from '--null': the first has an empty value and is refused, the second
    // takes the next argument.
    bool hasInlineValue = false;
};

OptionArgument splitArgument(const QString& argument) {
    OptionArgument a;
    a.option = argument;
    // The first equals sign splits, so the value may hold more of them: '--null=a=b' gives the
    // option '--null' and the value 'a=b'. An argument without two leading dashes stays whole.
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (argument.startsWith(QLatin1String("--")) && equals > 0) {
        a.value = argument.mid(equals + 1);
        a.option = argument.left(equals);
        a.hasInlineValue = true;
    }
    return a;
}

// Sets what the option at arguments[*k] says, taking its value from the next
// argument unless it was given inline; *k is left on the last argument read.
bool applyOption(const QStringList& arguments, qsizetype* k, OptionArgument a,
                 ConsoleOptions* options, QString* error) {
    bool matched = false;
    // Called once an option's name has matched, so an unknown argument never consumes the one
    // after it.
    const auto takeValue = [&]() {
        if (!a.hasInlineValue) {
            if (*k + 1 >= arguments.size()) {
                *error = QStringLiteral("'%1' needs a value").arg(a.option);
                return false;
            }
            // Moves the caller's index onto the value. The next argument is taken whatever it
            // looks like, which is what lets '--output -' and '--delimiter -' work.
            a.value = arguments[++*k];
        }
        // An empty path means 'not given' elsewhere, as in checkCombination, so an empty value is
        // refused here and not silently treated as a missing option.
        if (a.value.isEmpty()) {
            *error = QStringLiteral("'%1' needs a value").arg(a.option);
            return false;
        }
        return true;
    };
    for (const ValueOption& v : valueOptions) {
        if (a.option != QLatin1String(v.name)) continue;
        if (!takeValue()) return false;
        options->*(v.field) = a.value;
        matched = true;
    }
    for (const CheckedOption& c : checkedOptions) {
        if (a.option != QLatin1String(c.name)) continue;
        // The order matters: takeValue fills a.value, and the setter runs only if that succeeded.
        if (!takeValue() || !c.set(a.value, options, error)) return false;
        matched = true;
    }
    for (const FlagOption& f : flagOptions) {
        if (a.option != QLatin1String(f.name)) continue;
        // Even '--quiet=false' is refused, since a flag has no off form.
        if (a.hasInlineValue) {
            *error = QStringLiteral("'%1' takes no value").arg(a.option);
            return false;
        }
        options->*(f.field) = true;
        matched = true;
    }
    // Here *k still points at the argument itself, so the message quotes it in full with any
    // '=value' part, while the suggestion below compares the name alone.
    if (!matched) {
        *error = QStringLiteral("unknown argument '%1'").arg(arguments[*k]);
        // A stray word such as a file name gets no suggestion.
        if (a.option.startsWith(QLatin1String("--"))) {
            QStringList names;
            for (const ValueOption& v : valueOptions) names << QLatin1String(v.name);
            for (const CheckedOption& c : checkedOptions) names << QLatin1String(c.name);
            for (const FlagOption& f : flagOptions) names << QLatin1String(f.name);
            // These two are in none of the tables, so they are added by hand to be offered for a
            // misspelling.
            names << QStringLiteral("--help") << QStringLiteral("--version");
            const QString meant = nearestName(a.option, names);
            if (!meant.isEmpty()) *error += QStringLiteral(" (did you mean '%1'?)").arg(meant);
        }
        return false;
    }
    return true;
}

// Reads the option at arguments[*k] and its value; refused when the command
// does not take it or it came before.
bool readOption(const QStringList& arguments, qsizetype* k, ConsoleOptions* options,
                QStringList* seen, QString* error) {
    const OptionArgument a = splitArgument(arguments[*k]);
    // Comes before applyOption so that 'save --input x.csv' is told that save does not take the
    // option. An unknown name falls through to applyOption's own message.
    if (!allowed(options->command, a.option) && a.option.startsWith(QLatin1String("--")) &&
        isKnownOption(a.option)) {
        *error = QStringLiteral("'%1' is not an option of '%2'").arg(a.option, arguments.first());
        return false;
    }
    // Names are compared without their values, so '--null a --null=b' counts as given twice.
    if (seen->contains(a.option)) {
        *error = QStringLiteral("'%1' is given twice").arg(a.option);
        return false;
    }
    if (!applyOption(arguments, k, a, options, error)) return false;
    *seen << a.option;
    return true;
}

// What a command needs beyond well-formed options.
bool checkCombination(const QString& command, ConsoleOptions* options, QString* error) {
    if (options->actionPath.isEmpty()) {
        *error = QStringLiteral("'%1' needs --action FILE").arg(command);
        return false;
    }
    if (options->command == ConsoleOptions::Command::run && options->inputPath.isEmpty()) {
        *error = QStringLiteral("'run' needs --input FILE");
        return false;
    }
    // Both copies must be made before the checks below, which read them through d, a reference to
    // this same dialect.
    options->dialect.decimalComma = options->decimalComma;
    options->dialect.header = !options->noHeader;
    const CsvDialect& d = options->dialect;
    // Catches clashes with defaults too: '--delimiter' with a double quote fails unless --quote
    // names another character or none.
    if (d.quoting && d.separator == d.quote) {
        *error = QStringLiteral("the separator and the quote character must differ");
        return false;
    }
    // An escape of 0 means that no escape character was chosen. The quote character counts only
    // while quoting is on.
    if (d.escape != 0 && (d.escape == d.separator || (d.quoting && d.escape == d.quote))) {
        *error = QStringLiteral(
            "the escape character must differ from the separator and the quote character");
        return false;
    }
    // With the default point, '--thousands .' is refused and the message mentions --decimal-comma;
    // with --decimal-comma the same option passes and '--thousands ,' is refused instead.
    if (d.thousands != 0 && d.thousands == (d.decimalComma ? ',' : '.')) {
        *error = QStringLiteral("'--thousands %1' is the decimal separator too%2")
                     .arg(QString(QLatin1Char(d.thousands)),
                          d.decimalComma ? QString()
                                         : QStringLiteral(" (--decimal-comma makes ',' the "
                                                          "decimal separator)"));
        return false;
    }
    // The reverse is allowed: --columns without --no-header replaces the names and types of a
    // header line that is still there.
    if (!d.header && d.columns.isEmpty()) {
        *error = QStringLiteral(
            "'--no-header' needs --columns LIST, the names and types of the columns");
        return false;
    }
    return true;
}

}  // namespace

bool parseConsoleOptions(const QStringList& arguments, ConsoleOptions* options, QString* error) {
    *options = ConsoleOptions();
    // Must run before the loop, since allowed() depends on the command it sets.
    if (!readCommand(arguments, options, error)) return false;
    // Nothing else on the line is checked in this case, so a wrong option beside --help does not
    // hide the help.
    if (options->command == ConsoleOptions::Command::help ||
        options->command == ConsoleOptions::Command::version)
        return true;
    QStringList seen;
    // readOption leaves k on the last argument it used. For 'run --input a.csv --quiet', k goes
    // from 1 to 2 inside the call, and the loop continues at 3 with --quiet.
    for (qsizetype k = 1; k < arguments.size(); ++k)
        if (!readOption(arguments, &k, options, &seen, error)) return false;
    // Runs after every option is in, so its answers do not depend on their order.
    return checkCombination(arguments.first(), options, error);
}
