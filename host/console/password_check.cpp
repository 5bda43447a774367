#include "host/console/password_check.h"

#include <QTextStream>

// Saved once more in clear, from the same writer, an unreadable password
// shows as an empty password attribute (a password equal to the default is
// not written at all). The clear text stays in this function.
bool passwordIsUnreadable(const XMLNode& element, ActionItem& action, GlobalParameters& gp) {
    const char* attribute = element.getAttribute("password");
    if (attribute == nullptr || *attribute == '\0' || gp.plainTextPasswords != 0 ||
        xmltob(element.getAttribute("ep"), 1) == 0)
        return false;
    gp.plainTextPasswords = 1;
    QString clear;
    {
        QTextStream stream(&clear);
        action.save(stream, QString());
    }
    gp.plainTextPasswords = 0;
    const bool empty = clear.contains(QLatin1String(" password=''"));
    clear.fill(QLatin1Char(' '));
    return empty;
}

QString unreadablePasswordWarning() {
    return QStringLiteral(
        "the password attribute holds no stored password, so the action has an empty password; "
        "to store a password written in clear, add ep='0' beside it and run save");
}
