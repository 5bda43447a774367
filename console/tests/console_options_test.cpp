/*
 * Hands argument lists to parseConsoleOptions and checks its two ways out: true with the options
 * filled in, or false with a reason in the error string. The first test reads back the command,
 * paths and switches of accepted lists. The second runs a table of refused lists and matches part
 * of the message.
 */
#include "console/console_options.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleOptions, ValidCommandLines) {
    ConsoleOptions o;
    QString error;
    ASSERT_TRUE(parseConsoleOptions({"save", "--action", "a.xml"}, &o, &error))
        << error.toStdString();
    EXPECT_EQ(o.command, ConsoleOptions::Command::save);
    EXPECT_EQ(o.actionPath, QStringLiteral("a.xml"));
    EXPECT_FALSE(o.plainTextPasswords);

    // A value may be joined with '=', as for --input, or follow as the next argument, as for
    // --action. A lone "-" counts as the value of --output.
    ASSERT_TRUE(parseConsoleOptions(
        {"run", "--input=in.csv", "--action", "a.xml", "--output", "-", "--plain-text-passwords",
         "--pass-through-only", "--no-db-writes", "--plugin", "p.so"},
        &o, &error))
        << error.toStdString();
    EXPECT_EQ(o.command, ConsoleOptions::Command::run);
    EXPECT_EQ(o.inputPath, QStringLiteral("in.csv"));
    EXPECT_EQ(o.outputPath, QStringLiteral("-"));
    EXPECT_EQ(o.pluginPath, QStringLiteral("p.so"));
    EXPECT_TRUE(o.plainTextPasswords && o.passThroughOnly && o.noDbWrites);

    ASSERT_TRUE(parseConsoleOptions({"--help"}, &o, &error));
    EXPECT_EQ(o.command, ConsoleOptions::Command::help);
    // Help wins over the command before it, and over the missing --action and --input.
    ASSERT_TRUE(parseConsoleOptions({"run", "-h"}, &o, &error));
    EXPECT_EQ(o.command, ConsoleOptions::Command::help);
}

TEST(ConsoleOptions, BadCommandLinesAreRefusedWithAReason) {
    struct Case {
        QStringList arguments;
        const char* reason;
    };
    // The last two cases lie on either side of the largest signed 64-bit number:
    // 9223372036854775807 still parses and is refused for exceeding the cap, one more does not fit
    // and is refused as no number.
    const Case cases[] = {
        {{}, "no command"},
        {{"load", "--action", "a"}, "unknown command 'load'"},
        {{"save"}, "needs --action"},
        {{"run", "--action", "a"}, "needs --input"},
        {{"save", "--action"}, "'--action' needs a value"},
        {{"save", "--action="}, "'--action' needs a value"},
        {{"save", "--action", "a", "--input", "b"}, "'--input' is not an option of 'save'"},
        {{"save", "--action", "a", "--no-db-writes"}, "not an option of 'save'"},
        {{"save", "--action", "a", "--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"save", "--action", "a", "extra"}, "unknown argument 'extra'"},
        {{"save", "--action", "a", "--action", "b"}, "given twice"},
        {{"save", "--action", "a", "--plain-text-passwords=1"}, "takes no value"},
        {{"run", "--action", "a", "--input", "b", "--skip-lines", "9223372036854775807"},
         "'--skip-lines' takes at most 1000000000000000 lines, not '9223372036854775807'"},
        {{"run", "--action", "a", "--input", "b", "--skip-lines", "9223372036854775808"},
         "'--skip-lines' needs a whole number from 0 up"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that a reason left by the case before cannot satisfy this one.
        ConsoleOptions o;
        QString error;
        EXPECT_FALSE(parseConsoleOptions(c.arguments, &o, &error))
            << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    EXPECT_TRUE(
        consoleUsage().contains(QLatin1String("brevanto-console run --action FILE --input FILE")));
}

}  // namespace
