// Bad input through the console, the plug-in and the stand-in: each is refused
// with a clear message and a non-zero exit status, and nothing is lost: the
// table that an earlier job loaded is as it was unless FastLoad had run the
// script past its DROP TABLE (the run then says how far), and an output file
// that a run never got to write keeps its content.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/e2e_support.h"

using namespace e2e;

namespace {

const QByteArray password = "bad-Input-Pw-4410";

const QByteArray createTable =
    "<CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(60), PICK CHAR(1)) "
    "UNIQUE PRIMARY INDEX (ID)</CreateTable>";
const QByteArray definitions =
    "<Definitions><Def name='NAME' len='60'/><Def name='PICK' len='1'/></Definitions>";

const QByteArray goodCsv = "ID:int,NAME,PICK\n1,one,y\n2,two,y\n3,three,n\n";

// The console's exit statuses.
constexpr int runFailed = 1;
constexpr int badUsageOrInput = 2;

// A database with an account and a loaded table, made once; each test works
// on its own copy.
struct Loaded {
    Workspace ws;
    std::string state;
};

QByteArray actionXml(const Workspace& ws, const QByteArray& attributes, const QByteArray& children,
                     const QByteArray& passwordAttribute = "password='" + password + "' ep='0'") {
    return "<TeradataWriter fastLoadPath='" + binary("fastload-sim").toUtf8() +
           "' flOptions='--db " + ws.db().toUtf8() + "' tableName='T' login='loader' " +
           passwordAttribute + " " + attributes + ">" + children + "</TeradataWriter>";
}

std::unique_ptr<Loaded> makeLoaded() {
    auto loaded = std::make_unique<Loaded>();
    Workspace& ws = loaded->ws;
    if (!ws.addUser("loader", password)) {
        ADD_FAILURE() << "no account";
        return nullptr;
    }
    writeFile(ws.path("in.csv"), goodCsv);
    writeFile(ws.path("action.xml"), actionXml(ws, "", createTable + definitions));
    const Result r = run(binary("brevanto-console"),
                         {"run", "--action", ws.path("action.xml"), "--input", ws.path("in.csv")});
    if (r.exitCode != 0) {
        ADD_FAILURE() << r.err.toStdString();
        return nullptr;
    }
    loaded->state = databaseState(ws.db());
    return loaded;
}

const Loaded* loadedDatabase() {
    static const std::unique_ptr<Loaded> loaded = makeLoaded();
    return loaded.get();
}

class BadInput : public ::testing::Test {
protected:
    Workspace ws;
    const Loaded* loaded = nullptr;

    void SetUp() override {
        loaded = loadedDatabase();
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(QFile::copy(loaded->ws.db(), ws.db()));
    }

    Result runWith(const QByteArray& action, const QByteArray& csv = goodCsv,
                   QStringList extra = {}) {
        writeFile(ws.path("action.xml"), action);
        writeFile(ws.path("in.csv"), csv);
        writeFile(ws.path("out.csv"), "kept\n");
        return run(binary("brevanto-console"),
                   QStringList{"run", "--action", ws.path("action.xml"), "--input",
                               ws.path("in.csv"), "--output", ws.path("out.csv")} +
                       extra);
    }

    // The common checks: the status, a message that says what was wrong, no
    // crash, and the table of the earlier job untouched.
    void expectRefused(const Result& r, int exitCode, const QString& message) {
        EXPECT_FALSE(r.crashed) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, exitCode) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(message))
            << "expected \"" << message.toStdString() << "\" in:\n"
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("error: ")) << r.err.toStdString();
        // Refused before FastLoad ran, the earlier load is as it was; one that
        // FastLoad refused is as far as its script had got, as the run says.
        // A run refused before it began (a bad action file) says nothing of it.
        const TableHeld held = tableHeld(ws.db(), "T", "3");
        if (held != TableHeld::asBefore || tableSaid(r.err) != 0) {
            EXPECT_TRUE(saidAsHeld(r.err, held));
        }
        if (held == TableHeld::asBefore) {
            EXPECT_EQ(databaseState(ws.db()), loaded->state) << "the earlier load is as it was";
        }
    }
    void expectOutputKept() { EXPECT_EQ(readFile(ws.path("out.csv")), QByteArray("kept\n")); }
};

// ---- Action files that hold no usable element ------------------------------

