// A stand-in plug-in for the console's tests: the two entry points and an
// action of the writer's type name whose behaviour its element chooses.
//   label='...'  written back by save
//   blockAt='N'  the N-th row waits until abort
//   failAt='N'   the N-th row ends the run with an error
//   loaded='1'   close logs the writer's long report: every row loaded
// The status of each row (its number modulo 3) is set after the row is
// emitted, as the real writer does for loaded rows.
#include <QObject>
#include <QPointer>
#include <QTextStream>
#include <condition_variable>
#include <mutex>

#include "contract/load_report.h"
#include "host/action_item.h"
#include "host/brevanto_plugin_interface.h"
#include "host/main_ui.h"
#include "host/plugin_verification.h"

#if defined(__linux__)
#include <sys/prctl.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Whether a crash of the host process would write its memory out: Linux
// its dumpable flag, Windows whether the crash report is left on.
int hostDumpable() {
#if defined(__linux__)
    // The kernel's own value is passed on: 0 means no core dump, and a failed call gives -1, the
    // same as a platform without a check.
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
#elif defined(_WIN32)
    // The flag suppresses the crash report, so a set flag maps to 0 and a clear one to 1, in line
    // with the Linux sense.
    return (GetErrorMode() & SEM_NOGPFAULTERRORBOX) != 0 ? 0 : 1;
#else
    return -1;
#endif
}

void log(int level, const QString& text) { MainUI::addLog(level, QStringLiteral("fake: ") + text); }

// An object made from an action's element goes through open, then runRow row by row, then close;
// abort may come from another thread while runRow waits. The counter and the status cell are
// shared by these steps.
class FakeWriter : public ActionItem {
public:
    // Missing attributes give an empty label and zeros. Rows are counted from 1, so a blockAt or
    // failAt of 0 matches no row.
    FakeWriter(XMLNode node, GlobalParameters* gp)
        : ActionItem(node, gp),
          label(QString::fromUtf8(xmltoa(node.getAttribute("label"), ""))),
          blockAt(xmltoi(node.getAttribute("blockAt"), 0)),
          failAt(xmltoi(node.getAttribute("failAt"), 0)),
          reportsLoad(xmltob(node.getAttribute("loaded"), 0) != 0) {}

    const char* getTypeName() const override { return "TeradataWriter"; }

    // The attributes are added to what saveAI has written, and the element is closed here. A null
    // globalParameters, as in an object from create, is written as plain='0'.
    void save(QTextStream& stream, const QString& text) override {
        saveAI(stream, text, 2.08);
        ToXMLStringTool tool;
        if (!label.isEmpty()) stream << " label='" << tool.toXML(label.toUtf8().constData()) << "'";
        stream << " plain='"
               << (globalParameters && globalParameters->plainTextPasswords ? "1" : "0") << "'/>\n";
    }

    ActionItem* createFromXML(XMLNode node, GlobalParameters* gp) override {
        return new FakeWriter(node, gp);
    }

    // Needs globalParameters, unlike save. A refused database write is told in three places: the
    // log, the run state and errorFlag, along with the return value 1.
    char open() override {
        rows = 0;
        QString reason;
        if (globalParameters->canWriteDB(&reason) != GlobalParameters::dbWritesAllowed) {
            MainUI::addLog(MainUI::levelError, reason);
            globalParameters->runState = GlobalParameters::runStateError;
            errorFlag = 1;
            return 1;
        }
        log(MainUI::levelInfo, "open");
        log(MainUI::levelInfo, QStringLiteral("dumpable=%1").arg(hostDumpable()));
        return 0;
    }

    void setRunFunction() override { runFunction = static_cast<RunFunction>(&FakeWriter::runRow); }

