#pragma once
// The server's LIKE without case (ILIKE) run in memory over held text, so that a
// list narrowed in memory keeps the rows the server would. The server lower-cases
// pattern and text under the pinyin collation (ICU, every letter: full-width,
// accented, Greek with its final sigma) and then matches them: % any run, _ one
// character, a backslash takes the next character as it is.
#include "data/engine.h"

namespace pg {

class ServerLike final : public data::LikeMatcher {
public:
    QByteArray prepare(const QByteArray& pattern) const override { return lower(pattern); }
    bool matches(const QByteArray& prepared, const char* text, qsizetype size) const override;
    // A text column on the server never holds bytes.
    bool readsBytes() const override { return false; }

    // UTF-8 lower-cased as the server's lower() does under an ICU collation.
    static QByteArray lower(QByteArrayView text);
    // The shared matcher.
    static std::shared_ptr<const ServerLike> instance();
};

} // namespace pg
