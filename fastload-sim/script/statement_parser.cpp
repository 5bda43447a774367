#include "fastload-sim/script/statement_parser.h"

#include <cstdlib>
#include <limits>

#include "fastload-sim/script/fastload_limits.h"
#include "fastload-sim/script/statement_splitter.h"
#include "fastload-sim/script/tokenizer.h"
#include "fastload-sim/secure_memory.h"
#include "fastload-sim/text_utils.h"
#include "fastload-sim/values/datetime_text.h"

namespace fastloadsim {

namespace {

struct ParseFailure {
    int line;
    std::string message;
};

std::string shown(const Token& token) {
    switch (token.kind) {
        case TokenKind::end:
            return "the end of the statement";
        case TokenKind::quotedName:
            return "\"" + token.text + "\"";
        case TokenKind::string:
            return "'" + token.text + "'";
        default:
            return "'" + token.text + "'";
    }
}

class Parser {
public:
    Parser(const RawStatement& raw, std::vector<Token> tokens)
        : raw(raw), tokens(std::move(tokens)) {}

    Statement parse() {
        Statement statement;
        statement.line = raw.line;
        statement.echo = echoText();
        const Token& first = peek();
        if (first.kind == TokenKind::end) {
            statement.command = EmptyStatement{};
            return statement;
        }
        if (first.kind != TokenKind::word)
            fail(first, "a statement cannot start with " + shown(first));
        const std::string word = toUpperAscii(first.text);
        next();
        if (word == "SESSIONS")
            statement.command = sessions();
        else if (word == "LOGON")
            statement.command = logon(first);
        else if (word == "NOTIFY")
            statement.command = notify();
        else if (word == "DROP")
            statement.command = dropTable();
        else if (word == "CREATE")
            statement.command = createTable();
        else if (word == "DATABASE")
            statement.command = database();
        else if (word == "DELETE")
            statement.command = deleteRows();
        else if (word == "SET")
            statement.command = setRecord();
        else if (word == "ERRLIMIT")
            statement.command = errlimit();
        else if (word == "DEFINE")
            statement.command = define();
        else if (word == "BEGIN")
            statement.command = beginLoading();
        else if (word == "INSERT")
            statement.command = insert();
        else if (word == "END")
            statement.command = endLoading();
        else if (word == "LOGOFF" || word == "QUIT") {
            expectEnd();
            statement.command = LogoffStatement{};
        } else {
            fail(first, "unknown command " + shown(first));
        }
        return statement;
    }

private:
    // ---- tokens ----------------------------------------------------------
    const Token& peek(size_t ahead = 0) const {
        const size_t i = std::min(pos + ahead, tokens.size() - 1);
        return tokens[i];
    }
    const Token& next() {
        const Token& t = tokens[pos];
        if (pos + 1 < tokens.size()) ++pos;
        return t;
    }
    [[noreturn]] void fail(const Token& at, const std::string& message) const {
        throw ParseFailure{at.line, message};
    }
    bool isWord(const Token& t, const char* word) const {
        return t.kind == TokenKind::word && equalsIgnoreCase(t.text, word);
    }
    bool isSymbol(const Token& t, char c) const {
        return t.kind == TokenKind::symbol && t.text.size() == 1 && t.text[0] == c;
    }
    bool acceptWord(const char* word) {
        if (!isWord(peek(), word)) return false;
        next();
        return true;
    }
    bool acceptSymbol(char c) {
        if (!isSymbol(peek(), c)) return false;
        next();
        return true;
    }
    void expectWord(const char* word) {
        if (!acceptWord(word))
            fail(peek(), std::string("expected ") + word + " but found " + shown(peek()));
    }
    void expectSymbol(char c) {
        if (!acceptSymbol(c))
            fail(peek(), std::string("expected '") + c + "' but found " + shown(peek()));
    }
    void expectEnd() {
        if (peek().kind != TokenKind::end) fail(peek(), "unexpected " + shown(peek()));
    }
    std::string name(const char* what) {
        const Token& t = peek();
        if (t.kind != TokenKind::word && t.kind != TokenKind::quotedName)
            fail(t, std::string("expected ") + what + " but found " + shown(t));
        if (t.text.empty()) fail(t, std::string("an empty name is not allowed as ") + what);
        if (t.text.size() > maxNameBytes)
            fail(t, std::string("the name of ") + what + " is longer than " +
                        std::to_string(maxNameBytes) + " bytes");
        next();
        return t.text;
    }
    TableName tableName(const char* what) {
        TableName result;
        result.tableQuoted = peek().kind == TokenKind::quotedName;
        result.table = name(what);
        if (acceptSymbol('.')) {
            result.database = result.table;
            result.tableQuoted = peek().kind == TokenKind::quotedName;
            result.table = name(what);
        }
        return result;
    }
    int64_t integer(const char* what, int64_t low, int64_t high) {
        const Token& t = peek();
        if (t.kind != TokenKind::number || t.text.find('.') != std::string::npos)
            fail(t, std::string("expected ") + what + " (a whole number) but found " + shown(t));
        if (t.text.size() > 12) fail(t, std::string(what) + " is out of range");
        const int64_t v = std::strtoll(t.text.c_str(), nullptr, 10);
        if (v < low || v > high)
            fail(t, std::string(what) + " must be from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not " + t.text);
        next();
        return v;
    }
    // Raw text from `offset`: a double-quoted part or everything up to the
    // next blank. Moves past the tokens it covers.
    std::string rawWord(size_t offset, const char* what) {
        const std::string& text = raw.text;
        size_t at = offset;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
        std::string value;
        if (at < text.size() && text[at] == '"') {
            // The quoted name token that starts here.
            while (peek().kind != TokenKind::end && peek().offset < at) next();
            if (peek().kind != TokenKind::quotedName || peek().offset != at)
                fail(peek(), std::string("expected ") + what);
            value = next().text;
        } else {
            const size_t start = at;
            while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' &&
                   text[at] != '\n')
                ++at;
            value = text.substr(start, at - start);
            while (peek().kind != TokenKind::end && peek().offset < at) next();
            if (peek().kind != TokenKind::end && peek().offset < at)
                fail(peek(), "unexpected text");
        }
        if (value.empty()) fail(peek(), std::string("expected ") + what);
        return value;
    }

