/*
 * Runs the admin tool on the process's standard streams and returns the result of run() as exit
 * status.
 */
#include "cli.h"

#include <QCoreApplication>

#include <iostream>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    lantira::admin::Console console{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                    isatty(STDERR_FILENO) == 1};
    return lantira::admin::run(QCoreApplication::arguments().mid(1), console);
}
