/*
 * Turns the arguments into Options, and Options into the process's current folder. parse() only
 * reads the arguments and throws UsageError for a line it does not accept; enterWorkingFolder()
 * then works on the file system and throws Error when the folder cannot be used. An empty workdir
 * stands for "not given" in both, so parse() has to keep empty names out.
 */
#include "commandline.h"

#include "data/error.h"
#include "data/version.h"

#include <QDir>
#include <QFileInfo>

namespace lantira::commandline {

namespace {

const QString WorkdirOption = QStringLiteral("--workdir");

} // namespace

// Scans without checking the other arguments, so it never throws UsageError and answers true even
// where parse() would reject the line.
bool asksForText(const QStringList &arguments)
{
    for (const QString &a : arguments)
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("--version"))
            return true;
    return false;
}

Options parse(const QStringList &arguments)
{
    Options o;
    // Counts by index because --workdir may take the following argument as its value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.action = Options::Action::Help;
        } else if (a == QLatin1String("--version")) {
            // Help wins over version in either order: a later --help overwrites Version, and this
            // test keeps a later --version from overwriting Help.
            if (o.action != Options::Action::Help)
                o.action = Options::Action::Version;
        } else if (a == QLatin1String("--home")) {
            o.home = true;
        } else if (a == WorkdirOption || a.startsWith(WorkdirOption + QLatin1Char('='))) {
            QString dir;
            if (a == WorkdirOption) {
                if (i + 1 >= arguments.size())
                    throw UsageError{QStringLiteral("После --workdir нужно имя папки.")};
                // Stepping i here keeps the loop from reading the folder name as an option of its
                // own.
                dir = arguments.at(++i);
            } else {
                // The name starts after the equals sign: "--workdir=/srv/x" is cut at 10 (9
                // characters plus the sign), leaving "/srv/x".
                dir = a.mid(WorkdirOption.size() + 1);
            }
            // Catches both "--workdir=" and an empty separate argument; stored as empty, either
            // would look like no option at all.
            if (dir.isEmpty())
                throw UsageError{QStringLiteral("Имя рабочей папки не может быть пустым.")};
            o.workdir = dir;
        } else {
            throw UsageError{QStringLiteral("Неизвестный параметр «%1».").arg(a)};
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (o.home && !o.workdir.isEmpty())
        throw UsageError{QStringLiteral("Параметры --workdir и --home нельзя указывать вместе.")};
    return o;
}

QString usage()
{
    return QStringLiteral(
        "Использование: lantira [--workdir ПАПКА | --home]\n"
        "\n"
        "Программа «Лантира»: мероприятия организации по разделам, задачи сотрудникам и отчёты о\n"
        "выполнении с приложенными документами. Руководитель заводит мероприятия и проверяет\n"
        "отчёты, исполнитель видит свои задачи и прикладывает отчёты.\n"
        "\n"
        "Все данные — одна база: файл res.dat в рабочей папке или база на сервере PostgreSQL.\n"
        "Программа базу не создаёт: пустую создаёт «lantira-admin init», демонстрационную —\n"
        "«lantira-admin demo». Несколько копий программы могут работать с одной базой одновременно.\n"
        "\n"
        "Какая база: адрес из переменной LANTIRA_DATABASE, иначе из файла lantira.ini в рабочей\n"
        "папке, иначе файл res.dat в ней. lantira.ini для сервера:\n"
        "  [database]\n"
        "  url=postgresql://ИМЯ@СЕРВЕР:5432/БАЗА\n"
        "Пароль в адрес не пишется: его берёт библиотека PostgreSQL из ~/.pgpass (права 600)\n"
        "или из файла, названного в PGPASSFILE.\n"
        "\n"
        "Параметры:\n"
        "  --workdir ПАПКА   рабочая папка с базой res.dat; без этого параметра рабочая папка —\n"
        "                    та, из которой программа запущена\n"
        "  --home            рабочая папка — $LANTIRA_HOME, а если переменная не задана, ~/Лантира;\n"
        "                    недостающая папка создаётся (так программу запускает меню рабочего стола)\n"
        "  -h, --help        показать эту справку и выйти\n"
        "  --version         показать версию программы и выйти\n"
        "\n"
        "Переменные окружения:\n"
        "  LANTIRA_HOME      рабочая папка для --home\n"
        "  LANTIRA_DATABASE  база вместо lantira.ini и res.dat: путь к файлу или адрес\n"
        "                    postgresql://ИМЯ@СЕРВЕР:ПОРТ/БАЗА\n"
        "  PGPASSFILE        файл паролей сервера вместо ~/.pgpass\n"
        "\n"
        "Коды завершения: 0 — успех, 1 — ошибка при запуске, 2 — неверный вызов.\n"
        "\n"
        "См. также: lantira-admin --help\n");
}

QString version()
{
    // LANTIRA_VERSION must be a macro for a string literal, because QStringLiteral builds its data
    // at compile time.
    return QStringLiteral("lantira %1\n").arg(QStringLiteral(LANTIRA_VERSION));
}

QString homeFolder()
{
    const QString set = qEnvironmentVariable("LANTIRA_HOME");
    // A relative value is resolved against the current folder at the time of the call: in /srv,
    // "a/../b" gives /srv/b. After the folder changes, the same value can name another place.
    if (!set.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(set));
    return QDir::home().filePath(QStringLiteral("Лантира"));
}

void enterWorkingFolder(const Options &options)
{
    QString dir = options.workdir;
    if (options.home) {
        // A plain file under this name passes the existence test, so nothing is created and the
        // isDir() check below reports it.
        dir = homeFolder();
        // The first start from the menu makes the folder the person will keep the database in.
        if (!QFileInfo::exists(dir) && !QDir().mkpath(dir))
            throw Error(QStringLiteral("Не удалось создать рабочую папку «%1».").arg(QDir::toNativeSeparators(dir)));
    }
    if (dir.isEmpty())
        return;
    const QFileInfo info(dir);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    if (!info.exists())
        throw Error(QStringLiteral("Рабочая папка «%1» не найдена.").arg(shown));
    if (!info.isDir())
        throw Error(QStringLiteral("«%1» — не папка; рабочей может быть только папка.").arg(shown));
    if (!QDir::setCurrent(info.absoluteFilePath()))
        throw Error(QStringLiteral("В рабочую папку «%1» нельзя перейти: нет доступа.").arg(shown));
}

} // namespace lantira::commandline