    std::string echoText() const {
        // Views until the end: a copy of a LOGON text would be a copy of its
        // password. LOGON shows itself up to its comma.
        const std::string_view body = trimmedBlanks(raw.text);
        const std::string period = raw.leadingPeriod ? "." : "";
        const size_t word = firstWordAt(body);
        if (word != std::string_view::npos && startsWithLogonKeyword(body, word)) {
            const size_t comma = body.find(',');
            return period + std::string(body.substr(
                                0, comma == std::string_view::npos ? word + 5 : comma + 1));
        }
        return period + std::string(body) + ";";
    }

    // ---- commands --------------------------------------------------------
    SessionsStatement sessions() {
        SessionsStatement s;
        if (acceptSymbol('*'))
            s.maximum = 0;
        else
            s.maximum = static_cast<int32_t>(integer("the most sessions", 1, maxSessions));
        if (peek().kind != TokenKind::end) {
            s.minimum = static_cast<int32_t>(integer("the fewest sessions", 1, maxSessions));
            if (s.maximum != 0 && s.minimum > s.maximum)
                fail(peek(), "the fewest sessions (" + std::to_string(s.minimum) +
                                 ") exceed the most (" + std::to_string(s.maximum) + ")");
        }
        expectEnd();
        return s;
    }

    LogonStatement logon(const Token& command) {
        // tdpid/user,password: the password is everything after the first
        // comma, quotes and all.
        // Views, not copies: every copy of the password would be one more to wipe.
        const std::string_view rest = std::string_view(raw.text).substr(command.endOffset);
        const size_t comma = rest.find(',');
        if (comma == std::string::npos)
            fail(command, "LOGON needs tdpid/user,password (the password is missing)");
        const std::string account = trimBlanks(rest.substr(0, comma));
        LogonStatement s;
        const size_t slash = account.find('/');
        if (slash == std::string::npos) {
            s.user = account;
        } else {
            s.tdpid = trimBlanks(account.substr(0, slash));
            s.user = trimBlanks(account.substr(slash + 1));
        }
        if (s.user.size() >= 2 && s.user.front() == '"' && s.user.back() == '"')
            s.user = s.user.substr(1, s.user.size() - 2);
        if (s.user.empty()) fail(command, "LOGON names no user");
        password(command, trimmedBlanks(rest.substr(comma + 1)), &s);
        return s;
    }

