#include "console/password_check.h"

#include <QTextStream>

#include "contract/settings.h"

namespace {

// The clear text also passes through the stack buffers of the stream and of
// the text conversions below this frame; they are overwritten before the
// check returns, so that no copy of the password outlives it there.
[[gnu::noinline]] void overwriteStackBelow() {
    volatile char area[64 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

// Far more than any element holds: the text never grows, so no larger copy
// of it is made and none is left behind in memory given up.
constexpr qsizetype reservedLength = 1 << 20;

}  // namespace

// Saved once more in clear, from the same writer, an unreadable password
// shows as an empty password attribute (a password equal to the default is
// not written at all). The clear text stays in this function.
bool passwordIsUnreadable(const XMLNode& element, ActionItem& action, GlobalParameters& gp) {
    const char* attribute = element.getAttribute(contract::setting::password.name);
    if (attribute == nullptr || *attribute == '\0' || gp.plainTextPasswords != 0 ||
        xmltob(element.getAttribute(contract::passwordFormAttribute), 1) == 0)
        return false;
    gp.plainTextPasswords = 1;
    QString clear;
    clear.reserve(reservedLength);
    {
        QTextStream stream(&clear);
        action.save(stream, QString());
    }
    gp.plainTextPasswords = 0;
    const bool empty = clear.contains(
        QLatin1Char(' ') + QLatin1String(contract::setting::password.name) + QLatin1String("=''"));
    clear.fill(QLatin1Char(' '));
    overwriteStackBelow();
    return empty;
}

QString unreadablePasswordWarning() {
    return QStringLiteral(
        "the password attribute holds no stored password, so the action has an empty password; "
        "to store a password written in clear, add ep='0' beside it and run save");
}
