#pragma once
// The writer's settings as the action's element carries them: each one's
// attribute name, kind and default, and which hold a secret. The writer reads
// and saves its element by this table (writer/teradata_writer_settings.cpp
// binds each row to its member and refuses to build when they disagree); the
// console, which never includes the writer, checks an element's names and
// reads the few values it needs by the same rows. A new setting is one row
// here. Plain C++, no Qt.
#include <cstddef>
#include <cstdint>

namespace contract {

struct Setting {
    enum Kind {
        text,
        number,
        flag,
        // Read and saved by code of its own: the default is the build's, and
        // the stored form may be scrambled (passwordFormAttribute says).
        password,
        // Read and saved by code of its own: a fallback to the per-user
        // store, always saved.
        path,
    };
    const char* name;
    Kind kind;
    const char* textDefault;  // text: the default; others: ""
    int32_t numberDefault;
    bool flagDefault;
    bool secret;  // never logged or shown
};

namespace setting {

constexpr Setting textSetting(const char* name, const char* byDefault) {
    return {name, Setting::text, byDefault, 0, false, false};
}
constexpr Setting numberSetting(const char* name, int32_t byDefault) {
    return {name, Setting::number, "", byDefault, false, false};
}
constexpr Setting flagSetting(const char* name, bool byDefault) {
    return {name, Setting::flag, "", 0, byDefault, false};
}

inline constexpr Setting login = textSetting("login", "tduser");
inline constexpr Setting password = {"password", Setting::password, "", 0, false, true};
inline constexpr Setting tdPID = textSetting("tdPID", "127.0.0.1");
inline constexpr Setting tableName = textSetting("tableName", "");
inline constexpr Setting maxSession = numberSetting("maxSession", 0);
inline constexpr Setting minSession = numberSetting("minSession", 1);
inline constexpr Setting memoryBufferSize = numberSetting("memoryBufferSize", 1);
inline constexpr Setting maxStringLength = numberSetting("maxStringLength", 1000);
inline constexpr Setting writeAllRows = flagSetting("writeAllRows", true);
inline constexpr Setting writeAllColumns = flagSetting("writeAllColumns", true);
inline constexpr Setting checkColumnNames = flagSetting("checkColumnNames", true);
inline constexpr Setting testCol = textSetting("testCol", "");
inline constexpr Setting testValue = textSetting("testValue", "");
inline constexpr Setting castChar = numberSetting("castChar", 0);
inline constexpr Setting castNumber = numberSetting("castNumber", 0);
inline constexpr Setting castFloat = numberSetting("castFloat", 0);
inline constexpr Setting outputScript = flagSetting("outputScript", false);
inline constexpr Setting debug = flagSetting("debug", false);
inline constexpr Setting flOptions = textSetting("flOptions", "");
inline constexpr Setting statusName = textSetting("statusName", "FASTLOAD_STATUS");
inline constexpr Setting fastLoadPath = {"fastLoadPath", Setting::path, "", 0, false, false};

}  // namespace setting

// Every setting, in the order in which save writes them.
inline constexpr const Setting* settings[] = {
    &setting::login,
    &setting::password,
    &setting::tdPID,
    &setting::tableName,
    &setting::maxSession,
    &setting::minSession,
    &setting::memoryBufferSize,
    &setting::maxStringLength,
    &setting::writeAllRows,
    &setting::writeAllColumns,
    &setting::checkColumnNames,
    &setting::testCol,
    &setting::testValue,
    &setting::castChar,
    &setting::castNumber,
    &setting::castFloat,
    &setting::outputScript,
    &setting::debug,
    &setting::flOptions,
    &setting::statusName,
    &setting::fastLoadPath,
};
inline constexpr size_t settingCount = sizeof settings / sizeof settings[0];

// Whether the password attribute holds the scrambled form ('1', the default
// when the host scrambles) or the plain text ('0'): read with the password.
inline constexpr char passwordFormAttribute[] = "ep";

// The child elements the writer reads, and the attributes of each Def in
// Definitions.
inline constexpr char scriptElement[] = "Script";
inline constexpr char createTableElement[] = "CreateTable";
inline constexpr char columnsElement[] = "Columns";
inline constexpr char definitionsElement[] = "Definitions";
inline constexpr const char* childElements[] = {scriptElement, createTableElement, columnsElement,
                                                definitionsElement};
inline constexpr char definitionName[] = "name";
inline constexpr char definitionLength[] = "len";
inline constexpr char definitionType[] = "t";
inline constexpr const char* definitionAttributes[] = {definitionName, definitionLength,
                                                       definitionType};

}  // namespace contract