    // password[,'acctid']: a password with characters other than letters,
    // digits and _ $ # is written in double quotes, a quote inside doubled.
    void password(const Token& command, std::string_view text, LogonStatement* s) {
        s->password.reserve(text.size());
        size_t at = 0;
        if (!text.empty() && text[0] == '"') {
            bool closed = false;
            for (at = 1; at < text.size(); ++at) {
                if (text[at] != '"') {
                    s->password += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '"') {
                    s->password += '"';
                    ++at;
                } else {
                    closed = true;
                    ++at;
                    break;
                }
            }
            if (!closed) fail(command, "the quoted password of LOGON has no closing '\"'");
        } else {
            for (; at < text.size() && text[at] != ','; ++at) {
                const char c = text[at];
                const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
                if (!plain) s->unquotedSpecial = true;
                s->password += c;
            }
        }
        const std::string_view after = trimmedBlanks(text.substr(at));
        // The account, if any, has no meaning here.
        if (!after.empty() && after[0] != ',')
            fail(command, "unexpected text after the quoted password of LOGON");
    }

    ErrlimitStatement errlimit() {
        ErrlimitStatement s{integer("the error limit", 1, std::numeric_limits<int32_t>::max())};
        expectEnd();
        return s;
    }

    NotifyStatement notify() {
        NotifyStatement s;
        const Token& level = peek();
        if (acceptWord("OFF")) {
            s.level = NotifyLevel::off;
            expectEnd();
            return s;
        }
        if (acceptWord("LOW"))
            s.level = NotifyLevel::low;
        else if (acceptWord("MEDIUM"))
            s.level = NotifyLevel::medium;
        else if (acceptWord("HIGH"))
            s.level = NotifyLevel::high;
        else
            fail(level, "NOTIFY expects OFF, LOW, MEDIUM or HIGH but found " + shown(level));
        if (isWord(peek(), "EXIT") || isWord(peek(), "EXIT64") || isWord(peek(), "EXITEON")) {
            if (isWord(peek(), "EXIT64")) s.exitKind = NotifyExitKind::exit64;
            if (isWord(peek(), "EXITEON")) s.exitKind = NotifyExitKind::exitEon;
            const size_t after = next().endOffset;
            s.exitName = rawWord(after, "the name of the notify exit");
        }
        if (acceptWord("TEXT")) {
            const Token& t = peek();
            if (t.kind != TokenKind::quotedName && t.kind != TokenKind::string)
                fail(t, "TEXT expects a quoted string but found " + shown(t));
            if (t.text.size() > maxNotifyTextBytes)
                fail(t, "the TEXT string holds " + std::to_string(t.text.size()) +
                            " bytes; at most " + std::to_string(maxNotifyTextBytes) +
                            " are allowed");
            s.text = next().text;
        }
        expectEnd();
        return s;
    }

    DropTableStatement dropTable() {
        expectWord("TABLE");
        DropTableStatement s{tableName("a table name")};
        expectEnd();
        return s;
    }

    DatabaseStatement database() {
        DatabaseStatement s{name("a database name")};
        expectEnd();
        return s;
    }

