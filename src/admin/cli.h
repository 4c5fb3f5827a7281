#pragma once

#include <QStringList>

#include <iosfwd>

namespace lantira::admin {

struct Console
{
    std::istream &in;
    std::ostream &out;
    std::ostream &err;
    // Whether standard input and standard error are a terminal (a prompt, no echo, live progress).
    bool inputIsTerminal = false;
    bool errorIsTerminal = false;
};

// Exit codes of lantira-admin.
enum ExitCode { Success = 0, Failure = 1, WrongUsage = 2 };

// Runs one command line (without the program name).
int run(const QStringList &arguments, Console &console);

// The text that --help prints.
QString usage();

} // namespace lantira::admin
