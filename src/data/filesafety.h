#pragma once
// Putting a finished file in place so that a power cut or a kill at any moment
// leaves either the old file or the new one, never neither.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace data {

// Forces a file's content to the disk.
bool syncFile(const QString& path);
// Forces a folder's entries to the disk, so that a rename in it is kept.
bool syncFolder(const QString& folder);
// Syncs `from`, renames it over `to` in one step (both in the same folder),
// then syncs the folder. `from` first takes the mode of the file it replaces, or
// kFileMode when `to` is new. False, with the reason in Chinese, when it cannot;
// `to` is then as it was.
bool replaceFile(const QString& from, const QString& to, QString* error);
// Copies a file byte for byte into `to` (made kFileMode, or emptied), calling `blockCopied`
// once at the start and after each block read; on failure `to` is removed.
bool copyInBlocks(
    const QString& from, const QString& to, qint64 blockSize, const std::function<void()>& blockCopied, QString* error);
// Removes a temporary database file and the journal SQLite may have left beside it.
void removeWithJournal(const QString& path);

// The shop's data is its owner's alone: the program's files and the folders it
// makes are closed to every other account.
constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;

// Makes `folder` and any missing folder above it, each made one kFolderMode
// whatever the umask; folders already there are left as they are. False, with
// the reason (fileErrorText) in `reason`, when one cannot be made.
bool makeFolder(const QString& folder, QString* reason = nullptr);

// A file written for the user, safely: the content goes to a temporary file
// beside the target, which commit() checks, forces to the disk and renames over
// the target in one step (replaceFile). Until then the target is untouched; a
// write that is not committed leaves nothing behind.
class SafeFileWrite {
public:
    // `temp`: the temporary file's name; by default a new hidden one beside the
    // target (".name-XXXXXX.part").
    explicit SafeFileWrite(const QString& target, const QString& temp = {});
    ~SafeFileWrite();
    SafeFileWrite(const SafeFileWrite&) = delete;
    SafeFileWrite& operator=(const SafeFileWrite&) = delete;

    // Makes the temporary file, empty and kFileMode. Another writer may then
    // write it by name (tempPath()) or through write().
    bool open();
    QString tempPath() const { return m_temp; }
    QString target() const { return m_target; }
    // Whether `fileName` has the form of the default temporary name: what a write
    // cut off by a crash left behind.
    static bool isTempName(const QString& fileName);
    // Appends `bytes`, every one of them or false.
    bool write(const QByteArray& bytes);
    // The writer's own verdict: a writer that failed calls this with its reason,
    // and the write is thrown away.
    bool fail(const QString& reason);
    // Syncs, renames into place and syncs the folder. A failed write (any earlier
    // false) is not committed.
    bool commit();
    // Removes the temporary file (and a journal SQLite left beside it).
    void discard();

    // "无法写入文件“…”（reason）。" for the last failure; `error()` names the target.
    QString error() const { return m_error; }
    // The reason alone (fileErrorText or the writer's own), for callers that
    // build their own sentence.
    QString reason() const { return m_reason; }

private:
    bool failErrno(int err);

    QString m_target;
    QString m_temp;
    bool m_unique = false;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
    QString m_error;
    QString m_reason;
};

// A device that hands what is written to a SafeFileWrite, every byte checked,
// and keeps the last bytes for a look at the document's end: for writers that do
// not tell a short write (QPdfWriter). Open it WriteOnly before use.
class CheckedDevice final : public QIODevice {
public:
    explicit CheckedDevice(SafeFileWrite& out)
        : m_out(out)
    {
    }
    bool isSequential() const override { return true; }
    // A write failed; the SafeFileWrite holds the reason.
    bool failed() const { return m_failed; }
    // The last 64 bytes written.
    const QByteArray& tail() const { return m_tail; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    SafeFileWrite& m_out;
    QByteArray m_tail;
    bool m_failed = false;
};

// The reason of a failed file operation (an errno value), in Chinese.
QString fileErrorText(int err);

} // namespace data