    DeleteStatement deleteRows() {
        acceptWord("FROM");
        DeleteStatement s{tableName("a table name")};
        acceptWord("ALL");
        if (isWord(peek(), "WHERE"))
            fail(peek(), "DELETE with WHERE is not supported; only whole tables are emptied");
        expectEnd();
        return s;
    }

    SetRecordStatement setRecord() {
        expectWord("RECORD");
        const Token& format = peek();
        if (!acceptWord("FORMATTED"))
            fail(format, "only SET RECORD FORMATTED is supported, not " + shown(format));
        // Further words, such as TRIM TRAILING, are accepted as they stand.
        while (peek().kind == TokenKind::word) next();
        expectEnd();
        return SetRecordStatement{};
    }

    TeradataType type(bool forDefine) {
        const Token& t = peek();
        if (t.kind != TokenKind::word) fail(t, "expected a data type but found " + shown(t));
        const std::string w = toUpperAscii(t.text);
        next();
        TeradataType type;
        if (w == "BYTEINT")
            type.kind = TypeKind::byteInt;
        else if (w == "SMALLINT")
            type.kind = TypeKind::smallInt;
        else if (w == "INTEGER" || w == "INT")
            type.kind = TypeKind::integer;
        else if (w == "BIGINT")
            type.kind = TypeKind::bigInt;
        else if (w == "FLOAT" || w == "REAL")
            type.kind = TypeKind::floating;
        else if (w == "DOUBLE") {
            expectWord("PRECISION");
            type.kind = TypeKind::floating;
        } else if (w == "DECIMAL" || w == "DEC" || w == "NUMERIC") {
            type.kind = TypeKind::decimal;
            type.precision = 5;
            type.scale = 0;
            if (acceptSymbol('(')) {
                type.precision = static_cast<int>(integer("the precision", 1, maxDecimalPrecision));
                if (acceptSymbol(','))
                    type.scale = static_cast<int>(integer("the scale", 0, type.precision));
                expectSymbol(')');
            }
        } else if (w == "CHAR" || w == "CHARACTER" || w == "VARCHAR") {
            type.kind = w == "VARCHAR" ? TypeKind::varCharacter : TypeKind::character;
            if (w != "VARCHAR" && acceptWord("VARYING")) type.kind = TypeKind::varCharacter;
            const bool lengthNeeded = type.kind == TypeKind::varCharacter || forDefine;
            type.length = 1;
            if (lengthNeeded || isSymbol(peek(), '(')) {
                expectSymbol('(');
                type.length = static_cast<int32_t>(integer("the length", 1, maxCharLength));
                expectSymbol(')');
            }
        } else if (w == "DATE" || w == "TIME" || w == "TIMESTAMP") {
            if (forDefine)
                fail(t, "a DEFINE field cannot be " + w +
                            "; define it as CHAR(n) or VARCHAR(n) and load it into the " + w +
                            " column");
            type.kind = w == "DATE"   ? TypeKind::date
                        : w == "TIME" ? TypeKind::time
                                      : TypeKind::timestamp;
            // Teradata's default: microseconds.
            type.precision = type.kind == TypeKind::date ? 0 : 6;
            if (type.kind != TypeKind::date && acceptSymbol('(')) {
                type.precision = static_cast<int>(integer("the fraction digits", 0, 6));
                expectSymbol(')');
            }
            if (type.kind != TypeKind::date && isWord(peek(), "WITH"))
                fail(peek(), w + " WITH TIME ZONE is not supported");
        } else {
            fail(t, "the data type " + shown(t) + " is not supported");
        }
        return type;
    }

