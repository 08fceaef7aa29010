#include "filesafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace data {
namespace {

bool syncPath(const QString& path, int flags)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString fileErrorText(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return u"磁盘空间不足"_s;
    case EACCES:
    case EPERM:
        return u"没有访问权限"_s;
    case EROFS:
        return u"磁盘只读，不允许写入"_s;
    case ENOENT:
        return u"文件或文件夹不存在"_s;
    case EIO:
        return u"磁盘读写出错"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool syncFile(const QString& path)
{
    return syncPath(path, O_RDONLY);
}

bool syncFolder(const QString& folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    const auto fail = [&](int err) {
        if (error)
            *error = u"无法写入文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(to), fileErrorText(err));
        return false;
    };
    if (!syncFile(from))
        return fail(errno);
    // rename(2) replaces the old file in one step: there is no moment without one.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(errno);
    // The rename is done; a folder that does not sync keeps it all the same.
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool copyInBlocks(const QString& from, const QString& to, qint64 blockSize, const std::function<void()>& blockCopied,
    QString* error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error)
            *error = u"无法读取文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(from), fileErrorText(errno));
        return false;
    }
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        if (error)
            *error = u"无法写入文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(to), fileErrorText(err));
        return false;
    }
    if (blockCopied)
        blockCopied();
    QByteArray buffer(blockSize, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = u"无法读取文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(from), fileErrorText(errno));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                if (error)
                    *error = u"无法写入文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(to), fileErrorText(errno));
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
        if (blockCopied)
            blockCopied();
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        if (error)
            *error = u"无法写入文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(to), fileErrorText(errno));
        ok = false;
    }
    if (!ok)
        QFile::remove(to);
    return ok;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + u"-journal"_s);
}

} // namespace data
