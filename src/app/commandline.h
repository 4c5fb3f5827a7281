#pragma once

#include <QString>
#include <QStringList>

namespace lantira::commandline {

// What the command line asks for.
struct Options
{
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // The working folder given with --workdir; empty: the folder the program is started in.
    QString workdir;
    // --home: the personal working folder (see homeFolder), created when missing.
    bool home = false;
};

// A command line the program does not understand: exit code 2 and a hint to --help.
struct UsageError
{
    QString message;
};

// The arguments after the program's name, once Qt has taken its own (-platform, -style, ...).
Options parse(const QStringList &arguments);

// True when the arguments ask only for text (--help, --version): then no window may open.
bool asksForText(const QStringList &arguments);

// The --help text. The manual page is generated from it, so every line is for a reader.
QString usage();
// The --version text.
QString version();
// The line printed under a usage error.
inline const QString HelpHint = QStringLiteral("Справка: lantira --help");

// The personal working folder: $LANTIRA_HOME when set and not empty, otherwise ~/Лантира.
QString homeFolder();

// Makes the folder the options name the current one (creating the personal folder when missing);
// nothing to do without --workdir or --home. Throws Error when the folder cannot be used.
void enterWorkingFolder(const Options &options);

} // namespace lantira::commandline