    ColumnDef column() {
        ColumnDef c;
        c.name = name("a column name");
        c.type = type(false);
        const bool text = isTextKind(c.type.kind);
        bool charSetGiven = false, caseGiven = false, nullGiven = false;
        for (;;) {
            const Token& t = peek();
            if (t.kind == TokenKind::end || isSymbol(t, ',') || isSymbol(t, ')')) break;
            if (acceptWord("NOT")) {
                const Token& what = peek();
                if (acceptWord("NULL")) {
                    if (nullGiven) fail(what, "NULL or NOT NULL is given twice");
                    nullGiven = true;
                    c.notNull = true;
                } else if (acceptWord("CASESPECIFIC") || acceptWord("CS")) {
                    if (!text) fail(what, "NOT CASESPECIFIC applies to character columns only");
                    if (caseGiven) fail(what, "CASESPECIFIC is given twice");
                    caseGiven = true;
                    c.caseSpecific = false;
                } else {
                    fail(what, "expected NULL or CASESPECIFIC after NOT but found " + shown(what));
                }
            } else if (acceptWord("NULL")) {
                if (nullGiven) fail(t, "NULL or NOT NULL is given twice");
                nullGiven = true;
            } else if (acceptWord("CASESPECIFIC") || acceptWord("CS")) {
                if (!text) fail(t, "CASESPECIFIC applies to character columns only");
                if (caseGiven) fail(t, "CASESPECIFIC is given twice");
                caseGiven = true;
                c.caseSpecific = true;
            } else if (isWord(t, "CHARACTER") && isWord(peek(1), "SET")) {
                next();
                next();
                if (!text) fail(t, "CHARACTER SET applies to character columns only");
                if (charSetGiven) fail(t, "CHARACTER SET is given twice");
                charSetGiven = true;
                c.charSetGiven = true;
                const Token& set = peek();
                if (acceptWord("LATIN"))
                    c.charSet = CharacterSet::latin;
                else if (acceptWord("UNICODE"))
                    c.charSet = CharacterSet::unicode;
                else
                    fail(set, "the character set " + shown(set) +
                                  " is not supported (LATIN or UNICODE)");
            } else if (isWord(t, "FORMAT")) {
                fail(t,
                     "FORMAT in a column definition is not supported; give it with the "
                     "INSERT's value instead: :field (FORMAT '...')");
            } else {
                fail(t,
                     "unexpected " + shown(t) + " in the definition of column \"" + c.name + "\"");
            }
        }
        return c;
    }

    std::vector<int> indexColumnList(const std::vector<ColumnDef>& columns) {
        std::vector<int> positions;
        expectSymbol('(');
        do {
            const Token& t = peek();
            const std::string n = name("a column name");
            int found = -1;
            for (size_t i = 0; i < columns.size(); ++i)
                if (equalsIgnoreCase(columns[i].name, n)) found = static_cast<int>(i);
            if (found < 0) fail(t, "the index column \"" + n + "\" is not a column of the table");
            for (int p : positions)
                if (p == found) fail(t, "the index names column \"" + n + "\" twice");
            positions.push_back(found);
        } while (acceptSymbol(','));
        expectSymbol(')');
        if (positions.size() > maxIndexColumns)
            fail(peek(),
                 "a primary index has at most " + std::to_string(maxIndexColumns) + " columns");
        return positions;
    }

