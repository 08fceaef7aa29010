#pragma once
// Named parameters in statement text: ":name" outside literals, quoted names and
// comments (data::sql::tokens); the name ends at a blank, comma, semicolon, closing
// parenthesis, CR, LF or the end of the text; "::" is no marker.
#include <QString>
#include <QStringList>

namespace data {

struct ParsedStatement {
    QString sql; // the text with every marker replaced by "?"
    QStringList params; // one name per marker, in order of appearance
};

ParsedStatement parseParams(const QString& text);

} // namespace data
