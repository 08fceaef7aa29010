/*
 * Turns a server error state (the five-character code) into what the program tells the user.
 * serverMessage checks brokenRule first, so rule breaks read as on the file engine, and otherwise
 * takes a sentence from sentence(). withLines then adds the place and the server's own text.
 * errorKind sorts the same codes into kinds on its own, and connectMessage and lostMessage word
 * connection failures.
 */
#include "servermessages.h"

#include "data/enginemessages.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace pg {
namespace {

// A prefix test, so "23" matches a whole class and "57P" any state starting with those three
// characters.
bool inClass(const QByteArray& state, const char* cls)
{
    return state.startsWith(cls);
}

// The rules a table keeps read the same as on the file engine: one wording for both.
std::optional<data::BrokenRule> brokenRule(const QByteArray& state)
{
    // Exact codes are tested before the class-wide "23" check so they keep their own rule;
    // "22001", outside class 23, still counts as Range.
    if (state == "23514" || state == "22001")
        return data::BrokenRule::Range;
    if (state == "23505")
        return data::BrokenRule::Unique;
    if (state == "23502")
        return data::BrokenRule::Required;
    if (inClass(state, "23"))
        return data::BrokenRule::Other;
    if (state == "54000")
        return data::BrokenRule::TooBig;
    return std::nullopt;
}

// Each extra line is added only when non-empty; the server text is trimmed first, so a detail of
// only spaces adds nothing.
QString withLines(QString text, const QString& where, const QString& serverText)
{
    if (!where.isEmpty())
        text += u'\n' + where;
    const QString detail = serverText.trimmed();
    if (!detail.isEmpty())
        text += u'\n' + data::detailLine(detail);
    return text;
}

// Exact "53" codes come before the class fallback; any state matched nowhere, including an empty
// one, gets the generic sentence.
QString sentence(const QByteArray& state)
{
    const QString retry = u"这次操作没有改动任何资料，请再试一次。"_s;
    if (state == "55P03")
        return u"资料正被另一位用户使用，暂时不能修改。请稍后再试一次。"_s;
    if (state == "57014")
        return u"数据库服务器等待太久，操作被取消，没有完成。请稍后再试一次。"_s;
    if (state == "40001")
        return u"该资料已被其他用户修改，请刷新后再改。"_s;
    if (state == "40P01")
        return u"另一位用户正在同时修改相同的资料。"_s + retry;
    if (state == "25006")
        return u"数据库服务器目前只允许查看：程序可以用来查看和查找，但任何修改都不能保存。请联系管理员。"_s;
    if (state == "42501")
        return u"连接数据库服务器所用的用户没有这项操作的权限。请让管理员在服务器上给予权限后再试。"_s;
    if (state == "53100")
        return u"数据库服务器的磁盘已满，操作没有完成。请让管理员在服务器上腾出磁盘空间后再试。"_s;
    if (state == "53200")
        return u"数据库服务器内存不足，操作没有完成。请稍后再试，或请管理员检查服务器。"_s;
    if (state == "53300")
        return u"数据库服务器的连接数已满，不能再连接。请关闭其他电脑上不用的本程序，"
               u"或请管理员增加服务器允许的连接数，然后再试。"_s;
    if (inClass(state, "53"))
        return u"数据库服务器的资源不够，操作没有完成。请稍后再试，或请管理员检查服务器。"_s;
    if (state == "3D000")
        return u"数据库服务器上没有要使用的数据库。请检查 trfp.conf 中的连接设置，或请管理员先创建数据库。"_s;
    if (inClass(state, "28"))
        return u"数据库服务器拒绝了登录：用户名或密码不对，或者这台电脑不允许连接。"
               u"请检查 trfp.conf 中的连接设置和密码文件，或请管理员检查服务器的设置。"_s;
    if (inClass(state, "08") || inClass(state, "57P"))
        return u"与数据库服务器的连接已断开，操作没有完成。请检查网络连接和数据库服务器，然后再试。"_s;
    if (state == "42P01" || state == "42703")
        return u"数据库里缺少本程序需要的表或字段：数据库可能被其他程序改动过。请联系管理员。"_s;
    if (state == "2201B" || state == "54001")
        return u"查找的内容太长，请输入短一些的内容再查找。"_s;
    return u"数据库操作没有完成。"_s;
}

} // namespace

// "22001" is Rejected here too, while "54000", which brokenRule calls TooBig, falls to Other.
ErrorKind errorKind(const QByteArray& state)
{
    if (state.isEmpty())
        return ErrorKind::None;
    if (state == "55P03" || state == "57014")
        return ErrorKind::Locked;
    if (state == "40001" || state == "40P01")
        return ErrorKind::Conflict;
    if (state == "25006" || state == "42501")
        return ErrorKind::ReadOnly;
    if (inClass(state, "53"))
        return ErrorKind::Full;
    if (inClass(state, "08") || inClass(state, "57P") || inClass(state, "28") || state == "3D000")
        return ErrorKind::Gone;
    if (inClass(state, "23") || state == "22001")
        return ErrorKind::Rejected;
    return ErrorKind::Other;
}

QString serverMessage(const QByteArray& state, const QString& serverText, const QString& where)
{
    if (const auto rule = brokenRule(state))
        // The same sentence as the file engine's, this detail and place.
        return withLines(data::brokenRuleMessage(*rule), where, serverText);
    return withLines(sentence(state), where, serverText);
}

// libpq's own text becomes the detail line under the chosen sentence.
QString connectMessage(const QString& libpqText, bool needsPassword, const QString& where)
{
    const QString text = needsPassword
        ? u"数据库服务器要求密码，但没有找到密码。密码不写在 trfp.conf 中：请把它写进这台电脑上"
          u"PostgreSQL 的密码文件（pgpass），或请管理员设置，然后再启动程序。"_s
        : u"无法连接数据库服务器。请检查服务器是否在运行、网络是否连通，以及 trfp.conf 中的连接设置，然后再试。"_s;
    return withLines(text, where, libpqText);
}

// "08006" starts with "08", so this always gives the connection-lost sentence, whatever libpq
// reported.
QString lostMessage(const QString& libpqText, const QString& where)
{
    return withLines(sentence("08006"), where, libpqText);
}

} // namespace pg