    // Takes one input row and emits at most one. Returns true at the end of input, after a
    // failure, after an abort and, with passThroughOnly set, after an emitted row; otherwise
    // false.
    bool runRow() {
        OneRow* row = getNextRowFromInPin(0);
        if (row == nullptr) {
            log(MainUI::levelInfo, QStringLiteral("end of input after %1 rows").arg(rows));
            return true;
        }
        // Counted before the failure check, so a failing row is in the count but is not emitted:
        // with failAt='2', one row goes out and close logs rows=2.
        ++rows;
        if (rows == failAt) {
            log(MainUI::levelError, "failing");
            globalParameters->runState = GlobalParameters::runStateError;
            errorFlag = 1;
            return true;
        }
        OneRow* out = getOutputRowForOutputPin(0);
        // The layout is set up once, on the first row: the input's columns plus STATUS at index
        // nCol. That cell points at the member status, so later rows need no new pointer for it.
        if (rows == 1) {
            out->copyFrom(*row);
            out->setNumberOfColumns(row->nCol + 1);
            out->setColName(row->nCol, "STATUS");
            out->setMetaType(row->nCol, MetaInfo(MetaInfo::Integer, -1));
            out->getAllColForWrite()[row->nCol] = reinterpret_cast<char*>(&status);
        }
        // Copies pointers, not text, and stops before the STATUS column, which keeps its address.
        for (int i = 0; i < row->nCol; ++i) out->getAllColForWrite()[i] = row->cols[i];
        setRowReadyForOutput(0);
        // The row already handed over sees this value through its pointer. Rows 1, 2 and 3 get 1,
        // 2 and 0.
        status = static_cast<uint32_t>(rows % 3);
        if (rows == blockAt) {
            log(MainUI::levelInfo, "waiting for abort");
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers an abort that came before the wait, which would otherwise be
            // missed, and wake-ups without one.
            woken.wait(lock, [this] { return aborted; });
            return true;
        }
        return globalParameters->passThroughOnly != 0;
    }

    void abort() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so that runRow cannot check the flag and fall asleep between
            // this change and the notification.
            aborted = true;
        }
        woken.notify_all();
        log(MainUI::levelInfo, "abort");
    }

    char close() override {
        log(MainUI::levelInfo, QStringLiteral("close runState=%1 rows=%2")
                                   .arg(globalParameters->runState.load())
                                   .arg(rows));
        if (reportsLoad) {
            contract::LoadFigures f;
            // Three rows read give 3 for rows in, sent, read and loaded, and 0 for the losses, so
            // the report adds up to a clean load.
            f.rowsIn = f.rowsSent = f.recordsRead = f.recordsLoaded = rows;
            f.rowsSkipped = f.rowsWithErrors = 0;
            f.errorTable1Rows = f.errorTable2Rows = 0;
            f.exitCode = 0;
            const QString report = QString::fromStdString(contract::encodeLongReport("T", f));
            // Logged without the "fake: " prefix, so the entry begins as the encoder wrote it.
            MainUI::addLog(MainUI::levelInfo, report);
        }
        return 0;
    }

private:
    QString label;
    int blockAt;
    int failAt;
    bool reportsLoad;
    int rows = 0;
    uint32_t status = 0;
    std::mutex mutex;
    std::condition_variable woken;
    bool aborted = false;
};

}  // namespace

class FakeConsolePlugin : public QObject, public BrevantoPluginInterface {
    Q_OBJECT
    Q_INTERFACES(BrevantoPluginInterface)
public:
    ActionItem* create(int actionIndex, char) override {
        // The object has no settings and no globalParameters; createFromXML makes the one that can
        // be opened.
        return actionIndex == 0 ? new FakeWriter(XMLNode::emptyNode(), nullptr) : nullptr;
    }
    void reserved2() override {}
    double getVersion() override { return 1.0; }
    void* reserved4() override { return nullptr; }
    void* reserved5() override { return nullptr; }
    void* reserved6(XMLNode) override { return nullptr; }
};

extern "C" Q_DECL_EXPORT QObject* qt_plugin_instance() {
    // A QPointer turns null when its object is deleted, so a later call makes a new instance
    // instead of returning a dangling pointer.
    static QPointer<QObject> instance;
#if defined(FAKE_PLUGIN_PLAIN_OBJECT)
    // This build loads a QObject without the plug-in interface, for which a qobject_cast to it
    // gives null.
    if (!instance) instance = new QObject;
#else
    if (!instance) instance = new FakeConsolePlugin;
#endif
    return instance;
}

extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data() {
#if defined(FAKE_PLUGIN_FOREIGN_BUILD)
    // A fixed text, so this build reports the same foreign version and build key on whatever
    // platform it is compiled.
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=false\n"
           "buildkey=Windows x64 msvc release full-config";
#else
    return BREVANTO_PLUGIN_VERIFICATION_DATA;
#endif
}

#include "fake_plugin.moc"
