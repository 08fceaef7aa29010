#pragma once
// Where the shop's data lives: trfp.mdb, trfp.conf, 数据备份/ and 导出/. A copy of
// the program in a folder its user can write (a portable copy, the build folder)
// keeps them beside itself; an installed one keeps them in the user's data
// folder; `--data DIR` names another folder (a second disk, a share).
#include <QString>

namespace shell {

enum class DataPlace {
    ProgramFolder, // beside the executable
    UserFolder, // the user's data folder
    Chosen, // the folder given with --data
};

struct DataFolder {
    DataPlace place = DataPlace::ProgramFolder;
    QString path; // absolute, ends in a separator
    QString error; // why the folder cannot be used, in Chinese; empty when it can
    bool ok() const { return error.isEmpty(); }
};

// The folder of the data. `chosen` (--data; relative to the current folder)
// comes first and is made when missing. Otherwise the program folder, when this
// user can write it and it is no installed copy (an executable in bin/ beside the
// package's share/applications/carsales.desktop: root can write /usr/bin, but data
// does not belong there). A program folder that cannot be written but already
// holds trfp.mdb or trfp.conf keeps being used (a copy on a read-only share is
// looked at, not changed). Else `userFolder`. Folders made here are made 0700,
// missing ones above them too.
DataFolder chooseDataFolder(const QString& programFolder, const QString& chosen, const QString& userFolder);

// The user's data folder of the program: carsales/ in the user's data location
// (~/.local/share/carsales/, or under $XDG_DATA_HOME). Not the application's name
// (the task bar's title, with its version): the data stays where it is across
// versions.
QString userDataFolder();

} // namespace shell
