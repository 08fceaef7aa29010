#include "backupsettings.h"

#include <QCryptographicHash>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace admin::settings {
namespace {

// A database's place as a key: its path or server name may hold any character.
QString placeKey(const QString& place)
{
    return u"backup/copies/"_s
        + QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// One file per computer under a fixed name, so that a new version of the program
// (its application name carries the version) still finds it.
class Stored : public QSettings {
public:
    Stored()
        : QSettings(u"carsales"_s, u"carsales"_s)
    {
    }
};

} // namespace

KeepRule keepRule()
{
    Stored s;
    KeepRule r;
    r.days = std::max(1, s.value(u"backup/keepDays"_s, r.days).toInt());
    r.months = std::max(0, s.value(u"backup/keepMonths"_s, r.months).toInt());
    return r;
}

void setKeepRule(const KeepRule& rule)
{
    Stored s;
    s.setValue(u"backup/keepDays"_s, rule.days);
    s.setValue(u"backup/keepMonths"_s, rule.months);
}

QString secondFolder()
{
    return Stored().value(u"backup/secondFolder"_s).toString();
}

void setSecondFolder(const QString& folder)
{
    Stored().setValue(u"backup/secondFolder"_s, folder);
}

LastCopy lastCopy(const QString& place)
{
    Stored s;
    const QString key = placeKey(place);
    return { s.value(key + u"/mark"_s).toString(), s.value(key + u"/file"_s).toString() };
}

void setLastCopy(const QString& place, const LastCopy& copy)
{
    Stored s;
    const QString key = placeKey(place);
    s.setValue(key + u"/mark"_s, copy.mark);
    s.setValue(key + u"/file"_s, copy.file);
}

QDateTime secondCopyTime()
{
    return Stored().value(u"backup/secondTime"_s).toDateTime();
}

QString secondCopyOf()
{
    return Stored().value(u"backup/secondCopyOf"_s).toString();
}

void setSecondCopy(const QDateTime& when, const QString& copyOf)
{
    Stored s;
    s.setValue(u"backup/secondTime"_s, when);
    s.setValue(u"backup/secondCopyOf"_s, copyOf);
}

} // namespace admin::settings
