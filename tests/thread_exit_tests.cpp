// Threads that we start end without leaving Qt's thread-local state behind.
//
// With MinGW-w64's emulated thread-local storage, a thread's thread_local
// objects live in blocks that the emulation frees from a thread-exit key
// destructor of winpthreads; the destructors of those objects run from
// another key, created later and so run later: on freed storage. Qt6Core
// has such objects of its own (QRegularExpression's JIT stack, one per
// thread that matched), so its destructor can fault inside winpthreads' key
// cleanup; the fault leaves winpthreads' key lock held and the process then
// hangs in ExitProcess. The toolchain cannot run those destructors in time,
// so the threads we start must not make such objects.
//
// The check runs in children of this program (re-launched with a mode) under
// Wine's heap checking, which fills freed blocks, so that every destructor
// that runs on freed storage faults rather than only now and then. A
// vectored handler counts access violations on threads whose body has ended;
// the child then ends with TerminateProcess, since a fault there leaves a
// lock held that ExitProcess would wait for.
#include <gtest/gtest.h>
#include <windows.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "host/main_ui.h"
#include "writer/fastload_output_reader.h"

namespace {

constexpr int threadsPerChild = 20;
constexpr const char* childFlag = "--thread-exit-child";
constexpr const char* printerFlag = "--print-notice";
constexpr const char* noticeLine = "**** 10:11:12 Table 'T' holds 3 rows, which DROP TABLE removes";

// ---- the child's side

std::mutex endedMutex;
std::set<DWORD> endedThreads;  // threads whose body has returned
std::atomic<int> exitFaults{0};

void bodyEnded() {
    std::lock_guard<std::mutex> lock(endedMutex);
    endedThreads.insert(::GetCurrentThreadId());
}

LONG CALLBACK countExitFault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        std::lock_guard<std::mutex> lock(endedMutex);
        if (endedThreads.count(::GetCurrentThreadId()) > 0) exitFaults.fetch_add(1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The writer's own reader, told when its body is done.
class MarkedReader : public FastLoadOutputReader {
public:
    using FastLoadOutputReader::FastLoadOutputReader;

protected:
    void run() override {
        FastLoadOutputReader::run();
        bodyEnded();
    }
};

// One load's worth of the output reader: a child that prints the stand-in's
// row-count line, read through the writer's reader thread until the notice is
// told. Returns the notices told.
int readOnce(const QString& self, QSemaphore& told) {
    QProcess process;
    process.start(self, {QString::fromLatin1(printerFlag)});
    if (!process.waitForStarted()) return 0;
    QMutex processMutex;
    auto* reader = new MarkedReader(&process, &processMutex, FastLoadOutput::dropped,
                                    QThread::currentThread(), QStringLiteral("T"));
    process.moveToThread(reader);
    reader->start();
    // The printer ends once its line is out; far longer than that means the
    // notice never came, which the caller reports as too few told.
    const int got = told.tryAcquire(1, 60000) ? 1 : 0;
    reader->requestStop();
    reader->wait();
    delete reader;
    process.waitForFinished();
    return got;
}

int runChild(const char* mode) {
    int argc = 1;
    char name[] = "thread_exit_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ::AddVectoredExceptionHandler(1, countExitFault);
    int done = 0;
    if (std::strcmp(mode, "reader") == 0) {
        QSemaphore told;
        MainUI::setLogSink([&told](int, const QString& text) {
            if (text.contains(QLatin1String("holds 3 rows; this load replaces it"))) told.release();
        });
        for (int i = 0; i < threadsPerChild; ++i)
            done += readOnce(QCoreApplication::applicationFilePath(), told);
    } else if (std::strcmp(mode, "regex") == 0) {
        // What the reader did before it read the line by hand.
        for (int i = 0; i < threadsPerChild; ++i) {
            std::atomic<bool> matched{false};
            QThread* thread = QThread::create([&matched] {
                static const QRegularExpression notice(
                    QStringLiteral("^\\*\\*\\*\\* \\d\\d:\\d\\d:\\d\\d Table '(.+)' holds (\\d+)"));
                matched = notice.match(QString::fromLatin1(noticeLine)).hasMatch();
                bodyEnded();
            });
            thread->start();
            thread->wait();
            delete thread;
            if (matched) ++done;
        }
    }
    std::printf("threads=%d done=%d exitFaults=%d\n", threadsPerChild, done, exitFaults.load());
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 0);
    return 0;
}

// ---- the test's side

struct ChildCounts {
    int threads = -1;
    int done = -1;
    int exitFaults = -1;
};

ChildCounts runInChild(const char* mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Wine fills freed heap blocks when its heap warnings are on.
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("warn+heap"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childFlag), QString::fromLatin1(mode)});
    EXPECT_TRUE(child.waitForFinished(300000)) << mode;
    const QByteArray out = child.readAllStandardOutput();
    ChildCounts counts;
    if (std::sscanf(out.constData(), "threads=%d done=%d exitFaults=%d", &counts.threads,
                    &counts.done, &counts.exitFaults) != 3)
        ADD_FAILURE() << "child " << mode << " said: " << out.constData();
    return counts;
}

// The detector's own check: Qt's regular expressions on threads of ours fault
// as the threads end (the hang's cause), and the child sees it.
TEST(ThreadExit, QtRegularExpressionsOnAThreadFaultAsItEnds) {
    // Windows itself has no such switch; there the freed blocks keep what they
    // held, and a destructor on them faults only now and then.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
        GTEST_SKIP() << "freed blocks are filled under Wine only";
    const ChildCounts c = runInChild("regex");
    EXPECT_EQ(c.done, c.threads);
    EXPECT_GT(c.exitFaults, 0);
}

TEST(ThreadExit, TheOutputReaderTellsANoticeAndEndsCleanly) {
    const ChildCounts c = runInChild("reader");
    EXPECT_EQ(c.done, c.threads);
    EXPECT_EQ(c.exitFaults, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], printerFlag) == 0) {
        std::printf("0004 DROP TABLE T;\n%s\n**** 10:11:12 Table 'T' has been dropped\n",
                    noticeLine);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], childFlag) == 0) return runChild(argv[2]);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
