#pragma once
// The command line: --data DIR, --help, --version. Read before any window, so
// that --help and --version work on a terminal without a desktop.
#include <QString>
#include <QStringList>

namespace shell {

struct StartOptions {
    enum class Action {
        Run, // start the program
        Help, // print helpText() and end
        Version, // print versionText() and end
        Refuse, // print `error` and helpText() to the error output, end with 2
    };
    Action action = Action::Run;
    QString dataFolder; // --data, as given; empty when not given
    QString error; // what was wrong on the command line, in Chinese
};

// `args` as the program got them (the first is the program itself). Qt's own
// options (-platform offscreen, -style Fusion, …) are left to Qt.
StartOptions parseStartOptions(const QStringList& args);

// What --help prints: the options by their English names, explained in Chinese.
QString helpText();
// What --version prints: the program and the version of its package.
QString versionText();

} // namespace shell
