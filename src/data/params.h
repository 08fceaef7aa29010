#pragma once
// Named parameters in statement text: ":name" outside quoted literals; the name ends
// at a blank, comma, semicolon, closing parenthesis, CR, LF or the end of the text;
// "::" stands for one colon that is no marker.
#include <QString>
#include <QStringList>

namespace data {

struct ParsedStatement {
    QString sql; // the text with every marker replaced by "?"
    QStringList params; // one name per marker, in order of appearance
};

ParsedStatement parseParams(const QString& text);

} // namespace data