    CreateTableStatement createTable() {
        CreateTableStatement s;
        if (acceptWord("MULTISET"))
            s.kind = TableKind::multiset;
        else
            acceptWord("SET");
        expectWord("TABLE");
        s.table = tableName("a table name");
        // Table options (", NO FALLBACK", ", NO BEFORE JOURNAL", ...) have no
        // meaning here; each is a run of words, numbers and '='.
        while (acceptSymbol(',')) {
            size_t words = 0;
            while (peek().kind == TokenKind::word || peek().kind == TokenKind::number ||
                   isSymbol(peek(), '=')) {
                next();
                ++words;
            }
            if (words == 0) fail(peek(), "expected a table option but found " + shown(peek()));
        }
        expectSymbol('(');
        do {
            const Token& at = peek();
            ColumnDef c = column();
            for (const ColumnDef& other : s.columns)
                if (equalsIgnoreCase(other.name, c.name))
                    fail(at, "the column \"" + c.name + "\" is defined twice");
            s.columns.push_back(std::move(c));
        } while (acceptSymbol(','));
        expectSymbol(')');
        if (s.columns.size() > maxColumns)
            fail(peek(), "a table has at most " + std::to_string(maxColumns) + " columns");

        s.indexKind = IndexKind::primary;
        s.indexColumns = {0};  // Teradata's default: the first column, not unique
        const Token& t = peek();
        if (acceptWord("NO")) {
            expectWord("PRIMARY");
            expectWord("INDEX");
            s.indexKind = IndexKind::none;
            s.indexColumns.clear();
        } else if (isWord(t, "UNIQUE") || isWord(t, "PRIMARY")) {
            s.indexKind = acceptWord("UNIQUE") ? IndexKind::uniquePrimary : IndexKind::primary;
            expectWord("PRIMARY");
            expectWord("INDEX");
            if (peek().kind == TokenKind::word || peek().kind == TokenKind::quotedName)
                next();  // index name
            s.indexColumns = indexColumnList(s.columns);
        } else if (isWord(t, "INDEX")) {
            fail(t, "secondary indexes are not supported (FastLoad loads no table that has one)");
        }
        expectEnd();
        return s;
    }

    DefineStatement define() {
        DefineStatement s;
        for (;;) {
            const Token& t = peek();
            if (t.kind == TokenKind::end) break;
            if (isWord(t, "INMOD") && isSymbol(peek(1), '=')) {
                next();
                const size_t after = next().endOffset;
                s.inmodPath = rawWord(after, "the path of the input module");
                expectEnd();
                break;
            }
            if ((isWord(t, "FILE") || isWord(t, "DDNAME") || isWord(t, "AXSMOD")) &&
                isSymbol(peek(1), '='))
                fail(t, "the stand-in reads records from an input module only (INMOD=path)");
            FieldDef field;
            field.name = name("a field name");
            for (const FieldDef& other : s.fields)
                if (equalsIgnoreCase(other.name, field.name))
                    fail(t, "the field \"" + field.name + "\" is defined twice");
            expectSymbol('(');
            field.type = type(true);
            expectSymbol(')');
            s.fields.push_back(std::move(field));
            if (!acceptSymbol(',')) {
                if (peek().kind != TokenKind::end && !isWord(peek(), "INMOD") &&
                    !isWord(peek(), "FILE"))
                    fail(peek(), "expected ',' or INMOD= but found " + shown(peek()));
            }
        }
        return s;
    }

    BeginLoadingStatement beginLoading() {
        expectWord("LOADING");
        BeginLoadingStatement s;
        s.table = tableName("a table name");
        expectWord("ERRORFILES");
        s.errorTable1 = tableName("the first error table's name");
        expectSymbol(',');
        s.errorTable2 = tableName("the second error table's name");
        bool checkpointGiven = false;
        for (;;) {
            const Token& t = peek();
            if (t.kind == TokenKind::end) break;
            if (acceptWord("CHECKPOINT")) {
                if (checkpointGiven) fail(t, "CHECKPOINT is given twice");
                checkpointGiven = true;
                s.checkpoint =
                    integer("the checkpoint interval", 0, std::numeric_limits<int32_t>::max());
            } else if (acceptWord("INDICATORS")) {
                if (s.indicators) fail(t, "INDICATORS is given twice");
                s.indicators = true;
            } else if (acceptWord("NODROP")) {
                if (s.noDrop) fail(t, "NODROP is given twice");
                s.noDrop = true;
            } else {
                fail(t, "unexpected " + shown(t) + " in BEGIN LOADING");
            }
        }
        return s;
    }

