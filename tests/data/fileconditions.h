#pragma once
// States a dealer's machine can put the database file in, made for real: a file
// or folder nothing can write to, another program holding a lock, a full disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing {

// Makes a file or folder unwritable for this process while it lives. Root passes
// over permission bits, so for root the immutable attribute is set instead
// (chattr +i: ext2/3/4, XFS, Btrfs; needs CAP_LINUX_IMMUTABLE); anyone else loses
// the write bits. ok() proves a write really fails; tests skip when it does not.
class Unwritable {
public:
    explicit Unwritable(const QString& path)
        : m_path(path)
    {
        if (::geteuid() == 0) {
            m_immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
        } else {
            m_permissions = QFile::permissions(path);
            m_chmod = QFile::setPermissions(path,
                m_permissions
                    & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther));
        }
    }
    ~Unwritable() { release(); }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    void release()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), m_path });
        if (m_chmod)
            QFile::setPermissions(m_path, m_permissions);
        m_immutable = m_chmod = false;
    }

    // A file does not open for writing; a folder takes no new file.
    bool ok() const
    {
        if (!m_immutable && !m_chmod)
            return false;
        if (QFileInfo(m_path).isDir()) {
            QFile probe(QDir(m_path).filePath(QStringLiteral("probe.tmp")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                return false;
            }
            return true;
        }
        QFile f(m_path);
        return !f.open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
    bool m_chmod = false;
};

// Another program's connection holding a lock on the file while it lives, taken
// by `begin`: "BEGIN EXCLUSIVE" keeps readers and writers out (the file is in
// rollback-journal mode), "BEGIN IMMEDIATE" only other writers.
class LockHolder {
public:
    LockHolder(const QString& path, const char* begin)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            m_locked = sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool isLocked() const { return m_locked; }
    void release()
    {
        if (m_db) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        m_locked = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};

// A small disk of its own (a tmpfs of `bytes`) mounted while it lives; needs
// root (CAP_SYS_ADMIN). fill() takes its space up to `leaveFree` bytes; ok()
// is false when it could not be mounted, and tests skip.
class FullDisk {
public:
    explicit FullDisk(qint64 bytes = 256 * 1024)
    {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // Writes a filler file until the disk refuses, then gives `leaveFree` bytes
    // back. True when the disk really said it was full.
    bool fill(qint64 leaveFree = 0)
    {
        const QByteArray name = QFile::encodeName(m_dir.filePath(QStringLiteral(".filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        qint64 size = 0;
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
            size += n;
        }
        const bool cut = ::ftruncate(fd, std::max<qint64>(0, size - leaveFree)) == 0;
        ::close(fd);
        return full && cut;
    }

    // The names in the disk's top folder, the filler left out.
    QStringList entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$)")));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace testing