TEST_F(BadInput, MalformedOrTruncatedActionFiles) {
    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"empty file", "", "action.xml"},
        {"not XML", "just some text", "action.xml"},
        {"element cut short", "<TeradataWriter tableName='T'", "action.xml"},
        {"attribute cut short", "<TeradataWriter tableName='T", "action.xml"},
        {"unquoted attribute", "<TeradataWriter tableName=T/>", "action.xml"},
        {"child not closed",
         "<TeradataWriter tableName='T'><Definitions><Def name='NAME' len='60'/>", "action.xml"},
        {"tags crossed", "<TeradataWriter><Script>x</TeradataWriter></Script>", "action.xml"},
        {"element never closed", "<TeradataWriter tableName='T'>", "action.xml"},
        {"end tag only", "</TeradataWriter>", "action.xml"},
        {"no TeradataWriter element", "<Other tableName='T'/>", "no TeradataWriter element"},
        {"binary bytes", QByteArray("<TeradataWriter\0\x01\x02/>", 19), "action.xml"},
        {"nested 100,000 deep",
         QByteArray("<a>").repeated(100000) + "<TeradataWriter/>" +
             QByteArray("</a>").repeated(100000),
         "line 1, column 770: the elements nest more than 256 deep"},
        {"two TeradataWriter elements",
         "<Pipeline><TeradataWriter tableName='T'/><TeradataWriter tableName='U'/></Pipeline>",
         "the file holds 2 TeradataWriter elements; the console runs one"},
        {"an attribute twice", "<TeradataWriter tableName='T' tableName='U'/>",
         "the attribute \"tableName\" is given twice"},
        {"an encoding not read", "<?xml version='1.0' encoding='UTF-16'?><TeradataWriter/>",
         "the file declares the encoding \"UTF-16\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(runWith(c.text), badUsageOrInput, QString::fromUtf8(c.message));
        expectOutputKept();
        writeFile(ws.path("action.xml"), c.text);
        const Result saved =
            run(binary("brevanto-console"), {"save", "--action", ws.path("action.xml")});
        EXPECT_EQ(saved.exitCode, badUsageOrInput) << saved.err.toStdString();
        EXPECT_TRUE(saved.out.isEmpty()) << saved.out.toStdString();
    }
}

// ---- Attributes of the wrong type: the host's readers give the defaults ----

TEST_F(BadInput, WrongTypedAttributesReadAsTheirDefaults) {
    // Each attribute here is unreadable as its type, so the element must save
    // exactly as one without it.
    const QByteArray wrong =
        "maxSession='many' minSession='1.5' memoryBufferSize='big' maxStringLength='' "
        "castChar='yes' "
        "castNumber='0x10' castFloat='1e2' writeAllColumns='perhaps' checkColumnNames='2' "
        "outputScript='maybe' "
        "debug='' writeAllRows='12'";
    const QByteArray wrongDefinitions =
        "<Definitions><Def name='NAME' len='wide' t='char'/></Definitions>";
    writeFile(ws.path("wrong.xml"), actionXml(ws, wrong, createTable + wrongDefinitions));
    writeFile(
        ws.path("plain.xml"),
        actionXml(ws, "", createTable + "<Definitions><Def name='NAME' len='1'/></Definitions>"));
    const Result a = run(binary("brevanto-console"),
                         {"save", "--action", ws.path("wrong.xml"), "--plain-text-passwords"});
    const Result b = run(binary("brevanto-console"),
                         {"save", "--action", ws.path("plain.xml"), "--plain-text-passwords"});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    // Booleans are 1 and 0 or go by their first letter (t, y, f, n); numbers
    // must be whole decimal ones. Anything else is the default.
    EXPECT_EQ(a.out, b.out);

    // And a run with them is an ordinary run, not a crash.
    const Result r = runWith(actionXml(ws, wrong, createTable + definitions));
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), "3");
}

// ---- Numbers that make no sense ----------------------------------------------

TEST_F(BadInput, AbsurdNumbers) {
    const struct {
        const char* name;
        QByteArray attributes;
        QByteArray children;
        const char* message;
    } cases[] = {
        {"negative maximum sessions", "maxSession='-3'", createTable + definitions,
         "FastLoad: the load of \"T\" failed"},
        {"negative minimum sessions", "minSession='-1'", createTable + definitions,
         "FastLoad: the load of \"T\" failed"},
        {"ring of -1 MiB", "memoryBufferSize='-1'", createTable + definitions,
         "Cannot create Shared Memory Window(1)"},
        {"ring of 4 GiB", "memoryBufferSize='4096'", createTable + definitions,
         "Cannot create Shared Memory Window(1)"},
        {"ring beyond int", "memoryBufferSize='2147483647'", createTable + definitions,
         "Cannot create Shared Memory Window(1)"},
        {"text width 0", "maxStringLength='0'", createTable, "CHAR width (0) is not positive"},
        {"text width -5", "maxStringLength='-5'", createTable, "CHAR width (-5) is not positive"},
        {"definition width 0", "",
         createTable + "<Definitions><Def name='NAME' len='0' t='0'/></Definitions>",
         "CHAR width (0) is not positive"},
        {"definition width -1", "",
         createTable + "<Definitions><Def name='NAME' len='-1' t='3'/></Definitions>",
         "CHAR width (-1) is not positive"},
        {"record wider than 2 GiB", "maxStringLength='2000000000'", createTable,
         "the record would exceed"},
        {"record wider than an input module takes", "maxStringLength='70000'", createTable,
         "FastLoad: the load of \"T\" failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(runWith(actionXml(ws, c.attributes, c.children)), runFailed,
                      QString::fromUtf8(c.message));
    }
}

