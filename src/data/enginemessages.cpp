/*
 * Turns an SQLite result code and the engine's own message into a Chinese sentence saying what
 * happened and what to do, optionally followed by a file line and a detail line. sentence()
 * chooses the wording, first from the engine text for cases that arrive as plain SQLITE_ERROR,
 * then from the primary code, with constraintText() splitting constraint failures by extended
 * code. engineErrorKind() sorts the same codes into what the program can do, and
 * brokenRuleMessage() reuses the sentences so broken rules read alike on either engine.
 */
#include "enginemessages.h"

#include <QDir>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace data {
namespace {

// Expects the extended code; a bare SQLITE_CONSTRAINT matches no case and gets the general
// wording.
QString constraintText(int code)
{
    switch (code) {
    case SQLITE_CONSTRAINT_CHECK:
        return u"保存失败：有内容超出了字段允许的长度或取值范围。"_s;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return u"保存失败：已经有编号相同的记录。"_s;
    case SQLITE_CONSTRAINT_NOTNULL:
        return u"保存失败：有必须填写的内容没有填写。"_s;
    default:
        return u"保存失败：内容不符合数据库的规则。"_s;
    }
}

QString sentence(int code, const QString& engineText)
{
    const QString damaged = u"请不要继续修改数据，用“数据恢复”窗口从“数据备份”文件夹中最近的一份副本恢复。"_s;
    // These come as plain SQLITE_ERROR; only the engine's text tells them apart.
    if (engineText.contains(u"pattern too complex"_s))
        return u"查找的内容太长，请输入短一些的内容再查找。"_s;
    if (engineText.startsWith(u"no such table"_s) || engineText.startsWith(u"no such column"_s))
        return u"数据库里缺少本程序需要的表或字段：数据库文件可能已损坏，或被其他程序改动过。"_s + damaged;

    // SQLITE_IOERR_NOMEM has SQLITE_IOERR as its low byte, so without this it would read as a disk
    // error rather than lack of memory.
    if (code == SQLITE_IOERR_NOMEM)
        code = SQLITE_NOMEM;
    // The low byte of an extended code is its primary code, so every variant of SQLITE_BUSY lands
    // on the same case; the full code still reaches constraintText().
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"数据库正被另一个程序使用（例如另一个正在运行的本程序，或正在复制这个文件的程序），暂时不能读写。"
               u"请关闭那个程序后再试一次。"_s;
    case SQLITE_READONLY:
        return readOnlyMessage();
    case SQLITE_CANTOPEN:
        return u"无法打开或创建数据库文件：它所在的文件夹不存在，或者不能在其中写入。"
               u"请检查程序文件夹是否还在、是否允许写入，然后再试。"_s;
    case SQLITE_FULL:
        return u"磁盘已满，操作没有完成。请删除一些不需要的文件，腾出磁盘空间后再试。"_s;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return u"数据库文件已损坏，不能正常读写。"_s + damaged;
    case SQLITE_IOERR:
        return u"读写磁盘时出错，操作没有完成。请检查磁盘（数据库在网络文件夹上时检查网络连接）后再试。"_s;
    case SQLITE_NOMEM:
        return u"内存不足，操作没有完成。请关闭一些其他程序后再试。"_s;
    case SQLITE_TOOBIG:
        return u"内容太大，数据库不能处理（例如图片文件过大，或查找的内容太长）。请换用小一些的内容。"_s;
    case SQLITE_CONSTRAINT:
        return constraintText(code);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return u"没有读写数据库文件的权限。请让管理员给予权限后再试。"_s;
    case SQLITE_INTERRUPT:
        return u"操作被中断，没有完成。请再试一次。"_s;
    default:
        return u"数据库操作没有完成。"_s;
    }
}

} // namespace

QString detailLine(const QString& engineText)
{
    return u"（详细信息："_s + engineText + u"）"_s;
}

QString engineMessage(int code, const QString& engineText, const QString& where)
{
    QString text = sentence(code, engineText);
    if (!where.isEmpty())
        text += u'\n' + where;
    // A blank or whitespace-only engine text adds no detail line; otherwise the trimmed text is
    // shown.
    const QString detail = engineText.trimmed();
    if (!detail.isEmpty())
        text += u'\n' + detailLine(detail);
    return text;
}

ErrorKind engineErrorKind(int code)
{
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ErrorKind::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Locked;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::ReadOnly;
    case SQLITE_FULL:
    case SQLITE_NOMEM:
        return ErrorKind::Full;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        // Same remapping as in sentence(): out of memory during I/O counts as Full, not Gone.
        return code == SQLITE_IOERR_NOMEM ? ErrorKind::Full : ErrorKind::Gone;
    default:
        return ErrorKind::Other;
    }
}

QString engineMessage(sqlite3* db, const QString& where)
{
    // With no handle there is no last error to read, so the generic text for SQLITE_NOMEM stands
    // in as the detail.
    if (!db) // the engine could not even allocate a handle
        return engineMessage(SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)), where);
    return engineMessage(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), where);
}

QString brokenRuleMessage(BrokenRule rule)
{
    switch (rule) {
    case BrokenRule::Range:
        // An empty engine text skips the text checks in sentence() and leaves out any detail line.
        return sentence(SQLITE_CONSTRAINT_CHECK, {});
    case BrokenRule::Unique:
        return sentence(SQLITE_CONSTRAINT_UNIQUE, {});
    case BrokenRule::Required:
        return sentence(SQLITE_CONSTRAINT_NOTNULL, {});
    case BrokenRule::Other:
        return sentence(SQLITE_CONSTRAINT, {});
    case BrokenRule::TooBig:
        return sentence(SQLITE_TOOBIG, {});
    }
    return sentence(SQLITE_CONSTRAINT, {});
}

QString readOnlyMessage(const QString& file)
{
    // With no file, %1 becomes empty and the sentence reads without a name.
    const QString which = file.isEmpty() ? QString() : u"“%1”"_s.arg(QDir::toNativeSeparators(file));
    return u"数据库文件%1或它所在的文件夹是只读的：程序可以用来查看和查找，但任何修改都不能保存。"
           u"要保存修改，请关闭程序，取消只读属性（或请管理员给予写入权限）后再启动程序。"_s.arg(which);
}

} // namespace data
