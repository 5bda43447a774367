#pragma once
// The FastLoad script: the user's template with its placeholders filled from
// the settings, the column plan's texts and the notify exit's text. Plain
// functions of their inputs: nothing is logged here.
#include <QString>
#include <cstdint>
#include <optional>

#include "writer/column_plan.h"

// Exactly the settings that the script reads.
struct ScriptSettings {
    QString Script;
    int32_t maxSession = 0;
    int32_t minSession = 0;
    QString tdPID;
    QString login;
    QString tableName;
    QString CreateTable;
    QString password;
    bool outputScript = false;
};

struct FastLoadScript {
    // What FastLoad reads, the password in it.
    QString text;
    // The entry to log when outputScript is on: the script before "<Notify>"
    // and "<Password>" are filled, so the password is never in it.
    std::optional<QString> echo;
};

// `notifyText` is what goes between the NOTIFY statement's double quotes (the
// mapping's size and name); `companionPath` the companion library's path, used
// in the DEFINE and in the NOTIFY statement.
FastLoadScript fastLoadScript(const ScriptSettings& settings, const ColumnPlan& plan,
                              const QString& notifyText, const QString& companionPath);

// False when the password holds a ';' or a line break and the script puts it
// anywhere: the LOGON line ends there, and its tail would be read as a
// command.
bool passwordFitsLogonLine(const ScriptSettings& settings);

// The warning to log when CreateTable is empty and the script drops the
// target table with nothing to create it again (FastLoad would drop the table
// and then fail to load it); empty when there is nothing to say.
QString tableNotCreatedAgainWarning(const ScriptSettings& settings);
