#include "filesafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace data {
namespace {

constexpr qint64 kWriteBehind = 8 << 20;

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

// Renames `from` over `to` as replaceFile() does; 0 or the errno of the failure.
int replaceInto(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // The new file takes the mode of the one it replaces, or is private. A file
    // system without modes (a FAT stick) refuses chmod: the copy goes there all the same.
    struct stat old { };
    const bool replacing = ::stat(t.constData(), &old) == 0 && S_ISREG(old.st_mode);
    ::chmod(f.constData(), replacing ? (old.st_mode & 07777) : kFileMode);
    if (!syncFile(from))
        return errno ? errno : EIO;
    // rename(2) replaces the old file in one step: there is no moment without one.
    if (::rename(f.constData(), t.constData()) != 0)
        return errno;
    // The rename is done; a folder that does not sync keeps it all the same.
    syncFolder(QFileInfo(to).absolutePath());
    return 0;
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return u"无法写入文件“%1”（%2）。"_s.arg(QDir::toNativeSeparators(path), reason);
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
    case ENOTDIR:
        return u"文件或文件夹不存在"_s;
    case EISDIR:
        return u"同名的文件夹已存在"_s;
    case ENAMETOOLONG:
        return u"文件名太长"_s;
    case EMFILE:
    case ENFILE:
        return u"打开的文件太多"_s;
    case EIO:
        return u"磁盘读写出错"_s;
    default:
        // The C library's own texts are English.
        return u"系统错误 %1"_s.arg(err);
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
    const int err = replaceInto(from, to);
    if (err != 0 && error)
        *error = cannotWrite(to, fileErrorText(err));
    return err == 0;
}

bool makeFolder(const QString& folder, QString* reason)
{
    // The missing folders, the innermost first.
    QStringList missing;
    QFileInfo at(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    while (!at.exists() && !at.isSymLink()) {
        missing.prepend(at.absoluteFilePath());
        const QString up = at.absolutePath();
        if (up == at.absoluteFilePath())
            break;
        at = QFileInfo(up);
    }
    if (missing.isEmpty() && !at.isDir()) {
        if (reason)
            *reason = at.exists() ? fileErrorText(ENOTDIR) : fileErrorText(ENOENT);
        return false;
    }
    for (const QString& path : std::as_const(missing)) {
        const QByteArray p = QFile::encodeName(path);
        if (::mkdir(p.constData(), kFolderMode) != 0) {
            const int err = errno;
            if (err == EEXIST && QFileInfo(path).isDir())
                continue; // made meanwhile by someone else: left as it is
            if (reason)
                *reason = fileErrorText(err);
            return false;
        }
        // mkdir's mode passes through the umask; this one does not.
        ::chmod(p.constData(), kFolderMode);
    }
    return true;
}

SafeFileWrite::SafeFileWrite(const QString& target, const QString& temp)
    : m_target(QFileInfo(target).absoluteFilePath())
    , m_temp(temp.isEmpty() ? QString() : QFileInfo(temp).absoluteFilePath())
    , m_unique(temp.isEmpty())
{
}

SafeFileWrite::~SafeFileWrite()
{
    if (!m_committed)
        discard();
}

bool SafeFileWrite::failErrno(int err)
{
    return fail(fileErrorText(err ? err : EIO));
}

bool SafeFileWrite::fail(const QString& reason)
{
    m_failed = true;
    m_reason = reason;
    m_error = cannotWrite(m_target, reason);
    discard();
    return false;
}

bool SafeFileWrite::isTempName(const QString& fileName)
{
    // As open() makes it: "." + the target's name + "-XXXXXX.part".
    static const QRegularExpression temp(uR"(^\..+-[A-Za-z0-9]{6}\.part$)"_s);
    return temp.match(fileName).hasMatch();
}

bool SafeFileWrite::open()
{
    discard();
    if (m_unique)
        m_temp.clear();
    m_failed = m_committed = false;
    if (m_unique) {
        const QFileInfo t(m_target);
        QByteArray pattern = QFile::encodeName(t.absolutePath() + u"/."_s + t.fileName() + u"-XXXXXX.part"_s);
        // mkostemps makes the file 0600 under a name nobody else holds.
        m_fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
        if (m_fd < 0) {
            const int err = errno;
            m_temp.clear();
            return failErrno(err);
        }
        m_temp = QFile::decodeName(pattern);
    } else {
        removeWithJournal(m_temp);
        m_fd = ::open(QFile::encodeName(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (m_fd < 0)
            return failErrno(errno);
    }
    ::fchmod(m_fd, kFileMode);
    return true;
}

bool SafeFileWrite::write(const QByteArray& bytes)
{
    if (m_failed || m_fd < 0)
        return false;
    for (qsizetype put = 0; put < bytes.size();) {
        const ssize_t n = ::write(m_fd, bytes.constData() + put, size_t(bytes.size() - put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failErrno(n < 0 ? errno : ENOSPC);
        put += n;
    }
    return true;
}

bool SafeFileWrite::commit()
{
    if (m_failed || m_temp.isEmpty())
        return false;
    if (m_fd >= 0) {
        // A delayed write error (NFS, a full disk seen late) shows at fsync or close.
        const int synced = ::fsync(m_fd) == 0 ? 0 : errno;
        const int closed = ::close(m_fd) == 0 ? 0 : errno;
        m_fd = -1;
        if (synced != 0 && synced != EINVAL)
            return failErrno(synced);
        if (closed != 0)
            return failErrno(closed);
    }
    const int err = replaceInto(m_temp, m_target);
    if (err != 0)
        return failErrno(err);
    m_committed = true;
    return true;
}

void SafeFileWrite::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_committed && !m_temp.isEmpty())
        removeWithJournal(m_temp);
}

bool copyInBlocks(
    const QString& from, const QString& to, qint64 blockSize, const std::function<void()>& blockCopied, QString* error)
{
    const auto fail = [error](const QString& path, bool reading, int err) {
        if (error)
            *error = (reading ? u"无法读取文件“%1”（%2）。"_s : u"无法写入文件“%1”（%2）。"_s)
                         .arg(QDir::toNativeSeparators(path), fileErrorText(err));
        return false;
    };
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(from, true, errno);
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return fail(to, false, err);
    }
    if (blockCopied)
        blockCopied();
    // The kernel copies (copy_file_range) in chunks of 16 blocks; where it cannot,
    // the bytes go through a buffer. Progress is told per block all the same.
    const qint64 chunk = blockSize * 16;
    QByteArray buffer;
    bool kernelCopy = true;
    bool ok = true;
    qint64 told = 0;
    qint64 done = 0;
    for (;;) {
        ssize_t got = -1;
        if (kernelCopy) {
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(chunk), 0);
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false; // another file system or an old kernel
                continue;
            }
            if (got < 0 && errno != EINTR) {
                // copy_file_range does not say which side failed: ask the reading side.
                const int err = errno;
                char probe;
                ok = ::pread(in, &probe, 1, done) < 0 ? fail(from, true, errno) : fail(to, false, err);
                break;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(chunk);
            got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno != EINTR) {
                ok = fail(from, true, errno);
                break;
            }
            for (ssize_t put = 0; got > 0 && put < got;) {
                const ssize_t n = ::write(out, buffer.constData() + put, size_t(got - put));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    ok = fail(to, false, errno);
                    break;
                }
                put += n;
            }
            if (!ok)
                break;
        }
        if (got < 0)
            continue; // interrupted
        if (got == 0)
            break;
        // The disk starts writing what is copied at once, not all of it at the
        // final sync: the copy and the writing overlap.
        if (done / kWriteBehind != (done + got) / kWriteBehind)
            ::sync_file_range(out, (done / kWriteBehind) * kWriteBehind, kWriteBehind, SYNC_FILE_RANGE_WRITE);
        done += got;
        for (; blockCopied && told + blockSize <= done; told += blockSize)
            blockCopied();
    }
    if (ok && blockCopied && told < done)
        blockCopied(); // the last, partly filled block
    ::close(in);
    if (::close(out) != 0 && ok)
        ok = fail(to, false, errno);
    if (!ok)
        QFile::remove(to);
    return ok;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + u"-journal"_s);
}

qint64 CheckedDevice::writeData(const char* data, qint64 size)
{
    if (m_failed || !m_out.write(QByteArray::fromRawData(data, size))) {
        m_failed = true;
        return -1;
    }
    m_tail.append(data, size);
    if (m_tail.size() > 64)
        m_tail.remove(0, m_tail.size() - 64);
    return size;
}

} // namespace data
