// The per-row path allocates nothing: skipped rows, loaded rows and rejected
// rows that are not logged, over many rows of a real load into the stand-in
// (which checks every record and stores nothing).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <new>

#include "writer/teradata_writer_test_peer.h"
#include "writer/tests/run_support.h"

namespace {
// Counts allocations of the thread that runs the rows only: the output
// reader and Qt's own threads allocate as they please.
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace testing_support;

namespace {

// Takes nothing it would have to copy.
class NullSink : public RowSink {
public:
    long rows = 0;
    void rowReady(const OneRow&) override { ++rows; }
};

TEST(Allocations, NoneOnThePerRowPath) {
    QTemporaryDir dir;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString db = dir.filePath(QStringLiteral("a.db"));
    QProcess addUser;
    addUser.start(bin + "/fastload-sim", {"--db", db, "--add-user", "u"});
    addUser.write("pw-alloc\n");
    addUser.closeWriteChannel();
    ASSERT_TRUE(addUser.waitForFinished(30000));
    ASSERT_EQ(addUser.exitCode(), 0) << addUser.readAllStandardError().toStdString();

    LogCapture log;
    GlobalParameters gp;
    auto writer = makeWriter(
        "<TeradataWriter tableName='A' login='u' password='pw-alloc' ep='0' writeAllRows='0' "
        "testCol='K' "
        "testValue='y' fastLoadPath='" +
            (bin + "/fastload-sim").toUtf8() + "' flOptions='--db " + db.toUtf8() +
            " --discard'><CreateTable>CREATE TABLE A (ID BIGINT, Q SMALLINT, P FLOAT, T "
            "VARCHAR(30), K CHAR(1))"
            "</CreateTable><Definitions><Def name='Q' len='2' t='4'/><Def name='T' len='30'/>"
            "<Def name='K' len='1'/></Definitions></TeradataWriter>",
        &gp);
    const std::vector<Column> columns = {{"ID", Kind::integer},
                                         {"Q", Kind::integer},
                                         {"P", Kind::floating},
                                         {"T", Kind::text},
                                         {"K", Kind::text}};
    VectorSource source;
    const int rowCount = 30000;
    for (int i = 0; i < rowCount; ++i) {
        // Every third row is skipped; every seventh is rejected (SMALLINT).
        const uint32_t q = i % 7 == 0 ? 40000u : static_cast<uint32_t>(i % 100);
        source.rows.push_back(makeRow(
            columns,
            {Value::num(static_cast<uint32_t>(i)), Value::num(q), Value::dbl(i * 0.5),
             Value::str(QStringLiteral("Grüße %1").arg(i)), Value::str(i % 3 == 0 ? "n" : "y")}));
    }
    NullSink sink;
    writer->connectInputPin(0, &source);
    writer->connectOutputPin(0, &sink);
    writer->setRunFunction();
    ASSERT_FALSE(writer->open());
    // Warm up: the first rows prepare the load and fill the warning budget.
    for (int i = 0; i < 2000; ++i)
        ASSERT_FALSE(writer->callRunFunction()) << log.joined().toStdString();
    ASSERT_GT(TeradataWriterTestPeer(*writer).recordSink().warningCount, 100)
        << "warnings no longer logged from here on";

    counting = true;
    long calls = 0;
    while (source.next < source.rows.size()) {
        ASSERT_FALSE(writer->callRunFunction());
        ++calls;
    }
    counting = false;
    const long counted = allocations;
    EXPECT_TRUE(writer->callRunFunction());  // end of input
    writer->close();

    EXPECT_EQ(counted, 0) << "allocations over " << calls << " rows";
    EXPECT_EQ(TeradataWriterTestPeer(*writer).recordSink().rowsIn, rowCount);
    EXPECT_GT(writer->rowsSkipped, 0);
    EXPECT_GT(writer->rowsWithErrors, 0);
    EXPECT_TRUE(log.contains(3, "FastLoad Process ExitCode=0")) << log.joined().toStdString();
}

}  // namespace
