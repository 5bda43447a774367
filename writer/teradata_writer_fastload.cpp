// The writer's side of FastLoad supervision: the command line, the start and
// its messages, the wait for the end, abort. The FastLoad child does the work.
#include <QDir>
#include <QFileInfo>

#include "contract/writer_errors.h"
#include "host/main_ui.h"
#include "platform/program_paths.h"
#include "writer/teradata_writer.h"
#include "writer/wipe.h"
#include "writer/writer_steps.h"

// The opening words of the errors the console reads back.
namespace errorwords = contract::errorword;

namespace {

constexpr uint32_t endPollMs = 500;

}  // namespace

StartAnswer TeradataWriter::startFastLoad(QString script) {
    // Said before FastLoad can drop anything.
    warnWhenTableIsNotCreatedAgain();
    // Split like a command line, but never handed to a shell: a quoted path
    // with blanks stays one word, and nothing in the settings is interpreted.
    QStringList words = QProcess::splitCommand(QStringLiteral("\"") + fastLoadPath +
                                               QStringLiteral("\" -i UTF8 -c UTF8 ") + flOptions);
    const QString program = words.isEmpty() ? QString() : words.takeFirst();
    const std::string programPath = program.toStdString();
    QByteArray bytes = script.toUtf8();
    // The filled-in script holds the password: only the bytes on their way to
    // FastLoad's standard input keep it, and only until they are written.
    wipeShared(script);
    script = QString();
    // FastLoad would start, fail to load its input module and notify exit,
    // and say so only in its own output.
    const QString companion = companionModulePath();
    if (!QFileInfo(companion).isFile()) {
        MainUI::addLog(MainUI::levelError,
                       QLatin1String(errorwords::companionMissing) + QStringLiteral(" \"") +
                           QDir::toNativeSeparators(companion) +
                           QStringLiteral("\" that FastLoad loads as its input module and "
                                          "notify exit is not there"));
        return StartAnswer::notStarted;
    }
    QString whyNot;
    fastLoad->setLoadTable(tableName);
    fastLoad->setHiddenText(password);
    const QString startedAs = QString::fromStdString(platform::startablePath(programPath));
    const StartAnswer answer =
        fastLoad->start(startedAs, words, std::move(bytes),
                        debug ? FastLoadOutput::logged : FastLoadOutput::dropped, &whyNot);
    if (answer == StartAnswer::notTied) {
        MainUI::addLog(MainUI::levelError,
                       QLatin1String(errorwords::cannotRunFastLoad) +
                           QStringLiteral(": it cannot be tied to this program (") + whyNot +
                           QStringLiteral("), so it could outlive it; it was ended before it ran"));
    } else if (answer == StartAnswer::notStarted) {
        // A cause that no start error names is said in the error line itself.
        const std::string caveat = platform::startablePathCaveat(programPath);
        MainUI::addLog(
            MainUI::levelError,
            QLatin1String(errorwords::cannotRunFastLoad) +
                QStringLiteral(": Check your path to \"FastLoad.exe\"") +
                (caveat.empty() ? QString()
                                : QStringLiteral(": ") + QString::fromStdString(caveat)));
        MainUI::addLog(
            MainUI::levelInfo,
            QStringLiteral("FastLoad: tried to start \"") + program +
                (startedAs == program ? QString() : QStringLiteral("\" as \"") + startedAs) +
                QStringLiteral("\": ") + whyNot);
    }
    return answer;
}

void TeradataWriter::stopOutputReader() { fastLoad->stopOutputReader(); }

EndWait TeradataWriter::waitForFastLoadEnd() {
    return fastLoad->waitForEnd(endPollMs, [this] {
        reachWriterStep(WriterStep::fastLoadEndPoll);
        return !runGoesOn();
    });
}

int TeradataWriter::fastLoadExitCode() { return fastLoad->exitCode(); }

void TeradataWriter::abort() {
    stopOutputReader();
    fastLoad->kill();
    // Under the FastLoad child's process lock, under which the ring also goes
    // at close.
    recordSink.wakeWriter();
}
