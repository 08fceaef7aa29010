/*
 * Picks the folder where the shop's data lives and makes it when needed. chooseDataFolder tries
 * the folder given on the command line, then the program's own folder, then the user's folder;
 * only the chosen and user folders go through made(), which creates them and turns a failure into
 * a Chinese error in the result. A program folder is returned as it is, without being made or
 * checked further.
 */
#include "datafolder.h"

#include "data/connection.h"
#include "data/filesafety.h"
#include "pg/databasesetting.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

QString withSeparator(const QString& folder)
{
    // absoluteFilePath resolves a relative path against the current folder, and cleanPath drops a
    // trailing slash except on "/": "data/" run from /home/u gives "/home/u/data", then
    // "/home/u/data/".
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

// This process may make and remove files in `folder`: permission bits, the
// immutable attribute (which holds back root too) and a read-only mount.
bool canWriteIn(const QString& folder)
{
    // AT_EACCESS checks with the effective ids, and X_OK is needed besides W_OK to create or
    // remove entries in a folder; any failure, including a missing folder, counts as not writable.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The executable sits in the bin/ of a package's file tree.
bool isInstalledCopy(const QString& programFolder)
{
    const QDir bin(programFolder);
    return bin.dirName() == u"bin"_s && QFileInfo::exists(bin.filePath(u"../share/applications/carsales.desktop"_s));
}

bool holdsData(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(data::Connection::fileName()))
        || QFileInfo::exists(dir.filePath(pg::settingFileName()));
}

DataFolder made(DataPlace place, const QString& folder)
{
    DataFolder result { place, withSeparator(folder), {} };
    QString reason;
    if (!data::makeFolder(result.path, &reason))
        result.error = u"无法使用数据文件夹“%1”（%2）。"_s.arg(QDir::toNativeSeparators(result.path), reason);
    return result;
}

} // namespace

DataFolder chooseDataFolder(const QString& programFolder, const QString& chosen, const QString& userFolder)
{
    if (!chosen.isEmpty())
        return made(DataPlace::Chosen, chosen);
    const bool installed = isInstalledCopy(programFolder);
    if (!installed && (canWriteIn(programFolder) || holdsData(programFolder)))
        return { DataPlace::ProgramFolder, withSeparator(programFolder), {} };
    return made(DataPlace::UserFolder, userFolder);
}

QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"carsales"_s);
}

} // namespace shell
