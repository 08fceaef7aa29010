#pragma once
// Putting a finished file in place so that a power cut or a kill at any moment
// leaves either the old file or the new one, never neither.
#include <QString>
#include <functional>

namespace data {

// Forces a file's content to the disk.
bool syncFile(const QString& path);
// Forces a folder's entries to the disk, so that a rename in it is kept.
bool syncFolder(const QString& folder);
// Syncs `from`, renames it over `to` in one step (both in the same folder),
// then syncs the folder. False, with the reason in Chinese, when it cannot;
// `to` is then as it was.
bool replaceFile(const QString& from, const QString& to, QString* error);
// Copies a file byte for byte into `to` (made or emptied), calling `blockCopied`
// once at the start and after each block read; on failure `to` is removed.
bool copyInBlocks(
    const QString& from, const QString& to, qint64 blockSize, const std::function<void()>& blockCopied, QString* error);
// Removes a temporary database file and the journal SQLite may have left beside it.
void removeWithJournal(const QString& path);

} // namespace data

namespace data {

// The reason of a failed file operation (an errno value), in Chinese.
QString fileErrorText(int err);

} // namespace data
