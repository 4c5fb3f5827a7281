#include "app/commandline.h"
#include "app/program.h"
#include "data/error.h"
#include "data/version.h"
#include "ui/skins.h"
#include "ui/uiresources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    namespace cl = lantira::commandline;
    // Help and version need no window system: answered before the application connects to one.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (cl::asksForText(raw)) {
        try {
            const cl::Options o = cl::parse(raw);
            if (o.action == cl::Options::Action::Help || o.action == cl::Options::Action::Version) {
                std::fputs(qUtf8Printable(o.action == cl::Options::Action::Help ? cl::usage() : cl::version()), stdout);
                return 0;
            }
        } catch (const cl::UsageError &e) {
            std::fputs(qUtf8Printable(QStringLiteral("lantira: %1\n%2\n").arg(e.message, cl::HelpHint)), stderr);
            return 2;
        }
    }

    // Qt's own dialogs write sizes and dates by the system locale: Russian unless the user's
    // environment already asks for it. Read once, when the application starts.
    lantira::Program::preferRussianLocale();
    QApplication app(argc, argv);
    // The name captions message boxes; no display name, which the desktop would append to every window caption.
    QApplication::setApplicationName(QStringLiteral("Лантира"));
    QApplication::setApplicationVersion(QStringLiteral(LANTIRA_VERSION));
    // Matches the desktop entry, so the desktop groups the windows under the menu's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.lantira.Lantira"));

    cl::Options options;
    try {
        options = cl::parse(QApplication::arguments().mid(1));
    } catch (const cl::UsageError &e) {
        std::fputs(qUtf8Printable(QStringLiteral("lantira: %1\n%2\n").arg(e.message, cl::HelpHint)), stderr);
        return 2;
    }

    lantira::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lantira.png")));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    lantira::Skins::apply(lantira::Skins::remembered());
    try {
        cl::enterWorkingFolder(options);
    } catch (const lantira::Error &e) {
        return lantira::Program::fail(e.message(), e.detail());
    }
    lantira::Program program;
    return program.run();
}