// A column refused for its field, not its name: the hint names what to
// change, not the header.
TEST_F(BadInput, AColumnRefusedForItsFieldHasAHintOfItsOwn) {
    const struct {
        const char* name;
        QByteArray attributes;
        const char* hint;
    } cases[] = {
        {"text width 0", "maxStringLength='0'", "hint: give the column a positive len"},
        {"record wider than 2 GiB", "maxStringLength='2000000000'",
         "hint: load fewer columns or narrower ones"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runWith(actionXml(ws, c.attributes, createTable));
        EXPECT_TRUE(r.err.contains(c.hint)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("rename the column")) << r.err.toStdString();
    }
}

// A ring of no MiB is the smallest ring: ten slots' worth of bytes, and one
// more slot.
TEST_F(BadInput, RingOfNoMegabytesLoads) {
    // Rows enough to go round the eleven slots many times.
    QByteArray csv = "ID:int,NAME,PICK\n";
    for (int i = 1; i <= 200; ++i) csv += QByteArray::number(i) + ",row,y\n";
    const Result r = runWith(actionXml(ws, "memoryBufferSize='0'", createTable + definitions), csv);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(scalar(ws.db(), "SELECT COUNT(*) FROM T"), "200");
}

// ---- Column names that Teradata would not take --------------------------

TEST_F(BadInput, RefusedColumnNames) {
    const struct {
        const char* name;
        QByteArray header;
        QByteArray attributes;
        const char* message;
    } cases[] = {
        {"empty", "ID:int,,PICK", "", "One column has no name?"},
        {"special character", "ID:int,NA-ME,PICK", "", "contains a special character ('-')"},
        {"blank inside", "ID:int,NA ME,PICK", "", "contains a special character (' ')"},
        {"non-ASCII letter", "ID:int,GRÖSSE,PICK", "", "contains a special character ('Ö')"},
        {"character outside the BMP", "ID:int,N😀,PICK", "", "contains a special character ('😀')"},
        {"quote", "ID:int,\"NA\"\"ME\",PICK", "", "contains a special character ('\"')"},
        {"starts with a digit", "ID:int,2NAME,PICK", "", "because it starts with a number"},
        {"starts with a period", "ID:int,.NAME,PICK", "", "because it starts with a number"},
        {"starts with a blank, checks off", "ID:int,\" NAME\",PICK", "checkColumnNames='0'",
         "because it starts with a number"},
        {"reserved word", "ID:int,DATE,PICK", "", "is a Reserved Teradata Keyword"},
        {"reserved word in lower case", "ID:int,select,PICK", "", "is a Reserved Teradata Keyword"},
        {"listed column missing", "ID:int,NAME,PICK", "writeAllColumns='0'",
         "cannot find column 'NOPE' to insert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray children = createTable + definitions +
                                    (QByteArray(c.attributes).contains("writeAllColumns")
                                         ? QByteArray("<Columns><i>ID</i><i>NOPE</i></Columns>")
                                         : QByteArray());
        expectRefused(runWith(actionXml(ws, c.attributes, children), c.header + "\n1,a,y\n"),
                      runFailed, QString::fromUtf8(c.message));
    }
}

// ---- FastLoad, the account and the database -------------------------------

TEST_F(BadInput, FastLoadThatCannotBeStarted) {
    const QString notExecutable = ws.path("fastload.txt");
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {ws.path("missing/fastload"), "Cannot run FastLoad: Check your path"},
        {notExecutable, "Cannot run FastLoad: Check your path"},
        {ws.dir.path(),
         "Cannot run FastLoad: Check your path to \"FastLoad.exe\": the path names a folder, "
         "not a program"},
        {QString(), "Cannot run FastLoad: Check your path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray action = actionXml(ws, "", createTable + definitions);
        action.replace(binary("fastload-sim").toUtf8(), c.path.toUtf8());
        expectRefused(runWith(action), runFailed, QString::fromUtf8(c.message));
    }
}

TEST_F(BadInput, WrongPassword) {
    const Result r =
        runWith(actionXml(ws, "", createTable + definitions, "password='not-the-one' ep='0'"));
    expectRefused(r, runFailed, QStringLiteral("FastLoad: the load of \"T\" failed"));
    EXPECT_FALSE(r.err.contains("not-the-one"));
}

TEST_F(BadInput, DatabaseThatCannotBeWritten) {
    // SQLite cannot make its journal beside the file: every write fails.
    ASSERT_TRUE(QDir().mkdir(ws.db() + QStringLiteral("-journal")));
    const Result journalBlocked = runWith(actionXml(ws, "", createTable + definitions));
    ASSERT_TRUE(QDir().rmdir(ws.db() + QStringLiteral("-journal")));
    expectRefused(journalBlocked, runFailed, QStringLiteral("FastLoad: the load of \"T\" failed"));

    // The database path names a folder, or a file in a folder that is not there.
    for (const QString& db : {ws.dir.path(), ws.path("missing/load.db")}) {
        SCOPED_TRACE(db.toStdString());
        QByteArray action = actionXml(ws, "", createTable + definitions);
        action.replace(ws.db().toUtf8(), db.toUtf8());
        expectRefused(runWith(action), runFailed,
                      QStringLiteral("FastLoad: the load of \"T\" failed"));
    }
}

// ---- CSV input ----------------------------------------------------------

TEST_F(BadInput, CsvThatCannotBeRead) {
    const struct {
        const char* name;
        QByteArray csv;
        const char* message;
    } cases[] = {
        {"quote inside an unquoted field", "ID:int,NAME,PICK\n1,a\"b,y\n", "line 2"},
        {"text after a closing quote", "ID:int,NAME,PICK\n1,a,y\n2,\"b\"c,y\n", "line 3"},
        {"quote never closed", "ID:int,NAME,PICK\n1,a,y\n2,\"open,y\n3,c,y\n",
         "not closed before the end"},
        {"too few fields", "ID:int,NAME,PICK\n1,a\n", "the record has 2 fields"},
        {"too many fields", "ID:int,NAME,PICK\n1,a,y,z\n", "the record has 4 fields"},
        {"integer too large", "ID:int,NAME,PICK\n4294967295,a,y\n",
         "is not an integer from 0 to 4294967294"},
        {"integer far too large", "ID:int,NAME,PICK\n99999999999999999999,a,y\n",
         "is not an integer"},
        {"negative integer", "ID:int,NAME,PICK\n-1,a,y\n", "is not an integer"},
        {"integer with a fraction", "ID:int,NAME,PICK\n1.5,a,y\n", "is not an integer"},
        {"float out of range", "ID:int,NAME,PICK,X:float\n1,a,y,1e999\n", "out of the range"},
        {"float that is no number", "ID:int,NAME,PICK,X:float\n1,a,y,abc\n",
         "is not a decimal number"},
        {"invalid UTF-8", "ID:int,NAME,PICK\n1,\xC3\x28,y\n", "not valid UTF-8"},
        {"no header", "", "no header line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(runWith(actionXml(ws, "", createTable + definitions), c.csv), badUsageOrInput,
                      QString::fromUtf8(c.message));
    }
}

// ---- Stored password records that were cut or changed ---------------------

TEST_F(BadInput, DamagedPasswordRecords) {
    // The record as a save stores it.
    writeFile(ws.path("clear.xml"), actionXml(ws, "", createTable + definitions));
    const Result saved =
        run(binary("brevanto-console"), {"save", "--action", ws.path("clear.xml")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    const int at = saved.out.indexOf("password='");
    ASSERT_GE(at, 0) << saved.out.toStdString();
    const QByteArray base64 = saved.out.mid(at + 10, saved.out.indexOf('\'', at + 10) - at - 10);
    const QByteArray record = QByteArray::fromBase64(base64);
    ASSERT_GE(record.size(), 28);
    ASSERT_FALSE(saved.out.contains(password));

    auto withRecord = [&](const QByteArray& text) {
        return actionXml(ws, "", createTable + definitions, "password='" + text + "'");
    };
    // The intact record loads: the cases below fail for their damage alone.
    const Result intact = runWith(withRecord(base64));
    ASSERT_EQ(intact.exitCode, 0) << intact.err.toStdString();
    ASSERT_EQ(databaseState(ws.db()), loaded->state) << "the same rows again";

    QByteArray altered = record;
    altered[20] = static_cast<char>(altered[20] ^ 0x5A);
    QByteArray longer = record;
    longer[0] = static_cast<char>(record.size() + 16);
    QByteArray shorter = record;
    shorter[0] = 27;
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"cut to half", record.left(record.size() / 2).toBase64()},
        {"a byte changed", altered.toBase64()},
        {"size beyond the record", longer.toBase64()},
        {"size below one block", shorter.toBase64()},
        {"not base64", "%%% not base64 %%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = runWith(withRecord(c.text));
        expectRefused(r, runFailed, QStringLiteral("FastLoad: the load of \"T\" failed"));
        EXPECT_FALSE(r.err.contains(password));
    }
}

}  // namespace