    InsertStatement insert() {
        acceptWord("INTO");
        InsertStatement s;
        s.table = tableName("a table name");
        if (acceptSymbol('(')) {
            do {
                const Token& t = peek();
                std::string c = name("a column name");
                for (const std::string& other : s.columns)
                    if (equalsIgnoreCase(other, c))
                        fail(t, "the column \"" + c + "\" is named twice");
                s.columns.push_back(std::move(c));
            } while (acceptSymbol(','));
            expectSymbol(')');
        }
        expectWord("VALUES");
        expectSymbol('(');
        do {
            const Token& t = peek();
            if (!acceptSymbol(':'))
                fail(t, "only field references (:name) are supported as values, not " + shown(t));
            s.fields.push_back(name("a field name"));
            s.formats.push_back(valueFormat());
        } while (acceptSymbol(','));
        expectSymbol(')');
        expectEnd();
        if (!s.columns.empty() && s.columns.size() != s.fields.size())
            fail(peek(), "INSERT names " + std::to_string(s.columns.size()) + " columns but " +
                             std::to_string(s.fields.size()) + " values");
        return s;
    }

    // A value's conversion: ( [DATE | TIME[(n)] | TIMESTAMP[(n)] ,] FORMAT 'text' ).
    // The type, when given, must be the column's; the INSERT checks that.
    InsertFormat valueFormat() {
        InsertFormat format;
        if (!isSymbol(peek(), '(')) return format;
        next();
        if (!isWord(peek(), "FORMAT")) {
            format.type = type(false);
            format.typeGiven = true;
            if (!isDateTimeKind(format.type.kind))
                fail(peek(), "only DATE, TIME and TIMESTAMP may be given with a FORMAT here");
            expectSymbol(',');
        }
        expectWord("FORMAT");
        const Token& text = peek();
        if (text.kind != TokenKind::string)
            fail(text, "FORMAT expects a quoted string but found " + shown(text));
        if (text.text.empty()) fail(text, "the FORMAT string is empty");
        format.text = next().text;
        expectSymbol(')');
        return format;
    }

    EndLoadingStatement endLoading() {
        expectWord("LOADING");
        expectEnd();
        return EndLoadingStatement{};
    }

    const RawStatement& raw;
    std::vector<Token> tokens;
    size_t pos = 0;
};

}  // namespace

ParseResult parseScript(const std::string& script) {
    ParseResult result;
    // The statements before the failing one stay: they run before the job
    // ends at the failure, as FastLoad runs each statement as it reads it.
    auto fail = [&](int line, const std::string& message) {
        result.ok = false;
        result.errorLine = line;
        result.error = message;
        return result;
    };
    const int badLine = firstInvalidUtf8Line(script);
    SplitResult split = splitScript(script);
    // The statements' texts hold the LOGON password: wiped however parsing ends.
    struct Wipe {
        SplitResult& split;
        ~Wipe() {
            for (RawStatement& raw : split.statements) secureWipe(&raw.text);
        }
    } wipe{split};
    // Never moved once made: moving a short string copies its characters.
    result.statements.reserve(split.statements.size());
    for (const RawStatement& raw : split.statements) {
        if (badLine != 0) {
            int lastLine = raw.line;
            for (const char c : raw.text) lastLine += c == '\n';
            if (lastLine >= badLine) return fail(badLine, "the script is not valid UTF-8");
        }
        // A LOGON statement is not tokenised past its key word: the password
        // may hold anything.
        const size_t word = firstWordAt(raw.text);
        const bool logon = word != std::string::npos && startsWithLogonKeyword(raw.text, word);
        const TokenizeResult tokens =
            tokenize(logon ? raw.text.substr(0, word + 5) : raw.text, raw.line);
        if (!tokens.ok) return fail(tokens.errorLine, tokens.error);
        try {
            result.statements.push_back(Parser(raw, tokens.tokens).parse());
        } catch (const ParseFailure& f) {
            return fail(f.line, f.message);
        }
    }
    if (badLine != 0) return fail(badLine, "the script is not valid UTF-8");
    if (!split.ok) return fail(split.errorLine, split.error);
    result.ok = true;
    return result;
}

}  // namespace fastloadsim
